#include "file_sync_calls.h"
#include "kit_test_support.h"
#include "support/occt_fixtures.h"

#include "kit/IwBSplineCurve.h"
#include "kit/IwBSplineSurface.h"
#include "kit/IwBrepData.h"
#include "kit/IwIges.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace kittest;

namespace {

// A part: the hand-written curve and surface, the generated box and the trimmed square, boolean-tree values
// and an attribute shared by a curve and a brep.
struct Part {
    IwContext context;
    KitLists lists;
    IwTA<long> trees;
    Part() {
        TempDir dir;
        WriteBoxIges(dir.File("box.igs"), 10, 20, 30);
        // The surface is the one face of the hand-written surface's brep.
        KitLists patch;
        EXPECT_EQ(iwiges_ReadIges(context, DataFile("surface128.igs").c_str(), nullptr, 0, nullptr, 0,
                                  &patch.breps, 1, 0),
                  IW_SUCCESS);
        if (patch.breps.GetSize() == 1) {
            lists.surfaces.Add(patch.breps[0]->GetSurfaces()[0]->Clone(context));
        }
        for (const std::string& path :
             {DataFile("curve126.igs"), dir.File("box.igs"), DataFile("trimmed144.igs")}) {
            EXPECT_EQ(iwiges_ReadIges(context, path.c_str(), &lists.curves, 1, &lists.surfaces, 1,
                                      &lists.breps, 1, 0),
                      IW_SUCCESS);
        }
        IwAttribute* mark = IwAttribute::CreateAttribute(context, 42, 3, {7, -8}, {0.25}, {'o', 'k'});
        lists.curves[0]->AddAttribute(mark);
        lists.breps[1]->AddAttribute(mark);
        for (long v : {-1L, -2L, -3L, -4L, 0L, 3L}) {
            trees.Add(v);
        }
    }
};

} // namespace

TEST(KitPartFile, BothFormsRoundTripWithAttributes) {
    Part part;
    ASSERT_EQ(part.lists.curves.GetSize(), 1);
    ASSERT_EQ(part.lists.breps.GetSize(), 2);
    TempDir dir;
    for (IwFileType type : {IwFileType_Text, IwFileType_Binary}) {
        const std::string path = dir.File(type == IwFileType_Text ? "part.txt" : "part.bin");
        PartReadBack back;
        ASSERT_NO_FATAL_FAILURE(WriteAndReadPart(path, part.lists, part.trees, type, back));
        const KitLists& read = back.read;
        const IwTA<long>& trees = back.trees;
        const DebugCapture& debug = back.debug;
        ASSERT_EQ(read.curves.GetSize(), 1);
        ASSERT_EQ(read.surfaces.GetSize(), 1);
        ASSERT_EQ(read.breps.GetSize(), 2);
        EXPECT_TRUE(trees == part.trees);
        EXPECT_TRUE(static_cast<IwBSplineCurve*>(read.curves[0])->GetStore() ==
                    static_cast<IwBSplineCurve*>(part.lists.curves[0])->GetStore());
        EXPECT_TRUE(static_cast<IwBSplineSurface*>(read.surfaces[0])->GetStore() ==
                    static_cast<IwBSplineSurface*>(part.lists.surfaces[0])->GetStore());
        for (int b = 0; b < 2; ++b) {
            EXPECT_TRUE(read.breps[b]->GetTables() == part.lists.breps[b]->GetTables()) << b;
        }
        // The attribute came back once, shared by the curve and the second brep, with its values.
        ASSERT_EQ(read.curves[0]->GetAttributes().size(), 1u);
        ASSERT_EQ(read.breps[1]->GetAttributes().size(), 1u);
        EXPECT_TRUE(read.breps[0]->GetAttributes().empty());
        IwAttribute* a = read.curves[0]->GetAttributes()[0];
        EXPECT_EQ(a, read.breps[1]->GetAttributes()[0]);
        EXPECT_EQ(a->GetID(), 42u);
        EXPECT_EQ(a->GetBehavior(), 3);
        EXPECT_EQ(a->GetLongElements(), (std::vector<int32_t>{7, -8}));
        EXPECT_EQ(a->GetDoubleElements(), (std::vector<double>{0.25}));
        EXPECT_EQ(a->GetCharacterElements(), (std::vector<char>{'o', 'k'}));
        ASSERT_FALSE(debug.texts().empty());
        EXPECT_NE(debug.texts().back().find("Read Part From File - " + path), std::string::npos);
    }
}

TEST(KitPartFile, TextLayoutCarriesVersionAndTreeWords) {
    Part part;
    TempDir dir;
    const std::string path = dir.File("part.txt");
    ASSERT_EQ(IwBrepData::WritePartToFile(path.c_str(), part.lists.curves, part.lists.surfaces, part.trees,
                                          part.lists.breps, IwFileType_Text),
              IW_SUCCESS);
    const std::string text = Slurp(path);
    EXPECT_EQ(text.rfind("//[Output Summary]\n//   (1) 31000001 Curves\n//   (2) 1 Surfaces\n"
                         "//   (3) 6 Boolean Tree Nodes\n//   (4) 2 Breps\n\n[Curve #0]\nCurve Type: 14033\n",
                         0),
              0u);
    EXPECT_NE(
        text.find("\n// Boolean Trees\n-1   // UNION\n-2   // SUBTRACT\n-3   // INTERSECT\n-4   // MERGE\n"
                  "0   // Brep #0\n3   // Brep #3\n\n\n\n\n[Brep #0]" +
                  std::string(76, '#') + "\n//Brep Starts\n"),
        std::string::npos);
    EXPECT_NE(text.find(std::string(76, '#') +
                        "\n1 // Total number of attributes\n\nAttribute #0\n42 3 2 1 2\n7 -8 \n"),
              std::string::npos);
}

TEST(KitPartFile, WritingAPartLeavesLaterBrepDataReadsAlone) {
    Part part;
    TempDir dir;
    ASSERT_EQ(IwBrepData::WritePartToFile(dir.File("part.iw").c_str(), part.lists.curves, part.lists.surfaces,
                                          part.trees, part.lists.breps, IwFileType_Binary),
              IW_SUCCESS);
    // A version-20 B-rep data read afterwards still expects the colour line and no attribute lists.
    IwContext context;
    IwBrepData* data = nullptr;
    ASSERT_EQ(IwBrepData::ReadFromFile(context, DataFile("one_face.brep.txt").c_str(), data, IwFileType_Text),
              IW_SUCCESS)
        << iwos_GetLastErrorMessage();
    EXPECT_EQ(data->m_color[0], 1.0);
    delete data;
}

TEST(KitPartFile, AReplacedPartReachesTheDiskBeforeItTakesTheOldOnesName) {
    Part part;
    TempDir dir;
    const std::string path = (std::filesystem::canonical(dir.Path()) / "part.iw").string();
    ASSERT_EQ(IwBrepData::WritePartToFile(path.c_str(), part.lists.curves, part.lists.surfaces, part.trees,
                                          part.lists.breps, IwFileType_Binary),
              IW_SUCCESS);
    std::vector<std::string> calls;
    {
        FileSyncCalls recording;
        ASSERT_EQ(IwBrepData::WritePartToFile(path.c_str(), part.lists.curves, part.lists.surfaces,
                                              part.trees, part.lists.breps, IwFileType_Text),
                  IW_SUCCESS);
        calls = recording.Calls();
    }
    const std::string written = Slurp(path);
    ASSERT_EQ(written.rfind("//[Output Summary]\n", 0), 0u);
    // The whole new part flushed under its temporary name, then renamed over the old one, then the folder
    // flushed, which makes the rename durable.
    std::string all;
    for (const std::string& call : calls) {
        all += call + "\n";
    }
    ASSERT_EQ(calls.size(), 3u) << all;
    const std::string temporary = path + ".saving-";
    EXPECT_EQ(calls[0].rfind("fsync " + temporary, 0), 0u) << all;
    EXPECT_TRUE(calls[0].ends_with(" " + std::to_string(written.size()))) << all;
    const std::string synced = calls[0].substr(6, calls[0].rfind(' ') - 6);
    EXPECT_EQ(calls[1], "rename " + synced + " " + path) << all;
    EXPECT_EQ(calls[2], "fsync " + std::filesystem::path(path).parent_path().string()) << all;
}

TEST(KitPartFile, OldVersionAndCorruptPartsAreHandled) {
    TempDir dir;
    // A first header value of one million or less is a plain curve count at version 30: no attribute table.
    const std::string old =
        "//[Output Summary]\n//   (1) 0 Curves\n//   (2) 0 Surfaces\n"
        "//   (3) 1 Boolean Tree Nodes\n//   (4) 0 Breps\n\n// Boolean Trees\n-4   // MERGE\n\n\n";
    std::ofstream(dir.File("old.iw"), std::ios::binary) << old;
    IwContext context;
    KitLists lists;
    IwTA<long> trees;
    ASSERT_EQ(IwBrepData::ReadPartFromFile(context, dir.File("old.iw").c_str(), lists.curves, lists.surfaces,
                                           trees, lists.breps, IwFileType_Text),
              IW_SUCCESS)
        << iwos_GetLastErrorMessage();
    ASSERT_EQ(trees.GetSize(), 1);
    EXPECT_EQ(trees[0], -4);

    Part part;
    const std::string path = dir.File("part.iw");
    ASSERT_EQ(IwBrepData::WritePartToFile(path.c_str(), part.lists.curves, part.lists.surfaces, part.trees,
                                          part.lists.breps, IwFileType_Text),
              IW_SUCCESS);
    const std::string whole = Slurp(path);
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"cut inside a brep", whole.substr(0, whole.find("//Edge Data"))},
        {"cut inside the attributes", whole.substr(0, whole.size() - 6)},
        {"huge surface count",
         std::string(whole).replace(whole.find("(2) 1 Surfaces"), 14, "(2) 9999999 Surfaces")},
        {"attribute count beyond the data",
         std::string(whole).replace(whole.find("1 // Total"), 10, "88888888 // Total")},
    };
    const long objects = context.GetObjectCount();
    for (const Case& c : cases) {
        std::ofstream(dir.File("bad.iw"), std::ios::binary | std::ios::trunc) << c.bytes;
        EXPECT_NE(IwBrepData::ReadPartFromFile(context, dir.File("bad.iw").c_str(), lists.curves,
                                               lists.surfaces, trees, lists.breps, IwFileType_Text),
                  IW_SUCCESS)
            << c.name;
        EXPECT_EQ(lists.curves.GetSize() + lists.surfaces.GetSize() + lists.breps.GetSize(), 0) << c.name;
        EXPECT_EQ(trees.GetSize(), 1) << c.name;
        EXPECT_EQ(context.GetObjectCount(), objects) << c.name << ": nothing half-read stays";
    }
    EXPECT_EQ(IwBrepData::ReadPartFromFile(context, dir.File("absent.iw").c_str(), lists.curves,
                                           lists.surfaces, trees, lists.breps, IwFileType_Text),
              IW_ERR_FILE_OPEN);
}
