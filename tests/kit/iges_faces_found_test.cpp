// The faces an IGES read reports as found are those of the file's own face-holding entities, each one either
// read or named as left out, also where the translator makes nothing of the entity.

#include "kit_test_support.h"
#include "support/occt_fixtures.h"

#include "kit/IwIgesCad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace kittest;

TEST(KitIgesFacesFound, AFaceTheTranslatorMakesNothingOfIsCountedAndNamed) {
    TempDir dir;
    // A box as one solid whose face at directory entry 45 lies on a plane (entry 47) that has lost its
    // normal.
    const std::string box = dir.File("box.igs");
    ASSERT_TRUE(WriteBoxIges(box, 10, 20, 30));
    std::string boxText = Slurp(box);
    ASSERT_NE(boxText.find("510,47,1,1,55;"), std::string::npos) << "the written box's face at 45 has moved";
    const size_t plane = boxText.find("190,49,51,53;");
    ASSERT_NE(plane, std::string::npos) << "the written box's plane at 47 has moved";
    boxText.replace(plane, 13, "190,49,0,53; ");
    const std::string damagedBox = dir.File("damaged-box.igs");
    std::ofstream(damagedBox, std::ios::binary) << boxText;
    struct Case {
        const char* name;
        std::string path;
        int facesRead;
        const char* named;
    };
    const Case cases[] = {
        // The trimmed square of trimmed144.igs beside a bounded surface (143) whose surface is an arc.
        {"bounded surface on an arc", DataFile("bounded-on-arc.igs"), 1,
         "Face of IGES entity of type 143 at directory entry 31 left out (the translator makes no face of "
         "it)"},
        {"face of a solid on a plane without a normal", damagedBox, 5,
         "Face of IGES entity of type 510 at directory entry 45 left out (the translator makes no face of "
         "it)"},
    };
    for (const Case& c : cases) {
        IwContext context;
        KitLists lists;
        IwIgesReport report;
        ASSERT_EQ(iwiges_ReadCadData(context, c.path.c_str(), lists.surfaces, lists.breps, report),
                  IW_SUCCESS)
            << c.name << ": " << report.reason;
        int faces = 0;
        for (IwBrep* brep : lists.breps) {
            faces += brep->GetFaceCount();
        }
        EXPECT_EQ(faces, c.facesRead) << c.name;
        EXPECT_EQ(report.facesRead, c.facesRead) << c.name;
        EXPECT_EQ(report.facesFound, c.facesRead + 1) << c.name;
        // The one face missing is named; other notices (the normal's entry, now independent, gives no
        // geometry) name no face.
        std::vector<std::string> faceNotices;
        std::copy_if(report.notices.begin(), report.notices.end(), std::back_inserter(faceNotices),
                     [](const std::string& notice) { return notice.rfind("Face of", 0) == 0; });
        ASSERT_EQ(faceNotices.size(), 1u) << c.name;
        EXPECT_EQ(faceNotices[0], c.named) << c.name;
    }
}
