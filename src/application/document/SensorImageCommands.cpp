// The sensor bitmap view's commands on the document: the shown sensor image read from and written to
// BMP files, stepped through and cleared; the CAD overlay; the current defect list cleared and
// stored as a test vehicle; the fiducials listed.
#include "FileNames.h"
#include "document/AtomicFile.h"
#include "document/DefectProcessing.h"
#include "document/TestKeys.h"
#include "document/VarnoluxDoc.h"

#include "afx/CFile.h"
#include "afx/Exceptions.h"
#include "afx/ProfileSettings.h"
#include "afx/StartupFolder.h"
#include "afx/UiServices.h"

#include <cstdlib>
#include <memory>

using namespace document;

namespace {

constexpr const char* kBmpPathEntry = "BMPPathName";
constexpr const char* kBmpNameEntry = "BMPFileName";

// The size of the blank image that replaces a deleted one.
constexpr int kBlankWidth = 300;
constexpr int kBlankHeight = 200;

afx::FileChoice BmpFileChoice(const char* title) {
    afx::ProfileSettings& profile = afx::Profile();
    afx::FileChoice choice;
    choice.title = title;
    choice.filter = "Bitmap File (*.bmp)";
    choice.defaultExtension = ".bmp";
    choice.initialFolder =
        profile.GetProfileString(afx::kProfileSection, kBmpPathEntry, afx::StartupFolder());
    choice.initialName = profile.GetProfileString(afx::kProfileSection, kBmpNameEntry, "");
    return choice;
}

} // namespace

bool CVarnoluxDoc::MasksMadeFrom(int sensor) const {
    for (int style = 0; style < StyleCount; ++style)
        if (MaskExists[style] != 0 && MaskSensor(style) == sensor)
            return true;
    return false;
}

bool CVarnoluxDoc::ConfirmMaskImageChange(int sensor, const char* command) {
    if (IsCertified() != 1 || !MasksMadeFrom(sensor))
        return true;
    const char* question =
        "The calibration is currently certified, and the masks were made from this sensor image.  If you "
        "continue, the \ncalibration will no longer be certified.\n\nDo you wish to continue?";
    AddToLog(question, 1);
    if (AfxMessageBox(question, MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK)
        return false;
    Uncertify();
    CString line;
    line.Format("%s replaced the image of sensor %d that the masks were made from: the calibration is no "
                "longer certified.",
                command, sensor);
    AddToLog(line, 1);
    return true;
}

bool CVarnoluxDoc::ReadSensorBmp() {
    const int sensor = CurrentSensor;
    if (sensor < 0 || sensor >= kSensorCount)
        return false;
    const std::optional<CString> path = afx::Ui().ChooseOpenFile(BmpFileChoice("Open Scanned Bitmap"));
    if (!path)
        return false;
    auto bitmap = std::make_unique<CDib>();
    CFile file;
    CFileException error;
    if (!file.Open(*path, CFile::modeRead, &error)) {
        AfxMessageBox(error.GetErrorMessage(), MB_OK | MB_ICONERROR);
        return false;
    }
    // The reader tells the operator why a file is refused; the image stays as it was.
    if (!bitmap->ReadBmp(&file) || !bitmap->HasPixels())
        return false;
    if (!ConfirmMaskImageChange(sensor, "Read BMP File"))
        return false;

    ReplaceSensorBitmap(sensor, std::move(bitmap));
    SensorImageLive[sensor] = 1;
    InvalidateBitmapViews();
    InvalidateMaskViews();
    for (int& stale : TextureStale)
        stale = 1;
    InvalidateCadViews();
    afx::ProfileSettings& profile = afx::Profile();
    profile.WriteProfileString(afx::kProfileSection, kBmpPathEntry, *path);
    profile.WriteProfileString(afx::kProfileSection, kBmpNameEntry, FileNameOf(*path));
    return true;
}

bool CVarnoluxDoc::WriteSensorBmp(bool scannedImage) {
    const int sensor = CurrentSensor;
    if (sensor < 0 || sensor >= kSensorCount || SensorBitmaps[sensor] == nullptr)
        return false;
    const std::optional<CString> path =
        afx::Ui().ChooseSaveFile(BmpFileChoice(scannedImage ? "Save Scanned Bitmap As" : ""));
    if (!path)
        return false;
    afx::ProfileSettings& profile = afx::Profile();
    profile.WriteProfileString(
        afx::kProfileSection, kBmpPathEntry,
        profile.GetProfileString(afx::kProfileSection, kBmpPathEntry, afx::StartupFolder()));
    profile.WriteProfileString(afx::kProfileSection, kBmpNameEntry, *path);
    const CDib& image = *SensorBitmaps[sensor];
    try {
        // WriteBmp tells the operator when it fails; an earlier file at the path then stays.
        return WriteFileAtomically(*path, [&image](CFile& file) { return image.WriteBmp(&file) != 0; });
    } catch (const CFileException&) {
        CString text;
        text.Format("Error creating file %s", FileNameOf(*path).GetString());
        AfxMessageBox(text, MB_OK | MB_ICONERROR);
        return false;
    }
}

void CVarnoluxDoc::ToggleCadOverlay() {
    BitmapCadOverlay = BitmapCadOverlay == 1 ? 0 : 1;
    CadOverlayStale = 1;
    InvalidateBitmapViews();
    InvalidateMaskViews();
}

void CVarnoluxDoc::ShowNextSensor() {
    ShowSensor((CurrentSensor + 1) % kSensorCount);
}

void CVarnoluxDoc::DeleteCurrentSensorImage() {
    const int sensor = CurrentSensor;
    if (sensor < 0 || sensor >= kSensorCount ||
        !ConfirmMaskImageChange(sensor, "Delete Current Sensor Image"))
        return;
    auto blank = std::make_unique<CDib>(kBlankWidth, kBlankHeight, 8);
    blank->CreateSection();
    blank->MakePalette();
    ReplaceSensorBitmap(sensor, std::move(blank));
    InvalidateBitmapViews();
    InvalidateMaskViews();
}

void CVarnoluxDoc::ClearDefectList() {
    for (void* defect : CurrentDefects.defects)
        std::free(defect);
    CurrentDefects.defects.RemoveAll();
    CadOverlayStale = 1;
    InvalidateBitmapViews();
    InvalidateMaskViews();
}

int CVarnoluxDoc::StoreDefectListAsTestVehicle() {
    if (!TestCommandAllowed())
        return 0;
    CurrentVehicle.cid = 1;
    CurrentVehicle.colorNumber = -1;
    // The test vehicle carries the current style's index as it is, counted from 0.
    CurrentVehicle.bodyStyle = CurrentStyle;
    CurrentVehicle.colorCode.Empty();
    return StoreDefectsInDatabase();
}

void CVarnoluxDoc::ListFiducials() {
    bool listed = false;
    for (int sensor = 0; sensor < kSensorCount; ++sensor) {
        const auto& list = FiducialLists[sensor];
        for (int j = 0; j < list.GetSize(); ++j) {
            const CFeducialInfo* f = list[j];
            if (f == nullptr || f->roiType != 0)
                continue;
            CString line;
            line.Format(
                "There is feducial number %d on sensor image %d \n   location x = %d  y = %d\n   size x = "
                "%d  y = %d",
                j, sensor, f->roiTopLeft.x, f->roiTopLeft.y, f->roiSize.cx, f->roiSize.cy);
            AddToLog(line, 1);
            listed = true;
        }
    }
    if (!listed)
        AddToLog("There are no fiducials to list.", 1);
}
