// The translator reads the bytes the structure check passed, whatever happens to the file on disk after the
// read began (a file still being copied, or replaced).

#include "kit_test_support.h"

#include "kit/IwIgesCad.h"
#include "kit/IwTessellate.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace kittest;

namespace {

// Rewrites a file with other bytes at the read's first progress text after its start.
struct RewriteOnProgress {
    std::string path;
    std::string bytes;
    bool done = false;

    static void Receive(char* text, void* user) {
        auto* self = static_cast<RewriteOnProgress*>(user);
        const std::string line = text;
        if (!self->done && line.rfind("Reading IGES file: ", 0) == 0 && line != "Reading IGES file: 0%\n") {
            std::ofstream(self->path, std::ios::binary | std::ios::trunc) << self->bytes;
            self->done = true;
        }
    }
};

} // namespace

TEST(KitIgesCheckedBytes, AFileChangedDuringTheReadReachesTheTranslatorAsChecked) {
    const std::string trimmed = Slurp(DataFile("trimmed144.igs"));
    struct Case {
        const char* name;
        std::string replacement;
    };
    const Case cases[] = {
        {"another sound file", Slurp(DataFile("surface128.igs"))},
        {"the file cut short, as while it is still being copied", trimmed.substr(0, trimmed.size() / 2)},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.File("changing.igs");
        std::ofstream(path, std::ios::binary) << trimmed;
        RewriteOnProgress rewrite{path, c.replacement};
        iwgfx_SetDebugPrintCallBack(&RewriteOnProgress::Receive, &rewrite);
        IwContext context;
        KitLists lists;
        IwIgesReport report;
        const IwStatus status =
            iwiges_ReadCadData(context, path.c_str(), lists.surfaces, lists.breps, report);
        iwgfx_SetDebugPrintCallBack(nullptr, nullptr);
        ASSERT_TRUE(rewrite.done) << c.name << ": the file was not changed during the read";
        EXPECT_EQ(Slurp(path), c.replacement) << c.name;
        // What was read is the trimmed square of the file as checked: one face of area 25 with four edges.
        ASSERT_EQ(status, IW_SUCCESS) << c.name << ": " << report.reason;
        ASSERT_EQ(lists.breps.GetSize(), 1) << c.name;
        EXPECT_EQ(lists.breps[0]->GetFaceCount(), 1) << c.name;
        EXPECT_EQ(lists.breps[0]->GetEdgeCount(), 4) << c.name;
        IwTriangles triangles;
        lists.breps[0]->TessellateFace(0, triangles);
        EXPECT_NEAR(triangles.Area(), 25.0, 1e-9) << c.name;
    }
}
