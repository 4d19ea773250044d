// The log page after Read IGS: what the read tells the operator (the kit's notices, the count of faces)
// stands on lines of its own, as every other line does.
#include "DocumentFixture.h"

#include "kit/IwGfx.h"

#include "support/occt_fixtures.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace document_test {
namespace {

// The page's lines as the log view shows them: the text between one "<BR>" and the next, after the
// page head.
std::vector<std::string> PageLines(const std::string& page) {
    const std::string headEnd = "<BR>\n";
    std::string body = page.substr(std::min(page.size(), page.find(headEnd) + headEnd.size()));
    std::vector<std::string> lines;
    for (size_t at = 0; at != std::string::npos;) {
        const size_t next = body.find("<BR>", at);
        std::string line = body.substr(at, next == std::string::npos ? std::string::npos : next - at);
        if (!line.empty())
            lines.push_back(line);
        at = next == std::string::npos ? next : next + 4;
    }
    return lines;
}

class ReadIgsLogTest : public DocumentTest {};

TEST_F(ReadIgsLogTest, EveryLineOfTheReadStandsOnItsOwnLineOfThePage) {
    iwgfx_SetOpenGLOutput(0);
    // A box whose records are not split into lines: the kit reads it and says so.
    const std::string written = (home / "written.igs").string();
    ASSERT_TRUE(kittest::WriteBoxIges(written, 100, 60, 40));
    std::string bytes = ReadText(written);
    bytes.erase(std::remove_if(bytes.begin(), bytes.end(), [](char c) { return c == '\n' || c == '\r'; }),
                bytes.end());
    const std::string path = (home / "box.igs").string();
    std::ofstream(path, std::ios::binary) << bytes;

    CVarnoluxDoc doc;
    ui->ChooseFileNext(CString(path.c_str()));
    doc.OnReadIgsDataFile();
    ASSERT_EQ(doc.CadBreps[0].GetSize(), 1);

    const std::vector<std::string> lines = PageLines(LogPage(doc.LogNumber));
    static const std::regex numbered(R"(\d+\) )");
    bool notice = false, faces = false;
    for (const std::string& line : lines) {
        const auto numbers =
            std::distance(std::sregex_iterator(line.begin(), line.end(), numbered), std::sregex_iterator());
        // The document's first, unnumbered blank line joins the oldest line.
        EXPECT_EQ(numbers, 1) << line;
        notice = notice || line.find("without line ends") != std::string::npos;
        faces = faces || line.find("6 of 6 faces") != std::string::npos;
    }
    EXPECT_TRUE(notice);
    EXPECT_TRUE(faces);
    iwgfx_SetDrawPolyLineCallBack(nullptr);
}

} // namespace
} // namespace document_test
