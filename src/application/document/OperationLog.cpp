#include "document/OperationLog.h"

#include "document/ShiftReport.h"
#include "document/VarnoluxDoc.h"

#include "afx/NativePath.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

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
File OpenLogFile(const std::filesystem::path& native, const char* mode) {
    std::error_code ec;
    if (native.has_parent_path())
        std::filesystem::create_directories(native.parent_path(), ec);
    return File(std::fopen(native.c_str(), mode));
}

// The reason of the failure just seen; a failure is never taken for success.
int ErrorNumber() {
    return errno != 0 ? errno : EIO;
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
        suspensionNoticeDue_ = true;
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
    LogRing.writeIndex = (LogRing.writeIndex + 1) % kLogRingSize;
    if (logBatches_ > 0)
        logPageHeld_ = true;
    else
        WriteLogPage();

    std::string text;
    if (LogHeadPending) {
        // The run's first line follows the log file head; report1.htm becomes the link page.
        text = LogFileHead().str();
        LogHeadPending = 0;
        WriteShiftReport(1);
    }
    text.append(escaped.GetString(), static_cast<size_t>(escaped.GetLength()));
    text += "<BR>\n";
    const std::string path = afx::NativePath(LogFilePath).str();
    switch (logFile_.Append(path, std::move(text))) {
    case LogFileWriter::Change::Failed: {
        // Said in the ring and the status bar; the line cycle goes on.
        CString line;
        line.Format("The log file %s cannot be written: %s. Its lines are kept in memory and written to it "
                    "once it can be written again.",
                    path.c_str(), logFile_.Error().c_str());
        AddToLog(line, 1);
        break;
    }
    case LogFileWriter::Change::Recovered: {
        CString line;
        line.Format("The log file %s can be written again: the %zu lines kept in memory are in it.",
                    path.c_str(), logFile_.RecoveredTexts());
        AddToLog(line, 1);
        break;
    }
    case LogFileWriter::Change::None:
        break;
    }
}

void CVarnoluxDoc::WriteLogPage() {
    logPageHeld_ = false;
    int error = 0;
    // Written beside the page and put in its place whole: a view that reads the page meanwhile reads
    // the former one, never a page cut short.
    const std::filesystem::path pagePath(afx::NativePath(LogPagePath).str());
    std::filesystem::path written = pagePath;
    written += ".part";
    if (File page = OpenLogFile(written, "wb")) {
        bool ok = Put(page.get(), LogPageHead(Report1Path));
        // Newest first: the slot before the write index holds the newest line.
        for (int k = 1; k <= kLogRingSize && ok; ++k) {
            const auto slot =
                static_cast<size_t>(((LogRing.writeIndex - k) % kLogRingSize + kLogRingSize) % kLogRingSize);
            if (LogRing.breakBefore[slot])
                ok = std::fputs("<BR>", page.get()) >= 0;
            ok = ok && Put(page.get(), LogRing.lines[slot]);
        }
        if (!ok)
            error = ErrorNumber();
        if (std::fclose(page.release()) != 0 && ok)
            error = ErrorNumber();
        if (error == 0 && std::rename(written.c_str(), pagePath.c_str()) != 0)
            error = ErrorNumber();
        if (error != 0)
            std::remove(written.c_str());
    } else {
        error = ErrorNumber();
    }
    logFile_.NotePageWrite(pagePath.string(), error);
    logRefreshHeld_ = false;
    ReloadLogViews();
}

void CVarnoluxDoc::WriteHeldLogPage() {
    if (logPageHeld_)
        WriteLogPage();
}

CVarnoluxDoc::LogBatch::~LogBatch() {
    if (--doc_.logBatches_ > 0)
        return;
    if (doc_.logPageHeld_)
        doc_.WriteLogPage();
    else if (doc_.logRefreshHeld_)
        doc_.RefreshLogViews();
}

void CVarnoluxDoc::RefreshLogViews() {
    if (logBatches_ > 0) {
        logRefreshHeld_ = true;
        return;
    }
    logRefreshHeld_ = false;
    ReloadLogViews();
}

void CVarnoluxDoc::ReloadLogViews() {
    if (LogRing.linesSinceResume > kLogSuspendAfter && !suspensionNoticeDue_)
        return;
    suspensionNoticeDue_ = false;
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
