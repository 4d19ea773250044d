// Reading the operator's name lists.
#include "document/ReportNames.h"

#include "temp_database.h"

#include <gtest/gtest.h>

#include <fstream>

using document::ReadTextLines;
using document::ReportNames;

namespace {

std::vector<std::string> Strings(const std::vector<CString>& lines) {
    std::vector<std::string> out;
    for (const CString& l : lines)
        out.push_back(l.str());
    return out;
}

TEST(ReportNames, TextLinesEndAtLineFeedsAndLoseCarriageReturns) {
    kortabase_test::TempFolder folder;
    const struct {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {""}},
        {"one", {"one"}},
        {"one\n", {"one"}},
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"one\n\nthree", {"one", "", "three"}},
        {"kept\rdropped\nnext", {"kept", "next"}},
    };
    for (const auto& c : cases) {
        const std::string path = folder.File("list.txt");
        std::ofstream(path, std::ios::binary) << c.text;
        const auto lines = ReadTextLines(CString(path));
        ASSERT_TRUE(lines.has_value()) << c.text;
        EXPECT_EQ(Strings(*lines), c.lines) << c.text;
    }
    EXPECT_FALSE(ReadTextLines(CString(folder.File("missing.txt"))).has_value());
    EXPECT_FALSE(ReadTextLines(CString(folder.path())).has_value()) << "a folder is no list";
}

TEST(ReportNames, StyleLinesSetOnlyNumberedNamedStylesInRange) {
    ReportNames names;
    names.AddStyleLines({"1 Sedan", "2\t Wagon  long ", "# 3 Comment", "#3 Comment", "0 Zero", "21 Beyond",
                         "20 Last", "5", "6 \t", "Coupe 7", "8Compact", "1 Limousine"});
    EXPECT_EQ(names.styles[0], "Limousine") << "a later line wins";
    EXPECT_EQ(names.styles[1], "Wagon  long ");
    EXPECT_EQ(names.styles[2], "");
    EXPECT_EQ(names.styles[19], "Last");
    EXPECT_EQ(names.styles[4], "") << "no name";
    EXPECT_EQ(names.styles[5], "") << "only blanks after the number";
    EXPECT_EQ(names.styles[6], "") << "a line starts with its number";
    EXPECT_EQ(names.styles[7], "Compact");
    int named = 0;
    for (const CString& s : names.styles)
        named += s.IsEmpty() ? 0 : 1;
    EXPECT_EQ(named, 4);
}

TEST(ReportNames, ZoneLinesNeedStyleZoneAndName) {
    ReportNames names;
    names.AddZoneLines({"2 3 Tailgate", "1\t1\tHood panel", "1 51 Beyond", "1 0 Zero", "21 1 Beyond",
                        "1 Roof", "# 1 2 Comment", "20 50 Corner", "1 4"});
    EXPECT_EQ(names.zones[1][2], "Tailgate");
    EXPECT_EQ(names.zones[0][2], "") << "a zone of style 2 only";
    EXPECT_EQ(names.zones[0][0], "Hood panel");
    EXPECT_EQ(names.zones[19][49], "Corner");
    int named = 0;
    for (const auto& style : names.zones)
        for (const CString& z : style)
            named += z.IsEmpty() ? 0 : 1;
    EXPECT_EQ(named, 3);
}

} // namespace
