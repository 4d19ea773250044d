// The shift report pages written from a seeded vehicle database through the WorkingDB component.
#include "document/ShiftReport.h"

#include "support/CommaDecimalLocale.h"

#include "seeded_day.h"
#include "temp_database.h"

#include "afx/RecordingUiServices.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace document;
using kortabase_test::TempFolder;

namespace {

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const std::string kHead =
    "<HTML>\n"
    "<HEAD>\n"
    "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=iso-8859-1\">\n"
    "<META NAME=\"GENERATOR\" CONTENT=\"Varnolux 2.2\">\n"
    "<META name=\"description\" content=\"The Varnolux log provides a place for Varnolux to store "
    "messages.\">\n"
    "<TITLE>Varnolux Log File</TITLE>\n"
    "</HEAD>\n"
    "<BODY background=\"Rpt1BackGround.gif\" TEXT=\"#000000\" BGCOLOR=\"#FFFFFF\" LINK=\"#0000EF\" "
    "VLINK=\"#51188E\" ALINK=\"#FF0000\">\n";

const std::string kTable = "<table width=\"75%\" border=\"2\" cellpadding=\"6\" bgcolor=\"#66CCFF\">";

std::string Total(const char* value) {
    return std::string("<tr bgcolor=\"#aaaaaa\">\n<td>TOTAL</td>\n<td>") + value + "</td>\n</tr>\n</table>\n";
}

class ShiftReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        afx::SetUi(ui);
        report_test::SeedShiftDay(databasePath);
        report_test::WriteSeededNameLists(folder.path());
        component = report_test::CreateWorkingDB(folder.path());
    }
    void TearDown() override { afx::SetUi(nullptr); }

    // Paths in the form the document holds them.
    ShiftReportFiles Files(const std::string& home) const {
        const CString h(home);
        return {h, h + "\\report1.htm", h + "\\report2.htm", h + "\\report3.htm",
                h + "\\VarnoluxLogs\\RepairLogView1.htm"};
    }

    ReportDatabase Database(const std::string& path) {
        return {[this, path]() -> _WorkingDB* {
                    ++opens;
                    const bool open =
                        OpenReportDatabase(*component.GetInterfacePtr(), CString(path), errorText,
                                           [this](const CString& line) { logged.push_back(line); });
                    return open ? component.GetInterfacePtr() : nullptr;
                },
                [this] { ++closes; }};
    }

    std::vector<std::string> MessageTexts() const {
        std::vector<std::string> out;
        for (const auto& m : ui->Messages())
            out.push_back(m.text.str());
        return out;
    }

    std::shared_ptr<afx::RecordingUiServices> ui = std::make_shared<afx::RecordingUiServices>();
    TempFolder folder;
    std::string databasePath = kortabase_test::NewDatabase(folder);
    _com_ptr_t<_WorkingDB> component;
    _bstr_t errorText{"no error"};
    std::vector<CString> logged;
    int opens = 0, closes = 0;
};

// The averages and totals read the same in every locale.
class ShiftReportInLocale : public test_support::InLocale<ShiftReportTest> {};
VARNOLUX_IN_BOTH_LOCALES(ShiftReportInLocale);

TEST_P(ShiftReportInLocale, SeededDayGivesBothShiftsWithAveragesOfTheNamedZones) {
    // The database path as the setting holds it, with the program's separators.
    ASSERT_EQ(databasePath, folder.File("vehicles.sqlite"));
    ASSERT_TRUE(WriteShiftReportPages(Files(folder.path()), report_test::kSeededDay,
                                      Database(folder.path() + "\\vehicles.sqlite"))
                    .All());
    EXPECT_TRUE(ui->Messages().empty()) << MessageTexts().front();
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(closes, 1);

    const std::string& home = folder.path();
    EXPECT_EQ(Read(folder.File("report1.htm")), "<html>\n"
                                                "<frameset cols=\"50%,50%\">\n"
                                                "<frame src=\"" +
                                                    home +
                                                    "/report2.htm\" name = \"Shift 1\">\n"
                                                    "<frame src=\"" +
                                                    home +
                                                    "/report3.htm\" name = \"Shift 2\">\n"
                                                    "</frameset>\n"
                                                    "</html>\n");

    // Shift 1 (05:00 to 16:59): two sedans with 4 + 1 defects in the hood and 1 in the roof; the
    // repair-type-3 defects, the unnamed zone and the neighbouring days count nowhere.
    const std::string markupStyle = "&lt;script&gt;document.title=&#39;pwned&#39;&lt;/script&gt;Coupe &amp; "
                                    "&quot;Co&quot;";
    const std::string markupZone = "&lt;img src=x onerror=&quot;document.title=&#39;pwned&#39;&quot;&gt;Sill";
    EXPECT_EQ(Read(folder.File("report2.htm")),
              kHead + "<h0><a href=\"" + home +
                  "/VarnoluxLogs/RepairLogView1.htm\" target=\"_top\"><IMG SRC=\"GoToLog.gif\" ALIGN=LEFT "
                  "BORDER=0></a></h0>\n"
                  "<h3 ALIGN=RIGHT> 3/ 7/2026</h3>\n"
                  "<CENTER>\n<B>SHIFT 1</B>\n<BR>\n"
                  "<BR><B>2 Sedans were scanned</B>\n<BR>Average number of defects per zone.\n" +
                  kTable + "<td>Hood</td>\n<td>2.50</td>\n</tr>\n<td>Roof</td>\n<td>0.50</td>\n</tr>\n" +
                  Total("3.00") +
                  "<BR><B>0 Wagons were scanned</B>\n<BR>Average number of defects per zone.\n" + kTable +
                  "<td>Tailgate</td>\n<td>0.00</td>\n</tr>\n" + Total("0.00") + "<BR><B>1 " + markupStyle +
                  "s were scanned</B>\n<BR>Average number of defects per zone.\n" + kTable + "<td>" +
                  markupZone + "</td>\n<td>1.00</td>\n</tr>\n" + Total("1.00") +
                  "<BR><B>0 Vans were scanned</B>\n<BR>Average number of defects per zone.\n" + kTable +
                  Total("0.00") + "</CENTER>\n</BODY>\n</HTML>\n");

    // Shift 2 (17:00 to 04:59 of the same calendar day): three sedans, 3 hood and 2 roof defects.
    const std::string shift2 = Read(folder.File("report3.htm"));
    EXPECT_EQ(shift2.rfind(kHead + "<p ALIGN=RIGHT>Generated ", 0), 0u);
    EXPECT_EQ(shift2.find("<h0>"), std::string::npos) << "only shift 1 links back to the log";
    const std::string body = shift2.substr(shift2.find("</p>\n"));
    EXPECT_GT(shift2.find("</p>\n"), (kHead + "<p ALIGN=RIGHT>Generated ").size() + 8)
        << "the date-time text";
    EXPECT_EQ(body, "</p>\n<CENTER>\n<B>SHIFT 2</B>\n<BR>\n"
                    "<BR><B>3 Sedans were scanned</B>\n<BR>Average number of defects per zone.\n" +
                        kTable +
                        "<td>Hood</td>\n<td>1.00</td>\n</tr>\n<td>Roof</td>\n<td>0.67</td>\n</tr>\n" +
                        Total("1.67") +
                        "<BR><B>0 Wagons were scanned</B>\n<BR>Average number of defects per zone.\n" +
                        kTable + "<td>Tailgate</td>\n<td>0.00</td>\n</tr>\n" + Total("0.00") + "<BR><B>0 " +
                        markupStyle + "s were scanned</B>\n<BR>Average number of defects per zone.\n" +
                        kTable + "<td>" + markupZone + "</td>\n<td>0.00</td>\n</tr>\n" + Total("0.00") +
                        "<BR><B>0 Vans were scanned</B>\n<BR>Average number of defects per zone.\n" + kTable +
                        Total("0.00") + "</CENTER>\n</BODY>\n</HTML>\n");
}

TEST_F(ShiftReportTest, LinkPageReadsNoListAndTouchesNoDatabase) {
    std::filesystem::remove(folder.File("VehicleNames.txt"));
    std::filesystem::remove(folder.File("ZoneNames.txt"));
    std::ofstream(folder.File("report1.htm")) << "an older frameset that is much longer than the link page";
    ASSERT_TRUE(WriteReportLinkPage(Files(folder.path())));
    EXPECT_EQ(Read(folder.File("report1.htm")),
              kHead + "<h0><a href=\"" + folder.path() +
                  "/VarnoluxLogs/RepairLogView1.htm\" target=\"_top\"><IMG SRC=\"GoToLog.gif\" ALIGN=LEFT "
                  "BORDER=0></a></h0>\n</BODY>");
    EXPECT_TRUE(ui->Messages().empty());
    EXPECT_FALSE(std::filesystem::exists(folder.File("report2.htm")));
}

TEST_F(ShiftReportTest, PathsWithMarkupStayInsideTheirAttributes) {
    const std::string odd = folder.File("a\"b<c>&d");
    std::filesystem::create_directory(odd);
    ASSERT_TRUE(WriteReportLinkPage(Files(odd)));
    const std::string page = Read(odd + "/report1.htm");
    EXPECT_NE(page.find("<a href=\"" + folder.path() + "/a&quot;b&lt;c&gt;&amp;d/VarnoluxLogs/"),
              std::string::npos)
        << page;
}

TEST_F(ShiftReportTest, MissingNameListsAreReportedAndLeavePagesWithoutTables) {
    std::filesystem::remove(folder.File("VehicleNames.txt"));
    std::filesystem::remove(folder.File("ZoneNames.txt"));
    ASSERT_TRUE(
        WriteShiftReportPages(Files(folder.path()), report_test::kSeededDay, Database(databasePath)).All());
    EXPECT_EQ(MessageTexts(),
              (std::vector<std::string>{"Error opening file: " + folder.File("VehicleNames.txt") + "\n",
                                        "Error opening file: " + folder.File("ZoneNames.txt") + "\n"}));
    EXPECT_EQ(ui->Messages().at(0).type & MB_ICONMASK, MB_ICONERROR);
    for (const char* page : {"report2.htm", "report3.htm"}) {
        const std::string text = Read(folder.File(page));
        EXPECT_NE(text.find("</B>\n<BR>\n</CENTER>\n</BODY>\n</HTML>\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("<table"), std::string::npos);
    }
}

TEST_F(ShiftReportTest, UnwritableFolderIsReportedOnce) {
    const std::string missing = folder.File("no-such-folder");
    const ShiftReportPages written =
        WriteShiftReportPages(Files(missing), report_test::kSeededDay, Database(databasePath));
    EXPECT_FALSE(written.report1 || written.report2 || written.report3);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Error opening file: " + missing + "/report1.htm\n"});
    EXPECT_EQ(opens, 0);
    EXPECT_FALSE(WriteReportLinkPage(Files(missing)));
    EXPECT_EQ(ui->Messages().size(), 2u);
}

// A disk that fills up while the report is written: each page holds either its earlier content or the
// whole new page, never a part, and no temporary file stays behind. A full disk is a file size limit
// here (the write fails with EFBIG, as with ENOSPC).
TEST_F(ShiftReportTest, AFullDiskKeepsTheEarlierPages) {
    const ShiftReportFiles files = Files(folder.path());
    ASSERT_TRUE(WriteShiftReportPages(files, report_test::kSeededDay, Database(databasePath)).All());
    const std::string frameset = Read(folder.File("report1.htm"));
    const std::string shift1 = Read(folder.File("report2.htm"));
    ASSERT_GT(shift1.size(), frameset.size() + 100);
    const char* pages[] = {"report1.htm", "report2.htm", "report3.htm"};
    for (const char* page : pages)
        std::ofstream(folder.File(page)) << "earlier " << page;

    struct Case {
        rlim_t limit;
        std::vector<std::string> failed;
    };
    const Case cases[] = {
        {frameset.size() / 2, {"report1.htm"}},
        {frameset.size() + 10, {"report2.htm", "report3.htm"}},
    };
    std::signal(SIGXFSZ, SIG_IGN);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        const size_t before = ui->Messages().size();
        rlimit saved{};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        rlimit full = saved;
        full.rlim_cur = c.limit;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);
        const ShiftReportPages written =
            WriteShiftReportPages(files, report_test::kSeededDay, Database(databasePath));
        ::setrlimit(RLIMIT_FSIZE, &saved);
        // Only the frameset of the second case is written.
        EXPECT_EQ(written.report1, c.failed[0] != "report1.htm");
        EXPECT_FALSE(written.report2 || written.report3);
        std::vector<std::string> texts = MessageTexts();
        texts.erase(texts.begin(), texts.begin() + static_cast<std::ptrdiff_t>(before));
        std::vector<std::string> expected;
        for (const std::string& page : c.failed)
            expected.push_back("Error writing file: " + folder.File(page) + "\n");
        EXPECT_EQ(texts, expected);
        // The frameset fits in the second case; the shift pages never do.
        EXPECT_EQ(Read(folder.File("report1.htm")),
                  c.failed[0] == "report1.htm" ? "earlier report1.htm" : frameset);
        EXPECT_EQ(Read(folder.File("report2.htm")), "earlier report2.htm");
        EXPECT_EQ(Read(folder.File("report3.htm")), "earlier report3.htm");
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            EXPECT_EQ(entry.path().filename().string().find(".saving-"), std::string::npos) << entry.path();
    }
    std::signal(SIGXFSZ, SIG_DFL);
}

TEST_F(ShiftReportTest, DatabaseThatDoesNotOpenLeavesTheShiftPagesEmpty) {
    EXPECT_TRUE(
        WriteShiftReportPages(Files(folder.path()), report_test::kSeededDay, Database(folder.path())).All());
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].Find("Error (3) opening database: "), 0) << logged[0].str();
    EXPECT_NE(logged[0].Find("\nHINT: Go to \"Tools->Setup And Test\" and enter a valid database path."), -1);
    ASSERT_EQ(ui->Messages().size(), 1u);
    EXPECT_EQ(ui->Messages()[0].text, logged[0]);
    EXPECT_EQ(ui->Messages()[0].type & MB_ICONMASK, MB_ICONERROR);
    EXPECT_NE(logged[0].str(),
              "Error (3) opening database: no error\nHINT: Go to \"Tools->Setup And Test\" and "
              "enter a valid database path.")
        << "the component's own error text";
    EXPECT_EQ(closes, 0);
    EXPECT_NE(Read(folder.File("report1.htm")).find("<frameset"), std::string::npos);
    EXPECT_EQ(Read(folder.File("report2.htm")), "");
    EXPECT_EQ(Read(folder.File("report3.htm")), "");
}

TEST_F(ShiftReportTest, CountsThatCannotBeReadAreReportedNotShownAsZero) {
    kortabase_test::RawDb(databasePath).Exec("DROP TABLE Defects");
    std::ofstream(folder.File("report2.htm")) << "yesterday's page";
    WriteShiftReportPages(Files(folder.path()), report_test::kSeededDay, Database(databasePath));
    ASSERT_EQ(ui->Messages().size(), 1u);
    EXPECT_EQ(ui->Messages()[0].text.Find("Error reading the shift counts: "), 0)
        << ui->Messages()[0].text.str();
    EXPECT_GT(ui->Messages()[0].text.GetLength(), 32);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(Read(folder.File("report2.htm")), "");
    EXPECT_EQ(Read(folder.File("report3.htm")), "");
}

} // namespace
