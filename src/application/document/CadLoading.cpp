// The Read IGS command: an IGES file and the RAW mesh beside it into the current body style.
#include "FileNames.h"
#include "document/SurfaceCache.h"
#include "document/VarnoluxDoc.h"

#include "afx/NativePath.h"
#include "afx/ProfileSettings.h"
#include "afx/StartupFolder.h"
#include "afx/UiServices.h"
#include "kit/IwBrep.h"
#include "kit/IwBrepData.h"
#include "kit/IwIgesCad.h"
#include "kit/IwStatus.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

using document::FileNameOf;

namespace {

// The whole file in a malloc'd block; null when it cannot be read.
void* ReadWholeFile(const CString& path, UINT& size) {
    std::ifstream in(afx::NativePath(path).str(), std::ios::binary);
    if (!in)
        return nullptr;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || bytes.size() > 0xFFFFFFFFu)
        return nullptr;
    void* block = std::malloc(bytes.empty() ? 1 : bytes.size());
    if (!block)
        return nullptr;
    std::copy(bytes.begin(), bytes.end(), static_cast<char*>(block));
    size = static_cast<UINT>(bytes.size());
    return block;
}

// The kit's progress texts move the progress window's bar while it is up.
class KitProgress {
public:
    KitProgress() { KitProgressShown = 1; }
    ~KitProgress() { KitProgressShown = 0; }
    KitProgress(const KitProgress&) = delete;
    KitProgress& operator=(const KitProgress&) = delete;

private:
    afx::ProgressWindow window_;
};

} // namespace

void CVarnoluxDoc::FreeSurfaceCaches(int style) {
    for (IwTA<surffaceCache*>* caches : {&SurfaceCaches[style], &SecondSurfaceCaches[style]}) {
        for (int i = 0; i < caches->GetSize(); ++i)
            delete (*caches)[i];
        caches->RemoveAll();
    }
}

bool CVarnoluxDoc::ReadIgesFile(const CString& path) {
    const int style = CurrentStyle;
    CadExtent = IwExtent3d();
    AddToLog("Loading CAD data", 1);
    HookKitDebugPrint();
    IwTA<IwSurface*> surfaces;
    IwTA<IwBrep*> breps;
    {
        KitProgress progress;
        IwIgesReport report;
        const IwStatus status =
            iwiges_ReadCadData(*KitContext, afx::NativePath(path).GetString(), surfaces, breps, report);
        // What the kit tolerated in the file, one line each.
        for (const std::string& notice : report.notices) {
            CString line;
            line.Format("%s: %s", path.GetString(), notice.c_str());
            AddToLog(line, 1);
        }
        if (status != IW_SUCCESS) {
            const CString reason(report.reason.empty() ? iwos_StatusText(status) : report.reason.c_str());
            CString line;
            line.Format("***** Error reading IGES file: %s: %s *****", path.GetString(), reason.GetString());
            AddToLog(line, 1);
            CString text;
            text.Format("Error reading IGES file: %s\n%s", path.GetString(), reason.GetString());
            afx::Ui().MessageBox(text, afx::kProgramTitle, MB_OK);
            iwos_ErrorMessage(IW_ERR_GENERAL, __FILE__, __LINE__, nullptr);
            return false;
        }
        if (report.facesFound > 0) {
            CString line;
            line.Format("Read IGES file %s: %d of %d faces", path.GetString(), report.facesRead,
                        report.facesFound);
            AddToLog(line, 1);
        }
        if (surfaces.GetSize() == 0 && breps.GetSize() == 0) {
            CString line;
            line.Format("***** Warning: IGES file %s holds no surfaces *****", path.GetString());
            AddToLog(line, 1);
        }
        CadSurfaces[style].Append(surfaces);
        CadBreps[style].Append(breps);
        FreeSurfaceCaches(style);
        IwTA<IwBrep*>& all = CadBreps[style];
        for (int i = 0; i < all.GetSize(); ++i) {
            IwBrep* brep = all[i];
            const IwExtent3d box = iwiges_PlaceCadBrep(*brep);
            auto* cache = new surffaceCache;
            SurfaceCaches[style].Add(cache);
            cache->brepIndex = i;
            cache->brep = brep;
            cache->centre = (box.GetMin() + box.GetMax()) * 0.5;
            cache->radius = box.GetMin().DistanceBetween(cache->centre);
            CadExtent.Union(box, CadExtent);
        }
    }
    AddToLog("", 1);
    return true;
}

void CVarnoluxDoc::OnReadIgsDataFile() {
    delete DisplayBitmap;
    DisplayBitmap = MakeDocumentBitmap();

    afx::ProfileSettings& profile = afx::Profile();
    const char* section = afx::kProfileSection;
    afx::FileChoice choice;
    choice.title = "Read IGS Data File";
    choice.filter = "IGES File (*.igs)";
    choice.defaultExtension = ".igs";
    choice.initialFolder = profile.GetProfileString(section, "IGESPathName", afx::StartupFolder());
    choice.initialName = profile.GetProfileString(section, "IGESFileName", "");
    const std::optional<CString> chosen = afx::Ui().ChooseOpenFile(choice);
    if (!chosen)
        return;
    const CString path = *chosen;
    const int style = CurrentStyle;

    CWaitCursor wait;
    DeleteBodyStyleData(TRUE);
    // A file the kit cannot read (it tells the operator) still leaves the style wholly the new body's:
    // the mesh beside it replaces the former one, or none is left, and the file is kept with its path.
    ReadIgesFile(path);
    ReadRawFile(path);
    CadExtent.ComputeSphereBound(CadSphereCentre, CadSphereRadius);

    UINT size = 0;
    void* image = ReadWholeFile(path, size);
    IgesPaths[style].Add(path);
    IgesImages[style].Add(image);
    IgesImageSizes[style].Add(image ? size : 0);

    SetModifiedFlag(TRUE);
    CadRevision += 100;
    CadLoaded = 1;
    CadRevision += 100;
    InvalidateCadViews();

    profile.WriteProfileString(section, "IGESPathName", path);
    profile.WriteProfileString(section, "IGESFileName", FileNameOf(path));
    ResetCalibrationPending = 1;
}

void CVarnoluxDoc::ReadIgsDataFile() {
    OnReadIgsDataFile();
}

void CVarnoluxDoc::LoadCadData() {
    if (CadLoading) {
        AfxMessageBox("Be patient!  CAD data is currently being loaded.", MB_ICONERROR);
        return;
    }
    CadLoading = 1;
    const int current = CurrentStyle;
    CString temp;
    temp.Format("%s\\tempOut.igs", afx::StartupFolder().GetString());
    for (int style = 0; style < StyleCount; ++style) {
        CurrentStyle = style;
        for (int i = 0; i < IgesPaths[style].GetSize(); ++i) {
            // Paths read back from a document file carry no image: nothing to load for them.
            if (i >= IgesImages[style].GetSize() || IgesImages[style][i] == nullptr)
                continue;
            const UINT size = i < IgesImageSizes[style].GetSize() ? IgesImageSizes[style][i] : 0;
            std::FILE* out = std::fopen(afx::NativePath(temp).GetString(), "wb");
            const bool written = out && std::fwrite(IgesImages[style][i], 1, size, out) == size;
            if (out && std::fclose(out) != 0)
                continue;
            if (written)
                ReadIgesFile(temp);
        }
        AddToLog("CAD data load complete", 1);
    }
    CurrentStyle = current;
    CadLoaded = 1;
    CadLoading = 0;
}

void CVarnoluxDoc::OnWriteIwFile() {
    afx::FileChoice choice;
    choice.filter = "IGES File (*.iw)";
    choice.defaultExtension = ".iw";
    const std::optional<CString> chosen = afx::Ui().ChooseOpenFile(choice);
    if (!chosen)
        return;
    CString line;
    line.Format("Writing IW file: %s\n", chosen->GetString());
    AddToLog(line, 1);
    const int style = CurrentStyle;
    const IwStatus status = IwBrepData::WritePartToFile(
        afx::NativePath(*chosen).GetString(), CadCurves[style], CadSurfaces[style], BooleanTrees[style],
        CadBreps[style], IwFileType_Binary);
    if (status != IW_SUCCESS) {
        CString text;
        text.Format("Error writing IW file: %s", chosen->GetString());
        AfxMessageBox(text, MB_ICONERROR);
    }
}

void CVarnoluxDoc::OnAddIwFile() {
    AfxMessageBox("Add IW file is not available", MB_ICONERROR);
}

void CVarnoluxDoc::OnScanSimulationSetup() {
    AfxMessageBox("Scan simulation is not available", MB_ICONERROR);
}
