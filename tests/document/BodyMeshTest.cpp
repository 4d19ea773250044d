// The current style's mesh from RAW and PC files, the mesh commands and the texture coordinates.
#include "DocumentFixture.h"

#include "afx/UiServices.h"

namespace document_test {
namespace {

// Two triangles of the square 0..10 x 0..10 at z = 5.
const char* const kSquareRaw = "Object square\n"
                               "0 0 5 10 0 5 10 10 5\n"
                               "0 0 5 10 10 5 0 10 5\n";

class BodyMeshTest : public DocumentTest {
protected:
    std::string Write(const std::string& name, const std::string& text) {
        const fs::path path = home / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    static std::string PcRecords(int count) {
        std::string text;
        for (int r = 1; r <= count; ++r)
            text += std::to_string(r) + " 0 0 " + std::to_string(r) + " 1 0 " + std::to_string(r) + " 0 1\n";
        return text;
    }
};

TEST_F(BodyMeshTest, RawFileBesideAnIgesPathGivesMeshAndOctree) {
    CVarnoluxDoc doc;
    doc.TextureStale[0] = 0;
    doc.MeshFromRaw = 0;
    Write("body.raw", kSquareRaw);
    doc.ReadRawFile((home / "body.igs").string().c_str());
    ASSERT_EQ(doc.CadMeshes[0].GetSize(), 18);
    EXPECT_EQ(doc.CadMeshes[0][12], 10.0f);
    ASSERT_NE(doc.OctreeRoots[0], nullptr);
    EXPECT_EQ(doc.TextureStale[0], 1);
    EXPECT_EQ(doc.MeshFromRaw, 1);
    EXPECT_TRUE(ui->Messages().empty());
    EXPECT_EQ(ui->WaitCursorDepth(), 0);

    // The same name in capitals finds the same mesh.
    doc.ReadRawFile((home / "body.IGS").string().c_str());
    EXPECT_EQ(doc.CadMeshes[0].GetSize(), 18);
    EXPECT_TRUE(ui->Messages().empty());
}

TEST_F(BodyMeshTest, MissingMeshFileEmptiesTheStyle) {
    CVarnoluxDoc doc;
    Write("body.raw", kSquareRaw);
    doc.ReadRawFile((home / "body.raw").string().c_str());
    ASSERT_NE(doc.OctreeRoots[0], nullptr);

    // Beside an IGES file a missing mesh is not reported.
    doc.ReadRawFile((home / "other.igs").string().c_str());
    EXPECT_EQ(doc.CadMeshes[0].GetSize(), 0);
    EXPECT_EQ(doc.OctreeRoots[0], nullptr);
    EXPECT_TRUE(ui->Messages().empty());

    // Named directly, it is.
    for (const char* name : {"missing.raw", "missing.pc"}) {
        doc.ReadRawFile((home / "body.raw").string().c_str());
        const std::string path = (home / name).string();
        if (std::string(name).ends_with(".pc"))
            doc.ReadPcFile(path.c_str());
        else
            doc.ReadRawFile(path.c_str());
        EXPECT_EQ(doc.CadMeshes[0].GetSize(), 0);
        EXPECT_EQ(doc.OctreeRoots[0], nullptr);
        ASSERT_FALSE(ui->Messages().empty());
        EXPECT_EQ(ui->Messages().back().text, "Error reading RAW file: " + path);
        EXPECT_EQ(ui->Messages().back().type, static_cast<UINT>(MB_OK));
    }
}

TEST_F(BodyMeshTest, PcFileReplacesTheMeshWithoutOctree) {
    CVarnoluxDoc doc;
    doc.CurrentStyle = 1;
    doc.StyleCount = 2;
    Write("body.raw", kSquareRaw);
    doc.ReadRawFile((home / "body.raw").string().c_str());
    doc.TextureStale[1] = 0;
    doc.ReadPcFile(Write("points.pc", PcRecords(303)).c_str());
    ASSERT_EQ(doc.CadMeshes[1].GetSize(), 27);
    EXPECT_EQ(doc.CadMeshes[1][0], 101.0f);
    EXPECT_EQ(doc.CadMeshes[1][18], 303.0f);
    EXPECT_EQ(doc.OctreeRoots[1], nullptr);
    EXPECT_EQ(doc.MeshFromRaw, 0);
    EXPECT_EQ(doc.TextureStale[1], 0);
    EXPECT_EQ(doc.CadMeshes[0].GetSize(), 0);
}

// A damaged PC file keeps the records before the damage, and the operator is told where it is; a
// whole file is read without a word.
TEST_F(BodyMeshTest, DamagedPcFileIsSaidAndKeepsTheRecordsBeforeIt) {
    struct Case {
        const char* name;
        std::string text;
        int triangles;
        const char* said; // empty: nothing
    };
    const Case cases[] = {
        {"whole", PcRecords(303) + "\n\n", 3, ""},
        {"a broken record", PcRecords(250) + "1 2 x 4 5 6 7 8 9\n" + PcRecords(101), 2,
         "is damaged at record 251: only the 250 records before it were read."},
        {"cut short", PcRecords(202) + "1 2 3", 2,
         "is damaged at record 203: only the 202 records before it were read."},
        {"damaged at the second record", PcRecords(1) + "1 2 x", 0,
         "is damaged at record 2: only the record before it was read."},
        {"damaged at the first record", "1 2 x\n" + PcRecords(101), 0,
         "is damaged at record 1: no record was read."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVarnoluxDoc doc;
        ui->Clear();
        const size_t mark = LogLines(doc).size();
        const std::string path = Write("body.pc", c.text);
        doc.ReadPcFile(path.c_str());
        EXPECT_EQ(doc.CadMeshes[0].GetSize(), 9 * c.triangles);
        const auto lines = LogLines(doc);
        const std::vector<std::string> logged(lines.begin() + static_cast<long>(mark), lines.end());
        if (*c.said == 0) {
            EXPECT_TRUE(ui->Messages().empty());
            EXPECT_TRUE(logged.empty()) << ::testing::PrintToString(logged);
            continue;
        }
        const std::string text = "The PC file " + path + " " + c.said;
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{text});
        EXPECT_EQ(logged, std::vector<std::string>{"***** Error: " + text + " *****"});
    }
}

TEST_F(BodyMeshTest, ReadPcCommandChoosesTheFileAndRemembersIt) {
    CVarnoluxDoc doc;
    CountingView cad(DocumentViewKind::Cad);
    doc.AddView(&cad);
    const std::string path = Write("cloud.pc", PcRecords(101));

    ui->ChooseFileNext(std::nullopt);
    doc.OnReadPcDataFile();
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.CadRevision, 0);

    profile->WriteProfileString(afx::kProfileSection, "RAWPathName", "/earlier/folder");
    ui->ChooseFileNext(CString(path.c_str()));
    doc.OnReadPcDataFile();
    const auto choices = ui->FileChoices();
    ASSERT_EQ(choices.size(), 2u);
    EXPECT_EQ(choices[1].filter, "PC File (*.pc)");
    EXPECT_EQ(choices[1].defaultExtension, ".pc");
    EXPECT_EQ(choices[1].initialFolder, "/earlier/folder");
    EXPECT_EQ(doc.CadMeshes[0].GetSize(), 9);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.CadRevision, 100);
    EXPECT_GE(cad.invalidated, 1);
    EXPECT_EQ(profile->GetProfileString(afx::kProfileSection, "RAWPathName", ""), path.c_str());
    EXPECT_EQ(profile->GetProfileString(afx::kProfileSection, "RAWFileName", ""), "cloud.pc");
    doc.RemoveView(&cad);
}

TEST_F(BodyMeshTest, AddRawCommandReadsTheMeshWithOctree) {
    CVarnoluxDoc doc;
    const std::string path = Write("body.raw", kSquareRaw);
    ui->ChooseFileNext(CString(path.c_str()));
    doc.OnAddRawCadData();
    EXPECT_EQ(ui->FileChoices().at(0).filter, "RAW File (*.raw)");
    EXPECT_EQ(doc.CadMeshes[0].GetSize(), 18);
    EXPECT_NE(doc.OctreeRoots[0], nullptr);
    EXPECT_EQ(doc.CadRevision, 100);
}

TEST_F(BodyMeshTest, TextureCoordinatesThroughTheCalibration) {
    CVarnoluxDoc doc;
    doc.BuildTextureCoords();
    EXPECT_EQ(doc.TextureCoords[0].GetSize(), 0);
    EXPECT_FALSE(ui->ProgressOpen());
    const std::vector<CString> log = ui->Log();
    EXPECT_NE(std::find(log.begin(), log.end(), CString("BeginProgress")), log.end());

    const int w = 40, h = 30;
    delete doc.SensorBitmaps[0];
    doc.SensorBitmaps[0] = new CDib(w, h, 8);
    doc.TextureBitmap = new CDib(64, 64, 8);
    doc.TextureBitmap->textureScaleX = 0.5f;
    doc.TextureBitmap->textureScaleY = 0.25f;
    // Vertices placed on known pixels through the inverse calibration.
    const float pixels[3][2] = {{0.0f, static_cast<float>(h)}, {20.0f, 15.0f}, {40.0f, 0.0f}};
    for (const auto& p : pixels) {
        const float image[3] = {p[0], p[1], -1000.0f};
        float cad[3];
        doc.BitmapToCad(image, cad);
        for (float v : cad)
            doc.CadMeshes[0].Add(v);
    }
    ui->Clear();
    doc.BuildTextureCoords();
    const CArray<float, float>& uv = doc.TextureCoords[0];
    ASSERT_EQ(uv.GetSize(), 6);
    const float expected[6] = {0.0f, 1.0f - 0.25f, 0.25f, 1.0f - 0.125f, 0.5f, 1.0f};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(uv[i], expected[i], 1e-4) << i;
    EXPECT_EQ(ui->ProgressPositions(), (std::vector<int>{0, 33, 66}));
}

} // namespace
} // namespace document_test
