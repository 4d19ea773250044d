// browser-pages <folder>: writes the pages the browser checks open, each set in its own start-up
// folder with the images the pages name:
//   <folder>/report  the shift report of the seeded day, written by the report functions alone
//   <folder>/link    the report link page alone
//   <folder>/run     a document's run: its log view page with a few lines, the link page written
//                    by the run's first line, then the full report of the seeded day
// Exits non-zero when anything was reported to the operator.
#include "document/ShiftReport.h"
#include "document/VarnoluxDoc.h"
#include "kortabase/new_database.h"
#include "seeded_day.h"

#include "afx/ProfileSettings.h"
#include "afx/RecordingUiServices.h"
#include "afx/StartupFolder.h"

#include "support/BuildPaths.h"
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// A start-up folder with its log folder and the images of the program's pages.
std::string StartupFolder(const fs::path& root, const char* name) {
    const fs::path folder = root / name;
    fs::create_directories(folder / "VarnoluxLogs");
    for (const char* image :
         {"Rpt1BackGround.gif", "GoToLog.gif", "GoToReport.gif", "LightGreyBrick.gif", "orlinde.gif"})
        fs::copy_file(fs::path(test_support::SourcePath()) / "res" / image, folder / image,
                      fs::copy_options::overwrite_existing);
    return folder.string();
}

document::ShiftReportFiles Files(const std::string& home) {
    const CString h(home);
    return {h, h + "\\report1.htm", h + "\\report2.htm", h + "\\report3.htm",
            h + "\\VarnoluxLogs\\RepairLogView1.htm"};
}

// A seeded vehicle database in the folder, with the name lists beside it; returns its path.
std::string SeededDatabase(const std::string& folder) {
    const std::string database = folder + "/vehicles.sqlite";
    kortabase::CreateDatabaseFile(database);
    report_test::SeedShiftDay(database);
    report_test::WriteSeededNameLists(folder);
    return database;
}

bool ReportAlone(const fs::path& root) {
    const std::string home = StartupFolder(root, "report");
    const std::string database = SeededDatabase(home);
    auto component = report_test::CreateWorkingDB(home);
    _bstr_t errorText;
    document::ReportDatabase db{[&]() -> _WorkingDB* {
                                    return document::OpenReportDatabase(*component.GetInterfacePtr(),
                                                                        CString(database), errorText, {})
                                               ? component.GetInterfacePtr()
                                               : nullptr;
                                },
                                {}};
    return document::WriteShiftReportPages(Files(home), report_test::kSeededDay, db).All();
}

void DocumentRun(const fs::path& root) {
    const std::string home = StartupFolder(root, "run");
    const std::string database = SeededDatabase(home);
    report_test::CreateWorkingDB(home); // registers the component for the document
    setenv("VARNOLUX_HOME", home.c_str(), 1);
    afx::SetStartupFolder(CString(home));
    auto profile = std::make_shared<afx::MemoryProfileSettings>();
    profile->WriteProfileString(afx::kProfileSection, "VEHICLE_DATABASE",
                                CString(home + "\\vehicles.sqlite"));
    afx::SetProfile(profile);

    CVarnoluxDoc doc;
    doc.AddToLog("Scan Start Has Been Detected", 1);
    doc.AddToLog(report_test::kHostileStyleName, 1);
    doc.AddToLog("Vehicle stored", 1);
    doc.ReportDay = report_test::kSeededDay.day;
    doc.ReportMonth = report_test::kSeededDay.month;
    doc.ReportYear = report_test::kSeededDay.year;
    doc.WriteShiftReport(0);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: browser-pages <folder>\n");
        return 2;
    }
    auto ui = std::make_shared<afx::RecordingUiServices>();
    afx::SetUi(ui);
    int status = 0;
    try {
        const fs::path root(argv[1]);
        const bool reportWritten = ReportAlone(root);
        const bool linkWritten = document::WriteReportLinkPage(Files(StartupFolder(root, "link")));
        DocumentRun(root);
        status = reportWritten && linkWritten ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "browser-pages: %s\n", e.what());
        status = 1;
    }
    for (const auto& m : ui->Messages()) {
        std::fprintf(stderr, "browser-pages: %s\n", m.text.GetString());
        status = 1;
    }
    afx::SetUi(nullptr);
    return status;
}
