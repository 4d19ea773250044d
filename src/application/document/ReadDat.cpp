// The Read DAT command: sensor images from a DAT file, or from the sensor archive files beside it.
#include "document/ProgramSettings.h"
#include "document/SensorArchive.h"
#include "document/VarnoluxDoc.h"

#include "afx/CArchive.h"
#include "afx/CFile.h"
#include "afx/StartupFolder.h"
#include "afx/UiServices.h"

using namespace document;

namespace document {

CString SensorArchivePath(const CString& datPath, int sensor) {
    CString base = datPath;
    const int at = base.Find(".dat");
    if (at >= 0)
        base.Delete(at, 4);
    CString path;
    path.Format("%s%d.ar", base.GetString(), sensor);
    return path;
}

} // namespace document

namespace {

bool CanOpenForReading(const CString& path) {
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite))
        return false;
    file.Abort();
    return true;
}

} // namespace

void CVarnoluxDoc::OnReadDatFile() {
    try {
        ReadDatFile();
    } catch (const CException& e) {
        // A read error inside a file ends the command; the sensors done so far keep their bitmaps.
        AddToLog("***** Error: " + e.GetErrorMessage() + " *****", 1);
        afx::Ui().SetPaneText(0, "Error: " + e.GetErrorMessage());
        AfxMessageBox(e.GetErrorMessage(), MB_ICONERROR);
    }
}

void CVarnoluxDoc::ReadDatFile() {
    if (BitmapViewMode != BitmapDisplayMode::ScannedImage) {
        AfxMessageBox("Please press the \"Scanned Image\" button and try again.", MB_ICONINFORMATION);
        return;
    }

    afx::ProfileSettings& profile = afx::Profile();
    const char* section = afx::kProfileSection;
    LoadDatChoices choices;
    for (int i = 0; i < 8; ++i) {
        CString key;
        key.Format("SensorSelect%d", i);
        choices.sensors[static_cast<size_t>(i)] = profile.GetProfileInt(section, key, 0);
    }
    choices.path = profile.GetProfileString(section, "DATFileName", afx::StartupFolder());
    choices.flip = document::kDatFlipSetting.Value(profile);

    const int answer = Dialogs().RunLoadDat(choices);

    for (int i = 0; i < 8; ++i) {
        CString key;
        key.Format("SensorSelect%d", i);
        profile.WriteProfileInt(section, key, choices.sensors[static_cast<size_t>(i)]);
    }
    profile.WriteProfileString(section, "DATFileName", choices.path);
    if (answer != IDOK)
        return;
    const CString datPath = choices.path;

    // A sensor that is not read keeps its bitmap; the box said why, the log says which (numbered as
    // the line that began its reading), and the status bar keeps the last such error rather than the
    // "Done" of a sensor read before it.
    CString lastError;
    auto notRead = [&](int sensor) {
        lastError.Format("Error: Sensor %d was not read from %s", sensor + 1, datPath.GetString());
        AddToLog("***** " + lastError + " *****", 1);
    };
    for (int sensor = 0; sensor < kSensorCount; ++sensor) {
        if (!choices.sensors[static_cast<size_t>(sensor)])
            continue;
        CString line;
        line.Format("Reading data for sensor %d\n", sensor + 1);
        AddToLog(line, 1);

        if (!CanOpenForReading(datPath)) {
            CString text;
            text.Format("Could not open file:%s", datPath.GetString());
            AfxMessageBox(text, MB_ICONINFORMATION);
            notRead(sensor);
            continue;
        }
        const CString archivePath = SensorArchivePath(datPath, sensor);
        if (!ReadSensorFromArchive(sensor, archivePath) &&
            !ReadSensorFromDat(sensor, datPath, archivePath, choices.flip))
            notRead(sensor);
        Uncertify();
        MaskIsOld[CurrentStyle] = 1;
    }
    if (lastError.IsEmpty())
        AddToLog("Done\n", 1);
    else
        afx::Ui().SetPaneText(0, lastError);

    if (!choices.sensors[static_cast<size_t>(CurrentSensor)])
        for (int sensor = 0; sensor < kSensorCount; ++sensor)
            if (choices.sensors[static_cast<size_t>(sensor)]) {
                CurrentSensor = sensor;
                break;
            }

    InvalidateBitmapViews();
    for (int style = 0; style < StyleCount; ++style)
        TextureStale[style] = 1;
    InvalidateCadViews();
}

bool CVarnoluxDoc::ReadSensorFromArchive(int sensor, const CString& archivePath) {
    CFile file;
    if (!file.Open(archivePath, CFile::modeRead | CFile::shareDenyWrite))
        return false;
    afx::Ui().SetPaneText(0, "Reading Sensor Archive File");
    auto bitmap = std::make_unique<CDib>();
    bool loaded = false;
    try {
        CArchive ar(&file, CArchive::load, 4096);
        bitmap->Serialize(ar);
        ar.Close();
        loaded = bitmap->serialOk != 0 && bitmap->HasPixels();
    } catch (const CException&) {
        // A damaged archive is rebuilt from the DAT file like one of another version.
        loaded = false;
    }
    file.Abort();
    if (!loaded) {
        AfxMessageBox("Rebuilding DAT archive file.", MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    ReplaceSensorBitmap(sensor, std::move(bitmap));
    afx::Ui().SetPaneText(0, "Done 5");
    return true;
}

bool CVarnoluxDoc::ReadSensorFromDat(int sensor, const CString& datPath, const CString& archivePath,
                                     int flip) {
    CFile dat;
    if (!dat.Open(datPath, CFile::modeRead | CFile::shareDenyWrite))
        return false;
    auto bitmap = std::make_unique<CDib>();
    // A file too short for the sensor's block is refused by the reader with its own message; the
    // sensor then keeps its bitmap and no archive is written.
    if (!bitmap->ReadDatSensor(&dat, sensor, 0, flip) || !bitmap->HasPixels())
        return false;
    dat.Abort();

    afx::Ui().SetPaneText(0, "Creating Archive...");
    CFile archive;
    if (archive.Open(archivePath, CFile::modeCreate | CFile::modeWrite)) {
        try {
            CArchive ar(&archive, CArchive::store, 4096);
            bitmap->Serialize(ar);
            ar.Close();
            archive.Close();
            afx::Ui().SetPaneText(0, "Done");
        } catch (const CException& e) {
            // The bitmap read is still used; a partial archive would only be rebuilt next time.
            archive.Abort();
            try {
                CFile::Remove(archivePath);
            } catch (const CException&) {
            }
            AfxMessageBox(e.GetErrorMessage(), MB_ICONERROR);
        }
    } else {
        CString text;
        text.Format("Could not open archive file for creation: %s", archivePath.GetString());
        AfxMessageBox(text, MB_ICONINFORMATION);
    }
    ReplaceSensorBitmap(sensor, std::move(bitmap));
    return true;
}

void CVarnoluxDoc::ReplaceSensorBitmap(int sensor, std::unique_ptr<CDib> bitmap) {
    SetSensorBitmap(sensor, std::move(bitmap));
    CadOverlayStale = 1;
    SetModifiedFlag(TRUE);
}
