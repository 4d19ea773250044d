// The document's side of the shift report: its page paths, its report date and the vehicle
// database through the shared component object.
#include "document/ComponentObjects.h"
#include "document/ShiftReport.h"
#include "document/VarnoluxDoc.h"

#include "afx/StartupFolder.h"
#include "afx/UiServices.h"

using namespace document;

ShiftReportPages CVarnoluxDoc::WriteShiftReport(int linkOnly) {
    ShiftReportPages written;
    ShiftReportFiles files;
    files.startupFolder = afx::StartupFolder();
    files.report1Path = Report1Path;
    files.report2Path = Report2Path;
    files.report3Path = Report3Path;
    files.logPagePath = LogPagePath;
    if (linkOnly) {
        written.report1 = WriteReportLinkPage(files);
    } else {
        ReportDatabase database;
        database.open = [this]() -> _WorkingDB* {
            return OpenReportDatabase() ? WorkingDBObject.GetInterfacePtr() : nullptr;
        };
        database.close = [this] { CloseReportDatabase(); };
        written = WriteShiftReportPages(files, ReportDate{ReportDay, ReportMonth, ReportYear}, database);
    }
    RefreshLogViews();
    return written;
}

int CVarnoluxDoc::OpenReportDatabase() {
    const CString path = VehicleDatabasePath();
    EnsureWorkingDB();
    if (!WorkingDBCreated) {
        // The creation failure has been shown; the open fails without a call to the component.
        CString text;
        text.Format("Error (3) opening database: %s\nHINT: Go to \"Tools->Setup And Test\" and enter a valid "
                    "database path.",
                    DatabaseErrorText.str().c_str());
        AddToLog(text, 1);
        AfxMessageBox(text, MB_ICONERROR);
        return 0;
    }
    return document::OpenReportDatabase(*WorkingDBObject.GetInterfacePtr(), path, DatabaseErrorText,
                                        [this](const CString& line) { AddToLog(line, 1); })
               ? 1
               : 0;
}

void CVarnoluxDoc::CloseReportDatabase() {
    if (!WorkingDBCreated)
        return;
    try {
        WorkingDBObject->Close_Database(DatabaseErrorText.InOut());
    } catch (const _com_error&) {
    }
}
