// A new document's members, the settings it copies from the profile, and its destruction.
#include "DocumentFixture.h"
#include "support/CommaDecimalLocale.h"

#include "geometry/OctTree.h"
#include "kit/IwBrep.h"
#include "kit/IwBrepData.h"
#include "kit/IwContext.h"
#include "kit/IwGfx.h"

#include "qvtlink/QvtLink.h"

namespace document_test {
namespace {

using namespace document;

TEST_F(DocumentTest, NewDocumentHoldsItsStartingValues) {
    CVarnoluxDoc doc;
    struct Case {
        const char* name;
        double value;
        double expected;
    } cases[] = {
        {"ValidityMark", double(doc.ValidityMark), double(kDocumentValidityMark)},
        {"Certified", double(doc.Certified), 0},
        {"CadLoaded", double(doc.CadLoaded), 1},
        {"CadLoading", double(doc.CadLoading), 0},
        {"CadRevision", double(doc.CadRevision), 0},
        {"StyleCount", double(doc.StyleCount), 1},
        {"CurrentStyle", double(doc.CurrentStyle), 0},
        {"MeshFromRaw", double(doc.MeshFromRaw), 1},
        {"MaskScale", doc.MaskScale, 8989888.0},
        {"CadSphereRadius", doc.CadSphereRadius, 1.0},
        {"CurrentSensor", double(doc.CurrentSensor), 0},
        {"CadOverlayStale", double(doc.CadOverlayStale), 0},
        {"ShowFiducials", double(doc.ShowFiducials), 1},
        {"xOffset", double(doc.xOffset), 0},
        {"yOffset", double(doc.yOffset), 0},
        {"scale", doc.scale, 1.0},
        {"skew", doc.skew, 0.0},
        {"locked", double(doc.locked), 1},
        {"BitmapZoom", doc.BitmapZoom, 1.0},
        {"BitmapViewMode", double(doc.BitmapViewMode), 2},
        {"BitmapCadOverlay", double(doc.BitmapCadOverlay), 0},
        {"CadViewDistance", double(doc.CadViewDistance), 100.0},
        {"CadViewport[1]", double(doc.CadViewport[1]), 5.0},
        {"CadViewport[3]", double(doc.CadViewport[3]), 5.0},
        {"CadViewDepth", double(doc.CadViewDepth), 20000.0},
        {"CadShadedMode", double(doc.CadShadedMode), 2},
        {"CadSurfaceMode", double(doc.CadSurfaceMode), 2},
        {"CadViewZoom", double(doc.CadViewZoom), double(0.258f)},
        {"CadViewCadOverlay", double(doc.CadViewCadOverlay), 1},
        {"CurrentVehicle.cid", double(doc.CurrentVehicle.cid), 1},
        {"CurrentVehicle.bodyStyle", double(doc.CurrentVehicle.bodyStyle), 0},
        {"CurrentVehicle.colorNumber", double(doc.CurrentVehicle.colorNumber), -1},
        {"CurrentVehicle.valid", double(doc.CurrentVehicle.valid), 0},
        {"SpinActive", double(doc.SpinActive), 0},
        {"DatabaseToolOpen", double(doc.DatabaseToolOpen), 0},
        {"RandomLoopRun", double(doc.RandomLoopRun), 0},
        {"step1Done", double(doc.CurrentDefects.step1Done), 0},
        {"LogRing.writeIndex", double(doc.LogRing.writeIndex), 1}, // the constructor's blank line
        {"LogRing.linesSinceResume", double(doc.LogRing.linesSinceResume), 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value, c.expected) << c.name;

    for (int s = 0; s < kSensorCount; ++s) {
        ASSERT_NE(doc.SensorBitmaps[s], nullptr);
        EXPECT_EQ(doc.SensorBitmaps[s]->Width(), 300);
        EXPECT_EQ(doc.SensorBitmaps[s]->Height(), 200);
        EXPECT_EQ(doc.SensorBitmaps[s]->BitCount(), 8);
        EXPECT_TRUE(doc.SensorBitmaps[s]->HasPixels());
        EXPECT_EQ(doc.SensorSample[s], 1);
        EXPECT_EQ(doc.SensorGain[s], 2.0f);
        EXPECT_EQ(doc.SensorOffset[s], -500);
    }
    ASSERT_NE(doc.DisplayBitmap, nullptr);
    EXPECT_TRUE(doc.DisplayBitmap->HasPixels());
    // Style 0 has its eight mask bitmaps; the others have none until a style is made for them.
    for (auto* table : {&doc.ToolLineBitmap, &doc.ToolFillBitmap, &doc.ToolMask, &doc.EdgeLineBitmap,
                        &doc.ScannerFillBitmap, &doc.ScannerMask, &doc.ZoneBitmap, &doc.MaskDisplayBitmap}) {
        ASSERT_NE((*table)[0], nullptr);
        EXPECT_EQ((*table)[0]->Width(), 300);
        for (int style = 1; style < kMaxBodyStyles; ++style)
            EXPECT_EQ((*table)[style], nullptr);
    }
    for (int style = 0; style < kMaxBodyStyles; ++style) {
        EXPECT_EQ(doc.CadDisplayLists[style], 123456);
        EXPECT_EQ(doc.CadTextureNames[style], 123344);
        EXPECT_EQ(doc.TextureStale[style], 1);
        EXPECT_EQ(doc.OctreeRoots[style], nullptr);
        EXPECT_EQ(doc.MaskIsOld[style], 0);
        EXPECT_EQ(doc.MaskExists[style], 0);
    }
    EXPECT_EQ(doc.TextureBitmap, nullptr);
    EXPECT_FALSE(doc.IsModified());
}

// Settings read the same in every locale.
class DocumentSettingsInLocale : public test_support::InLocale<DocumentTest> {};
VARNOLUX_IN_BOTH_LOCALES(DocumentSettingsInLocale);

TEST_P(DocumentSettingsInLocale, SettingsComeFromTheProfileWithDefaults) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> keys;
        int edge, tool, radius, defectImages, fiducialImages, sensorImages, testDefects;
        double delay;
    } cases[] = {
        {"missing keys", {}, 60, 100, 50, 1, 1, 0, 25, 0.0},
        {"keys present",
         {{"MaskEdgeTolerance", "70"},
          {"MaskToolTolerance", "120"},
          {"MaskToolRadius", "33"},
          {"GetAndStoreDefectImages", "0"},
          {"StoreFiducialImages", "0"},
          {"GetQVTImages", "0"},
          {"DatabaseMaxTestDefects", "7"},
          {"LoopDelay1", "2.5"}},
         70,
         120,
         33,
         0,
         0,
         0,
         7,
         2.5},
        {"texts that are no numbers",
         {{"MaskEdgeTolerance", "wide"}, {"LoopDelay1", "soon"}},
         0,
         100,
         50,
         1,
         1,
         0,
         25,
         0.0},
        // The setup dialog's own key is not the one the document reads.
        {"misspelt dialog key", {{"GetAndStoreDefectmages", "0"}}, 60, 100, 50, 1, 1, 0, 25, 0.0},
        {"sensor images asked for", {{"GetQVTImages", "1"}}, 60, 100, 50, 1, 1, 1, 25, 0.0},
    };
    for (const Case& c : cases) {
        profile = std::make_shared<afx::MemoryProfileSettings>();
        afx::SetProfile(profile);
        for (auto [key, value] : c.keys)
            profile->WriteProfileString(afx::kProfileSection, key, value);
        CVarnoluxDoc doc;
        EXPECT_EQ(doc.EdgeTolerance, c.edge) << c.what;
        EXPECT_EQ(doc.ToolTolerance, c.tool) << c.what;
        EXPECT_EQ(doc.ToolRadius, c.radius) << c.what;
        EXPECT_EQ(doc.GetDefectImagesOn, c.defectImages) << c.what;
        EXPECT_EQ(doc.StoreFiducialImagesOn, c.fiducialImages) << c.what;
        EXPECT_EQ(doc.GetSensorImagesOn, c.sensorImages) << c.what;
        EXPECT_EQ(doc.RandomTestDefectCount, c.testDefects) << c.what;
        EXPECT_DOUBLE_EQ(doc.RandomLoopDelay, c.delay) << c.what;
    }
}

TEST_F(DocumentTest, EachDocumentTakesTheNextLogNumber) {
    {
        CVarnoluxDoc first;
        EXPECT_EQ(first.LogNumber, 2);
        EXPECT_EQ(profile->GetProfileInt(afx::kProfileSection, "LogFileCounter", 0), 2);
        CVarnoluxDoc second;
        EXPECT_EQ(second.LogNumber, 3);
        EXPECT_EQ(profile->GetProfileInt(afx::kProfileSection, "LogFileCounter", 0), 3);
        EXPECT_EQ(second.LogPagePath,
                  CString((home.string() + "\\VarnoluxLogs\\RepairLogView3.htm").c_str()));
        EXPECT_EQ(second.LogFilePath, CString((home.string() + "\\VarnoluxLogs\\VarnoluxLog3.htm").c_str()));
        EXPECT_EQ(second.Report1Path, CString((home.string() + "\\report1.htm").c_str()));
    }
    profile->WriteProfileInt(afx::kProfileSection, "LogFileCounter", 41);
    CVarnoluxDoc later;
    EXPECT_EQ(later.LogNumber, 42);
}

TEST_F(DocumentTest, KitContextIsMadeOnceAndTheKitReportsProgressToTheDocument) {
    CVarnoluxDoc first;
    IwContext* context = KitContext;
    ASSERT_NE(context, nullptr);
    EXPECT_NE(KitCacheManager, nullptr);
    EXPECT_EQ(KitCallerColourSwitch, 1);
    CVarnoluxDoc second;
    EXPECT_EQ(KitContext, context);

    KitProgressShown = 1;
    KitProgressStep = 7;
    iwgfx_DebugPrint("reading entity 12");
    KitProgressShown = 0;
    EXPECT_EQ(ui->ProgressPositions(), std::vector<int>{7});
}

TEST_F(DocumentTest, DeleteBodyStyleDataClearsCadAndLinesOnly) {
    CVarnoluxDoc doc;
    const long objectsBefore = KitContext->GetObjectCount();
    doc.OnNewEmptyBodyStyle();
    for (int style = 0; style < 2; ++style) {
        doc.CadBreps[style].Add(new (*KitContext) IwBrep(*KitContext));
        doc.BrepDataObjects[style].Add(new (*KitContext) IwBrepData(*KitContext, 1));
        doc.BrepDataBreps[style].Add(new (*KitContext) IwBrep(*KitContext));
        doc.BooleanTrees[style].Add(4);
        doc.IgesPaths[style].Add("body.igs");
        doc.IgesImages[style].Add(std::malloc(16));
        doc.IgesImageSizes[style].Add(16);
        doc.BrepDataFileNames[style].Add("body.brep");
        doc.BoundaryPoints[style].Add(1.0f);
        doc.BoundaryPoints[style].Add(2.0f);
        doc.BoundaryPoints[style].Add(3.0f);
        doc.PointsPerLine[style].Add(1);
        doc.LineStates[style].Add(kLineNormal);
        doc.LineEdgeTolerances[style].Add(-1);
        doc.LineToolTolerances[style].Add(-1);
        doc.ZoneSeeds2D[style].Add(5.0f);
        doc.CadMeshes[style].Add(0.5f);
    }
    EXPECT_EQ(KitContext->GetObjectCount(), objectsBefore + 6);
    doc.CurrentStyle = 1;
    doc.DeleteBodyStyleData(TRUE);
    EXPECT_EQ(KitContext->GetObjectCount(), objectsBefore + 4);
    EXPECT_EQ(doc.CadBreps[1].GetSize(), 0);
    EXPECT_EQ(doc.BrepDataObjects[1].GetSize(), 0);
    EXPECT_EQ(doc.BooleanTrees[1].GetSize(), 0);
    EXPECT_EQ(doc.BrepDataBreps[1].GetSize(), 1) << "B-reps made from B-rep data are still drawn";
    EXPECT_EQ(doc.IgesPaths[1].GetSize(), 0);
    EXPECT_EQ(doc.IgesImages[1].GetSize(), 0);
    EXPECT_EQ(doc.IgesImageSizes[1].GetSize(), 0);
    EXPECT_EQ(doc.BoundaryPoints[1].GetSize(), 0);
    EXPECT_EQ(doc.PointsPerLine[1].GetSize(), 0);
    EXPECT_EQ(doc.LineStates[1].GetSize(), 0);
    EXPECT_EQ(doc.LineToolTolerances[1].GetSize(), 0);
    // Kept: B-rep data names, zone seeds, mesh, masks; and the other style entirely.
    EXPECT_EQ(doc.BrepDataFileNames[1].GetSize(), 1);
    EXPECT_EQ(doc.ZoneSeeds2D[1].GetSize(), 1);
    EXPECT_EQ(doc.CadMeshes[1].GetSize(), 1);
    EXPECT_NE(doc.ToolMask[1], nullptr);
    EXPECT_EQ(doc.IgesPaths[0].GetSize(), 1);
    EXPECT_EQ(doc.BoundaryPoints[0].GetSize(), 3);

    doc.DeleteBodyStyleData(FALSE);
    EXPECT_EQ(KitContext->GetObjectCount(), objectsBefore + 2);
    EXPECT_EQ(doc.IgesImages[0].GetSize(), 0);
    EXPECT_EQ(doc.PointsPerLine[0].GetSize(), 0);
    EXPECT_EQ(ui->WaitCursorDepth(), 0);
}

TEST_F(DocumentTest, DestructionReleasesKitObjectsAndFiducialRecords) {
    const long objectsBefore = KitContext ? KitContext->GetObjectCount() : 0;
    {
        CVarnoluxDoc doc;
        // Fiducial records are freed with the document (the sanitizer build checks that).
        doc.FiducialLists[0].Add(new CFeducialInfo(8, 6, 10, 20, 19, 27));
        doc.FiducialLists[3].Add(new CFeducialInfo());
        EXPECT_EQ(doc.FiducialLists[0].GetSize(), 1);
        doc.BrepDataBreps[0].Add(new (*KitContext) IwBrep(*KitContext));
        doc.CadBreps[0].Add(new (*KitContext) IwBrep(*KitContext));
        EXPECT_EQ(KitContext->GetObjectCount(), objectsBefore + 2);
    }
    EXPECT_EQ(KitContext->GetObjectCount(), objectsBefore);
}

TEST_F(DocumentTest, OffsetDefectsMovesEveryDefectAndAsksForProcessingAgain) {
    // The destructor frees what is left here: defect copies, the octree, the texture bitmap.
    CVarnoluxDoc doc;
    for (float x : {10.0f, 20.0f}) {
        auto* record = static_cast<QvtDefectRecord*>(std::malloc(sizeof(QvtDefectRecord)));
        *record = QvtDefectRecord{x, 5.0f, 1.0f, 2.0f, 2.0f};
        doc.CurrentDefects.defects.Add(record);
    }
    const float triangle[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    doc.OctreeRoots[0] = OctTree::Build(triangle, 9);
    doc.TextureBitmap = MakeDocumentBitmap();
    doc.CurrentDefects.step1Done = doc.CurrentDefects.step2Done = 1;
    doc.OffsetDefects(3, -2);
    const auto* first = static_cast<QvtDefectRecord*>(doc.CurrentDefects.defects[0]);
    const auto* second = static_cast<QvtDefectRecord*>(doc.CurrentDefects.defects[1]);
    EXPECT_EQ(first->X, 13.0f);
    EXPECT_EQ(first->Y, 3.0f);
    EXPECT_EQ(second->X, 23.0f);
    EXPECT_EQ(second->XExtent, 1.0f);
    EXPECT_EQ(doc.CurrentDefects.step1Done, 0);
    EXPECT_EQ(doc.CurrentDefects.step2Done, 0);
}

} // namespace
} // namespace document_test
