#include "document/VarnoluxDoc.h"

#include "document/ComponentObjects.h"
#include "document/LineConnection.h"

#include "afx/StartupFolder.h"
#include "afx/UiServices.h"
#include "document/ProgramSettings.h"
#include "geometry/OctTree.h"
#include "kit/IwBrep.h"
#include "kit/IwBrepData.h"
#include "kit/IwCacheMgrBrep.h"
#include "kit/IwContext.h"
#include "kit/IwGfx.h"

#include "qvtlink/QvtLink.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <vector>

IMPLEMENT_SERIAL(CVarnoluxDoc, CObject, 1)

using namespace document;

CDib* MakeDocumentBitmap() {
    auto* dib = new CDib(kBitmapWidth, kBitmapHeight, kBitmapBits);
    dib->CreateSection();
    dib->MakePalette();
    return dib;
}

IwContext* KitContext = nullptr;
IwCacheMgrBrep* KitCacheManager = nullptr;

namespace {

std::uint64_t NextDocumentSerial() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

// The living documents, for WithSerial.
std::vector<CVarnoluxDoc*>& LivingDocuments() {
    static std::vector<CVarnoluxDoc*> documents;
    return documents;
}

} // namespace

CVarnoluxDoc* CVarnoluxDoc::WithSerial(std::uint64_t serial) {
    for (CVarnoluxDoc* doc : LivingDocuments())
        if (doc->Serial() == serial)
            return doc;
    return nullptr;
}

CVarnoluxDoc::CVarnoluxDoc() : serial_(NextDocumentSerial()) {
    LivingDocuments().push_back(this);
    if (!KitContext) {
        KitCallerColourSwitch = 1;
        iwgfx_Initialize();
        KitContext = new IwContext;
        KitCacheManager = new IwCacheMgrBrep(100, 100, 100, 100);
    }
    InstallRegionFetchConnect();
    InstallQvtWaitHook();
    ValidityMark = kDocumentValidityMark;
    StyleCount = 1;
    CurrentStyle = 0;

    DisplayBitmap = MakeDocumentBitmap();
    for (int s = 0; s < kSensorCount; ++s) {
        SensorImageLive[s] = 0;
        SensorBitmaps[s] = MakeDocumentBitmap();
    }
    for (int style = 0; style < kMaxBodyStyles; ++style) {
        CadDisplayLists[style] = kNoDisplayList;
        CadTextureNames[style] = kNoTexture;
        TextureStale[style] = 1;
    }
    MakeMaskBitmaps(0);
    HookKitDebugPrint();

    // Log files: every document takes the next number of the installation.
    afx::ProfileSettings& profile = afx::Profile();
    LogNumber = profile.GetProfileInt(afx::kProfileSection, "LogFileCounter", 1) + 1;
    profile.WriteProfileInt(afx::kProfileSection, "LogFileCounter", LogNumber);
    const CString home = afx::StartupFolder();
    Report1Path.Format("%s\\report1.htm", home.GetString());
    Report2Path.Format("%s\\report2.htm", home.GetString());
    Report3Path.Format("%s\\report3.htm", home.GetString());
    LogPagePath.Format("%s\\VarnoluxLogs\\RepairLogView%d.htm", home.GetString(), LogNumber);
    LogFilePath.Format("%s\\VarnoluxLogs\\VarnoluxLog%d.htm", home.GetString(), LogNumber);
    LogRing.writeIndex = 0;
    AddToLog(" ", 0);

    ReadSettings();

    for (int s = 0; s < kSensorCount; ++s) {
        SensorSample[s] = 1;
        SensorGain[s] = 2.0f;
        SensorOffset[s] = -500;
    }
    std::srand(static_cast<unsigned>(std::time(nullptr)));

    ResetCalibration();
}

void CVarnoluxDoc::ReadSettings() {
    using namespace document;
    afx::ProfileSettings& profile = afx::Profile();
    EdgeTolerance = kMaskEdgeToleranceSetting.Value(profile);
    ToolTolerance = kMaskToolToleranceSetting.Value(profile);
    ToolRadius = kMaskToolRadiusSetting.Value(profile);
    GetDefectImagesOn = kDefectImagesSetting.Value(profile);
    StoreFiducialImagesOn = kFiducialImagesSetting.Value(profile);
    GetSensorImagesOn = kSensorImagesSetting.Value(profile);
    RandomTestDefectCount = kRandomTestDefectsSetting.Value(profile);
    RandomLoopDelay = kRandomLoopDelaySetting.Value(profile);
}

CVarnoluxDoc::~CVarnoluxDoc() {
    std::erase(LivingDocuments(), this);
    RandomLoopRun = 0;
    if (LineOwner() == static_cast<std::intptr_t>(Serial()))
        SetLineOwner(0);
    ReleaseComponentObjects();

    delete DisplayBitmap;
    DisplayBitmap = nullptr;
    for (CDib*& dib : SensorBitmaps) {
        delete dib;
        dib = nullptr;
    }
    for (int style = 0; style < kMaxBodyStyles; ++style)
        DeleteMaskBitmaps(style);
    delete TextureBitmap;
    TextureBitmap = nullptr;

    DeleteBodyStyleData(FALSE);
    RangeImage.clear();
    RangeWidth = RangeHeight = 0;
    for (int style = 0; style < kMaxBodyStyles; ++style) {
        CadMeshes[style].RemoveAll();
        OctTree::Delete(OctreeRoots[style]);
        OctreeRoots[style] = nullptr;
    }
    for (auto& list : FiducialLists) {
        for (CFeducialInfo* record : list)
            delete record;
        list.RemoveAll();
    }
    FreeDefects();
    for (CPtrArray& breps : BrepDataBreps) {
        for (void* brep : breps)
            delete static_cast<IwBrep*>(brep);
        breps.RemoveAll();
    }
    SetupDialog.reset();
    views_.clear();
    ValidityMark = 0;
    RandomLoopRun = 0;
}

void CVarnoluxDoc::MakeMaskBitmaps(int style) {
    ToolLineBitmap[style] = MakeDocumentBitmap();
    ToolFillBitmap[style] = MakeDocumentBitmap();
    ToolMask[style] = MakeDocumentBitmap();
    EdgeLineBitmap[style] = MakeDocumentBitmap();
    ScannerFillBitmap[style] = MakeDocumentBitmap();
    ScannerMask[style] = MakeDocumentBitmap();
    ZoneBitmap[style] = MakeDocumentBitmap();
    MaskDisplayBitmap[style] = MakeDocumentBitmap();
    ++maskDisplayRevision_;
}

void CVarnoluxDoc::DeleteMaskBitmaps(int style) {
    for (PerStyle<CDib*>* table : {&ToolLineBitmap, &ToolFillBitmap, &ToolMask, &EdgeLineBitmap,
                                   &ScannerFillBitmap, &ScannerMask, &ZoneBitmap, &MaskDisplayBitmap}) {
        delete (*table)[style];
        (*table)[style] = nullptr;
    }
    ++maskDisplayRevision_;
}

void CVarnoluxDoc::DeleteBodyStyleData(BOOL currentOnly) {
    CWaitCursor wait;
    const int first = currentOnly ? CurrentStyle : 0;
    const int last = currentOnly ? CurrentStyle : StyleCount - 1;
    for (int style = first; style <= last; ++style) {
        for (void* image : IgesImages[style])
            std::free(image);
        IgesImages[style].RemoveAll();
        IgesImageSizes[style].RemoveAll();
        for (void* data : BrepDataObjects[style])
            delete static_cast<IwBrepData*>(data);
        BrepDataObjects[style].RemoveAll();
        DeleteAll(CadCurves[style]);
        DeleteAll(CadSurfaces[style]);
        DeleteAll(CadBreps[style]);
        BooleanTrees[style].RemoveAll();
        FreeSurfaceCaches(style);
        BoundaryPoints[style].RemoveAll();
        PointsPerLine[style].RemoveAll();
        LineStates[style].RemoveAll();
        LineEdgeTolerances[style].RemoveAll();
        LineToolTolerances[style].RemoveAll();
        IgesPaths[style].RemoveAll();
    }
    BoundaryLinesChanged();
}

bool CVarnoluxDoc::GetBoundaryLinesExtent(IwExtent3d& extent) const {
    const CArray<float, float>& points = BoundaryPoints[CurrentStyle];
    const int count = points.GetSize() / 3;
    if (count > 0) {
        IwExtent3d box;
        for (int i = 0; i < count; ++i)
            box.AddPoint(IwVector3d(points[3 * i], points[3 * i + 1], points[3 * i + 2]));
        extent = box;
    }
    const CArray<std::int32_t, std::int32_t>& lines = PointsPerLine[CurrentStyle];
    return std::any_of(lines.begin(), lines.end(), [](std::int32_t n) { return n >= 2; });
}

void CVarnoluxDoc::HookKitDebugPrint() {
    iwgfx_SetDebugPrintCallBack(KitDebugPrintCallback, this);
}

void CVarnoluxDoc::OffsetDefects(int dx, int dy) {
    for (void* defect : CurrentDefects.defects) {
        auto* record = static_cast<QvtDefectRecord*>(defect);
        record->X += static_cast<float>(dx);
        record->Y += static_cast<float>(dy);
    }
    CurrentDefects.step1Done = 0;
    CurrentDefects.step2Done = 0;
}
