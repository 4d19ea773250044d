#include "document/OperationLog.h"

#include "document/ShiftReport.h"
#include "document/VarnoluxDoc.h"

#include "afx/NativePath.h"
#include "afx/UiServices.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

int NextLogLineNumber = 0;
int LogHeadPending = 1;

namespace document {
namespace {

constexpr const char* kLogoLink = "https://www.varnolux.com/";

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f)
            std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Opens a log file, creating its folder when missing.
File OpenLogFile(const CString& path, const char* mode) {
    const std::filesystem::path native(afx::NativePath(path).str());
    std::error_code ec;
    if (native.has_parent_path())
        std::filesystem::create_directories(native.parent_path(), ec);
    return File(std::fopen(native.c_str(), mode));
}

bool Put(std::FILE* f, const CString& text) {
    return std::fwrite(text.GetString(), 1, static_cast<size_t>(text.GetLength()), f) ==
           static_cast<size_t>(text.GetLength());
}

} // namespace

CString LogFileHead() {
    CString head = HtmlPageHead("..\\LightGreyBrick.gif");
    head.AppendFormat("<H1><a href=\"%s\"><IMG SRC=\"..\\orlinde.gif\" ALIGN=RIGHT></a></H1>", kLogoLink);
    return head;
}

CString LogPageHead(const CString& report1Path) {
    CString head = LogFileHead();
    head += "\n";
    head.AppendFormat(
        "<h0><a href=\"%s\" target=\"_top\"><IMG SRC=\"../GoToReport.gif\" ALIGN=LEFT></a></h0>\n",
        HtmlEscape(afx::NativePath(report1Path)).GetString());
    head += "<BR>\n";
    return head;
}

} // namespace document

using namespace document;

void CVarnoluxDoc::AddToLog(const char* text, int breakBefore) {
    if (!text)
        text = "";
    if (++LogRing.linesSinceResume == kLogSuspendAfter) {
        AddToLog("***** No recent user activity has been detected.", 1);
        AddToLog("***** Real time updates of the log/report window has been suspended.", 1);
        RefreshLogViews();
    }

    const CString escaped = HtmlEscape(text);
    CString line;
    if (NextLogLineNumber != 0)
        line.Format("%d) %s", NextLogLineNumber, escaped.GetString());
    else
        line = escaped;
    ++NextLogLineNumber;
    LogRing.lines[static_cast<size_t>(LogRing.writeIndex)] = line;
    LogRing.breakBefore[static_cast<size_t>(LogRing.writeIndex)] = breakBefore;

    WriteLogFiles(escaped);
}

void CVarnoluxDoc::WriteLogFiles(const CString& escaped) {
    File page = OpenLogFile(LogPagePath, "wb");
    File log = OpenLogFile(LogFilePath, "ab");
    if (!page)
        ReportLogWriteFailure(LogPagePath);
    if (!log)
        ReportLogWriteFailure(LogFilePath);

    bool pageOk = true;
    if (page)
        pageOk = Put(page.get(), LogPageHead(Report1Path));
    bool logOk = true;
    if (LogHeadPending) {
        // The run's first line: the log file head, and report1.htm becomes the link page.
        if (log)
            logOk = Put(log.get(), LogFileHead());
        LogHeadPending = 0;
        WriteShiftReport(1);
    }

    if (page) {
        CString body;
        for (int k = 0; k < kLogRingSize; ++k) {
            const int slot = ((LogRing.writeIndex - k) % kLogRingSize + kLogRingSize) % kLogRingSize;
            if (LogRing.breakBefore[static_cast<size_t>(slot)])
                body += "<BR>";
            body += LogRing.lines[static_cast<size_t>(slot)];
        }
        pageOk = Put(page.get(), body) && pageOk;
    }
    LogRing.writeIndex = (LogRing.writeIndex + 1) % kLogRingSize;
    if (page) {
        pageOk = std::fclose(page.release()) == 0 && pageOk;
        if (!pageOk)
            ReportLogWriteFailure(LogPagePath);
    }
    RefreshLogViews();

    if (log) {
        CString tail;
        tail.Format("%s<BR>\n", escaped.GetString());
        logOk = Put(log.get(), tail) && logOk;
        logOk = std::fclose(log.release()) == 0 && logOk;
        if (!logOk)
            ReportLogWriteFailure(LogFilePath);
    }
}

void CVarnoluxDoc::ReportLogWriteFailure(const CString& path) {
    if (logFailureReported_)
        return;
    logFailureReported_ = true;
    const int osError = errno;
    CString text;
    text.Format("The log file %s could not be written: %s\nLogging goes on in memory only.",
                afx::NativePath(path).GetString(), std::strerror(osError));
    AfxMessageBox(text, MB_ICONEXCLAMATION);
}

void CVarnoluxDoc::RefreshLogViews() {
    if (LogRing.linesSinceResume > kLogSuspendAfter)
        return;
    for (DocumentView* v : ViewsOf(DocumentViewKind::Log))
        if (IsRegistered(v))
            v->ReloadPage();
}

void CVarnoluxDoc::OnUserActivity() {
    if (LogRing.linesSinceResume <= kLogSuspendAfter)
        return;
    LogRing.linesSinceResume = 0;
    AddToLog("***** User activity has been detected.", 1);
    AddToLog("***** Real time updates of the log/report window has been resumed.", 1);
    RefreshLogViews();
}
