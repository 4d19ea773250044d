// report-pages <folder>: writes the shift report of the seeded day into <folder>/report and the
// report link page into <folder>/link, each a start-up folder with the pages' images, for the
// browser checks. Exits non-zero when anything was reported to the operator.
#include "ShiftReport.h"
#include "new_database.h"
#include "seeded_day.h"

#include "afx/RecordingUiServices.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// A start-up folder holding the images the report pages show.
std::string StartupFolder(const fs::path& root, const char* name) {
    const fs::path folder = root / name;
    fs::create_directories(folder / "VarnoluxLogs");
    for (const char* image : {"Rpt1BackGround.gif", "GoToLog.gif"})
        fs::copy_file(fs::path(VARNOLUX_SOURCE_DIR) / "res" / image, folder / image,
                      fs::copy_options::overwrite_existing);
    return folder.string();
}

document::ShiftReportFiles Files(const std::string& home) {
    const CString h(home);
    return {h, h + "\\report1.htm", h + "\\report2.htm", h + "\\report3.htm",
            h + "\\VarnoluxLogs\\RepairLogView1.htm"};
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: report-pages <folder>\n");
        return 2;
    }
    auto ui = std::make_shared<afx::RecordingUiServices>();
    afx::SetUi(ui);
    try {
        const fs::path root(argv[1]);
        const std::string report = StartupFolder(root, "report");
        const std::string database = report + "/vehicles.sqlite";
        kortabase::CreateDatabaseFile(database);
        report_test::SeedShiftDay(database);
        report_test::WriteSeededNameLists(report);
        auto component = report_test::CreateWorkingDB(report);
        _bstr_t errorText;
        document::ReportDatabase db{[&]() -> _WorkingDB* {
                                        return document::OpenReportDatabase(*component.GetInterfacePtr(),
                                                                            CString(database), errorText, {})
                                                   ? component.GetInterfacePtr()
                                                   : nullptr;
                                    },
                                    {}};
        const bool reportWritten =
            document::WriteShiftReportPages(Files(report), report_test::kSeededDay, db);
        const bool linkWritten = document::WriteReportLinkPage(Files(StartupFolder(root, "link")));
        for (const auto& m : ui->Messages())
            std::fprintf(stderr, "report-pages: %s\n", m.text.GetString());
        afx::SetUi(nullptr);
        return reportWritten && linkWritten && ui->Messages().empty() ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "report-pages: %s\n", e.what());
        afx::SetUi(nullptr);
        return 1;
    }
}
