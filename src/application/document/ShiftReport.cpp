#include "document/ShiftReport.h"

#include "document/AtomicFile.h"
#include "document/HtmlText.h"
#include "document/ReportNames.h"

#include "afx/CFile.h"
#include "afx/Exceptions.h"
#include "afx/NativePath.h"
#include "afx/UiServices.h"
#include "numtext/CLocale.h"

#include <string>
#include <utility>

namespace document {
namespace {

// A stored path as the value of an href or src attribute.
CString PathAttribute(const CString& path) {
    return HtmlEscape(afx::NativePath(path));
}

void ShowError(const char* format, const CString& path) {
    CString text;
    text.Format(format, afx::NativePath(path).GetString());
    AfxMessageBox(text, MB_OK | MB_ICONERROR);
}

// One page, replaced whole when it is closed: a page that cannot be written leaves the earlier file
// as it was, and the operator is told once, "opening" when nothing could be written, else "writing".
class PageFile {
public:
    explicit PageFile(const CString& path) : path_(path) {}
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;

    void Write(const CString& text) { text_.append(text.GetString(), size_t(text.GetLength())); }
    // True when the file holds the whole page.
    bool Close() {
        bool started = false;
        try {
            return WriteFileAtomically(path_, [this, &started](CFile& file) {
                started = true;
                file.Write(text_.data(), static_cast<UINT>(text_.size()));
                return true;
            });
        } catch (const CFileException&) {
            ShowError(started ? "Error writing file: %s\n" : "Error opening file: %s\n", path_);
            return false;
        }
    }

private:
    CString path_;
    std::string text_;
};

// Lines 1 to 8 of every report page.
CString PageHead() {
    return HtmlPageHead("Rpt1BackGround.gif");
}

// Line 9: the link back to the log view page.
CString LogLink(const CString& logPagePath) {
    CString line;
    line.Format("<h0><a href=\"%s\" target=\"_top\"><IMG SRC=\"GoToLog.gif\" ALIGN=LEFT BORDER=0></a></h0>\n",
                PathAttribute(logPagePath).GetString());
    return line;
}

CString Frameset(const ShiftReportFiles& files) {
    CString page;
    page += "<html>\n";
    page += "<frameset cols=\"50%,50%\">\n";
    page.AppendFormat("<frame src=\"%s\" name = \"Shift 1\">\n",
                      PathAttribute(files.report2Path).GetString());
    page.AppendFormat("<frame src=\"%s\" name = \"Shift 2\">\n",
                      PathAttribute(files.report3Path).GetString());
    page += "</frameset>\n";
    page += "</html>\n";
    return page;
}

// Both name lists; a list that cannot be read is reported and counts as empty.
ReportNames ReadNames(const CString& startupFolder) {
    ReportNames names;
    CString path;
    path.Format("%s\\VehicleNames.txt", startupFolder.GetString());
    if (auto lines = ReadTextLines(path))
        names.AddStyleLines(*lines);
    else
        ShowError("Error opening file: %s\n", path);
    path.Format("%s\\ZoneNames.txt", startupFolder.GetString());
    if (auto lines = ReadTextLines(path))
        names.AddZoneLines(*lines);
    else
        ShowError("Error opening file: %s\n", path);
    return names;
}

// A table cell with the value to two decimals, written with a decimal point in any locale.
void AppendNumberCell(CString& page, double value) {
    numtext::CLocaleScope cLocale;
    page.AppendFormat("<td>%3.2f</td>\n", value);
}

// The page of one shift (0 shift 1, 1 shift 2). The shift 1 page fetches the generation time that
// the shift 2 page shows.
CString ShiftPage(_WorkingDB& db, int shift, const ShiftReportFiles& files, const ReportDate& date,
                  const ReportNames& names, _bstr_t& dateTime) {
    CString page = PageHead();
    if (shift == 0) {
        page += LogLink(files.logPagePath);
        db.Get_Date_Time(dateTime.InOut());
        page.AppendFormat("<h3 ALIGN=RIGHT>%2d/%2d/%4d</h3>\n", date.month, date.day, date.year);
    } else {
        page.AppendFormat("<p ALIGN=RIGHT>Generated %s</p>\n",
                          HtmlEscape(dateTime.str().c_str()).GetString());
    }
    page += "<CENTER>\n";
    page.AppendFormat("<B>SHIFT %d</B>\n<BR>\n", shift + 1);
    int32_t i = shift;
    for (int32_t s = 0; s < kReportStyles; ++s) {
        if (names.styles[s].IsEmpty())
            continue;
        const int32_t vehicles = db.getCount3(&i, &s).ToI4();
        page.AppendFormat("<BR><B>%d %ss were scanned</B>\n", vehicles,
                          HtmlEscape(names.styles[s]).GetString());
        page += "<BR>Average number of defects per zone.\n";
        page += "<table width=\"75%\" border=\"2\" cellpadding=\"6\" bgcolor=\"#66CCFF\">";
        double total = 0.0;
        for (int32_t z = 0; z < kReportZones; ++z) {
            const CString& zoneName = names.zones[s][z];
            if (zoneName.IsEmpty())
                continue;
            const int32_t defects = db.getCount1(&i, &s, &z).ToI4();
            const double average = vehicles != 0 ? double(defects) / vehicles : 0.0;
            page.AppendFormat("<td>%s</td>\n", HtmlEscape(zoneName).GetString());
            AppendNumberCell(page, average);
            page += "</tr>\n";
            total += average;
        }
        page += "<tr bgcolor=\"#aaaaaa\">\n";
        page += "<td>TOTAL</td>\n";
        AppendNumberCell(page, total);
        page += "</tr>\n";
        page += "</table>\n";
    }
    page += "</CENTER>\n";
    page += "</BODY>\n";
    page += "</HTML>\n";
    return page;
}

} // namespace

bool WriteReportLinkPage(const ShiftReportFiles& files) {
    PageFile link(files.report1Path);
    link.Write(PageHead());
    link.Write(LogLink(files.logPagePath));
    link.Write("</BODY>");
    return link.Close();
}

ShiftReportPages WriteShiftReportPages(const ShiftReportFiles& files, const ReportDate& date,
                                       const ReportDatabase& database) {
    ShiftReportPages written;
    PageFile report1(files.report1Path);
    report1.Write(Frameset(files));
    written.report1 = report1.Close();
    if (!written.report1)
        return written; // the folder cannot take the report: one message is enough
    PageFile report2(files.report2Path);
    PageFile report3(files.report3Path);
    const ReportNames names = ReadNames(files.startupFolder);

    if (_WorkingDB* db = database.open ? database.open() : nullptr) {
        // Counts that could not be read are reported, never shown as a day without defects.
        bool failed = false;
        std::string failure;
        try {
            _bstr_t errorText;
            int32_t day = date.day, month = date.month, year = date.year;
            if (db->getCountsFromDatabase1(errorText.InOut(), &day, &month, &year).ToI4() != 0 ||
                db->getCountsFromDatabase3(errorText.InOut(), &day, &month, &year).ToI4() != 0) {
                failed = true;
                failure = errorText.str();
            } else {
                _bstr_t dateTime;
                CString shift1 = ShiftPage(*db, 0, files, date, names, dateTime);
                CString shift2 = ShiftPage(*db, 1, files, date, names, dateTime);
                report2.Write(shift1);
                report3.Write(shift2);
            }
        } catch (const _com_error& e) {
            failed = true;
            failure = e.Description().empty() ? e.ErrorMessage() : e.Description();
        }
        if (failed) {
            CString text;
            text.Format("Error reading the shift counts: %s", failure.c_str());
            AfxMessageBox(text, MB_OK | MB_ICONERROR);
        }
        if (database.close)
            database.close();
    }

    written.report2 = report2.Close();
    written.report3 = report3.Close();
    return written;
}

bool OpenReportDatabase(_WorkingDB& component, const CString& path, _bstr_t& errorText,
                        const std::function<void(const CString&)>& log) {
    // The setting holds the path with the program's backslash separators.
    _bstr_t file(afx::NativePath(path).str());
    int32_t result = 0;
    try {
        result = component.Open_Database(file.InOut(), errorText.InOut());
    } catch (const _com_error& e) {
        errorText = _bstr_t(e.Description().empty() ? e.ErrorMessage() : e.Description());
        result = e.Error();
    }
    if (result == 0)
        return true;
    CString text;
    text.Format("Error (3) opening database: %s\nHINT: Go to \"Tools->Setup And Test\" and enter a valid "
                "database path.",
                errorText.str().c_str());
    if (log)
        log(text);
    AfxMessageBox(text, MB_OK | MB_ICONERROR);
    return false;
}

} // namespace document
