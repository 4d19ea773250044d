#pragma once
// The shift report: three HTML pages in the start-up folder. report1.htm is either a frameset of
// the two shift pages or, until a report is generated in a run, a page that only links back to
// the log view page; report2.htm and report3.htm show, for one day, the vehicles of each named
// body style scanned in shift 1 and shift 2 and their average number of repairable defects per
// named zone. Counts come from the vehicle database component; names from the operator's lists
// (ReportNames.h). Every name and text is written HTML-escaped. Each page replaces its file whole
// (AtomicFile.h): a page that cannot be written leaves the earlier one. Failures are shown to the
// operator through the framework's operator services.

#include "afx/CString.h"
#include "com/bstr.h"
#include "document/HtmlText.h"
#include "document/ShiftReportPages.h"
#include "kortabase/working_db.h"

#include <functional>

namespace document {

struct ShiftReportFiles {
    CString startupFolder; // holds VehicleNames.txt and ZoneNames.txt
    CString report1Path;   // the frameset, or the link page
    CString report2Path;   // shift 1
    CString report3Path;   // shift 2
    CString logPagePath;   // the log view page the report links back to
};

struct ReportDate {
    int day = 0;
    int month = 0; // 1..12
    int year = 0;  // four digits
};

// The vehicle database as the full report uses it. open returns the opened component, or nullptr
// when it could not be opened (and has already told the operator why); close is called once the
// counts are read.
struct ReportDatabase {
    std::function<_WorkingDB*()> open;
    std::function<void()> close;
};

// Replaces report1.htm by the page that only links back to the log view page. Reads no name list
// and touches no database. True when the page was written.
bool WriteReportLinkPage(const ShiftReportFiles& files);

// Writes the frameset to report1.htm and the shift pages of the date to report2.htm and
// report3.htm. When report1.htm cannot be written nothing else is; when the database cannot be
// opened or its counts read, the shift pages stay empty. Tells which pages were written in full.
ShiftReportPages WriteShiftReportPages(const ShiftReportFiles& files, const ReportDate& date,
                                       const ReportDatabase& database);

// Opens the vehicle database at path (backslash or slash separators) through the component.
// On failure the message
// "Error (3) opening database: ..." goes to log and to an error box, and the result is false.
bool OpenReportDatabase(_WorkingDB& component, const CString& path, _bstr_t& errorText,
                        const std::function<void(const CString&)>& log);

} // namespace document
