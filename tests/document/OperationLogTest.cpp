// The operation log: numbering, the newest-first page, the ring, the log file and its head, the
// suspension of view refreshes, one page write per scan step, escaping, and files that cannot be written.
#include "DocumentFixture.h"
#include "FileSizeLimit.h"

#include "document/LogFileWriter.h"

#include <fstream>
#include <functional>
#include <optional>

#include <sys/inotify.h>
#include <unistd.h>

namespace document_test {
namespace {

using document::kLogRingSize;

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// The page after its head: everything after the head's closing "<BR>\n".
std::string PageBody(const std::string& page) {
    const std::string marker = "ALIGN=LEFT></a></h0>\n<BR>\n";
    const size_t at = page.find(marker);
    return at == std::string::npos ? std::string("<no head>") : page.substr(at + marker.size());
}

// A log view that reads the page whenever the document asks it to reload.
class PageReadingView : public CountingView {
public:
    explicit PageReadingView(fs::path page) : CountingView(DocumentViewKind::Log), page_(std::move(page)) {}
    void ReloadPage() override { shown.push_back(ReadText(page_)); }
    std::vector<std::string> shown;

private:
    fs::path page_;
};

TEST_F(DocumentTest, FirstLineOfTheRunIsUnnumberedAndWritesTheHead) {
    CVarnoluxDoc doc;
    doc.AddToLog("Scan Start Has Been Detected", 1);
    doc.AddToLog(CString("Communicating with PLC"), 1);

    EXPECT_EQ(PageBody(LogPage(2)), "<BR>2) Communicating with PLC<BR>1) Scan Start Has Been Detected ");
    const std::string file = LogFile(2);
    EXPECT_EQ(file.rfind("<HTML>\n<HEAD>\n", 0), 0u);
    // The first text follows the logo line on the same line; texts carry no numbers in the file.
    EXPECT_NE(
        file.find(
            "ALIGN=RIGHT></a></H1> <BR>\nScan Start Has Been Detected<BR>\nCommunicating with PLC<BR>\n"),
        std::string::npos)
        << file;
    EXPECT_EQ(Count(file, "<HTML>"), 1u);
    const std::string page = LogPage(2);
    EXPECT_NE(page.find("<TITLE>Varnolux Log File</TITLE>"), std::string::npos);
    EXPECT_NE(page.find("report1.htm\" target=\"_top\">"), std::string::npos);
    // report1.htm became the page that links back to this document's log page.
    const std::string link = ReadText(home / "report1.htm");
    EXPECT_NE(link.find("RepairLogView2.htm\" target=\"_top\">"), std::string::npos) << link;
    EXPECT_EQ(link.substr(link.size() - 7), "</BODY>");
}

TEST_F(DocumentTest, SecondDocumentOfARunHasNoHeadAndNumberedLines) {
    CVarnoluxDoc first;
    fs::remove(home / "report1.htm");
    CVarnoluxDoc second;
    EXPECT_FALSE(fs::exists(home / "report1.htm")) << "only the run's first line writes the link page";
    first.AddToLog("one", 1);
    second.AddToLog("two", 1);
    const std::string file = LogFile(3);
    EXPECT_EQ(file, " <BR>\ntwo<BR>\n") << "the second document's blank line, then its own";
    EXPECT_EQ(PageBody(LogPage(3)), "<BR>3) two1)  ");
    EXPECT_EQ(PageBody(LogPage(2)), "<BR>2) one ");
}

TEST_F(DocumentTest, RingKeepsTheLast5000LinesWhileTheFileKeepsAll) {
    CVarnoluxDoc doc;
    auto endsWith = [](const std::string& text, const std::string& end) {
        return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
    };
    for (int i = 1; i <= kLogRingSize; ++i) {
        doc.LogRing.linesSinceResume = 0; // keep the suspension lines out of the count
        doc.AddToLog(CString(("line " + std::to_string(i)).c_str()), 1);
    }
    // 5001 lines so far with the constructor's blank one, which the newest has overwritten.
    const std::string body = PageBody(LogPage(2));
    EXPECT_EQ(doc.LogRing.writeIndex, 1);
    EXPECT_EQ(body.rfind("<BR>5000) line 5000<BR>4999) line 4999<BR>", 0), 0u);
    EXPECT_TRUE(endsWith(body, "<BR>2) line 2<BR>1) line 1")) << body.substr(body.size() - 60);
    EXPECT_EQ(Count(body, "<BR>"), size_t(kLogRingSize));

    doc.AddToLog("line 5001", 1);
    const std::string after = PageBody(LogPage(2));
    EXPECT_EQ(after.rfind("<BR>5001) line 5001<BR>5000) line 5000", 0), 0u);
    EXPECT_TRUE(endsWith(after, "<BR>3) line 3<BR>2) line 2"));
    const std::string file = LogFile(2);
    EXPECT_NE(file.find("\nline 1<BR>\nline 2<BR>\n"), std::string::npos);
    EXPECT_TRUE(endsWith(file, "\nline 5000<BR>\nline 5001<BR>\n"));
}

TEST_F(DocumentTest, RefreshingStopsAt300LinesAndResumesOnActivity) {
    CVarnoluxDoc doc;
    PageReadingView log(LogFolder() / "RepairLogView2.htm");
    doc.AddView(&log);
    // The constructor's blank line was line 1; add up to line 299.
    for (int i = 2; i <= 299; ++i)
        doc.AddToLog("busy", 1);
    const int reloadsAt299 = static_cast<int>(log.shown.size());
    EXPECT_EQ(reloadsAt299, 298);
    doc.AddToLog("line 300", 1);
    EXPECT_EQ(doc.LogRing.linesSinceResume, 302);
    // The views reload once more, after the two notices: the suspension shows where it happens.
    ASSERT_EQ(static_cast<int>(log.shown.size()), reloadsAt299 + 1);
    EXPECT_EQ(PageBody(log.shown.back())
                  .rfind("<BR>300) ***** Real time updates of the log/report window has been suspended."
                         "<BR>299) ***** No recent user activity has been detected.<BR>298) busy",
                         0),
              0u)
        << PageBody(log.shown.back()).substr(0, 200);
    const std::string file = LogFile(2);
    const size_t noActivity = file.find("***** No recent user activity has been detected.<BR>\n");
    const size_t suspended =
        file.find("***** Real time updates of the log/report window has been suspended.<BR>\n");
    const size_t line300 = file.find("line 300<BR>");
    ASSERT_NE(noActivity, std::string::npos);
    EXPECT_LT(noActivity, suspended);
    EXPECT_LT(suspended, line300);
    EXPECT_NE(PageBody(LogPage(2)).find("<BR>301) line 300<BR>300) ***** Real time"), std::string::npos);

    doc.AddToLog("quiet", 1);
    EXPECT_EQ(static_cast<int>(log.shown.size()), reloadsAt299 + 1);
    doc.OnUserActivity();
    EXPECT_EQ(doc.LogRing.linesSinceResume, 2);
    EXPECT_GT(static_cast<int>(log.shown.size()), reloadsAt299 + 1);
    EXPECT_EQ(PageBody(log.shown.back())
                  .rfind("<BR>304) ***** Real time updates of the log/report window has been resumed."
                         "<BR>303) ***** User activity has been detected.<BR>302) quiet",
                         0),
              0u)
        << PageBody(log.shown.back()).substr(0, 200);
    EXPECT_NE(LogFile(2).find("***** User activity has been detected.<BR>\n***** Real time updates of the "
                              "log/report window has been resumed.<BR>\n"),
              std::string::npos);
    const size_t reloads = log.shown.size();
    doc.AddToLog("again", 1);
    EXPECT_EQ(log.shown.size(), reloads + 1);
    doc.RemoveView(&log);
}

TEST_F(DocumentTest, ActivityBeforeTheSuspensionDoesNotResetTheCount) {
    CVarnoluxDoc doc;
    for (int i = 2; i <= 150; ++i)
        doc.AddToLog("x", 1);
    doc.OnUserActivity();
    EXPECT_EQ(doc.LogRing.linesSinceResume, 150);
    for (int i = 151; i <= 300; ++i)
        doc.AddToLog("x", 1);
    EXPECT_NE(LogFile(2).find("has been suspended."), std::string::npos);
}

TEST_F(DocumentTest, LogTextIsEscapedForHtml) {
    CVarnoluxDoc doc;
    doc.AddToLog("<script>alert('x')</script> & \"CID\"", 1);
    const std::string expected = "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;CID&quot;";
    EXPECT_NE(LogFile(2).find(expected + "<BR>\n"), std::string::npos);
    EXPECT_NE(PageBody(LogPage(2)).find("1) " + expected), std::string::npos);
    EXPECT_EQ(LogPage(2).find("<script>"), std::string::npos);
}

// The log file's lines as written: after the head when it has one, each text up to its "<BR>\n". Text
// after the last whole line shows as a line of its own, marked.
std::vector<std::string> FileLines(std::string text) {
    const std::string headEnd = "ALIGN=RIGHT></a></H1>";
    if (text.rfind("<HTML>", 0) == 0 && text.find(headEnd) != std::string::npos)
        text.erase(0, text.find(headEnd) + headEnd.size());
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t end; (end = text.find("<BR>\n", at)) != std::string::npos; at = end + 5)
        lines.push_back(text.substr(at, end - at));
    if (at < text.size())
        lines.push_back("part of a line: " + text.substr(at));
    return lines;
}

// The log file while it cannot be written: the lines wait in memory, no box stops the caller, the status
// notice names the file, and a write cut short is undone; once the file can be written, every line of
// the ring is in it, whole and in order, with the two lines that tell of the fault.
TEST_F(DocumentTest, LinesThatCannotBeWrittenReachTheFileWholeAndInOrderLater) {
    const fs::path away = home / "logs-away";
    struct Case {
        const char* fault;
        std::function<void(size_t fileSize)> make;
        std::function<void()> heal;
    };
    std::optional<FileSizeLimit> limit;
    const Case cases[] = {
        {"a file in the folder's place",
         [&](size_t) {
             fs::rename(LogFolder(), away);
             std::ofstream(LogFolder()) << "not a folder";
         },
         [&] {
             fs::remove(LogFolder());
             fs::rename(away, LogFolder());
         }},
        {"a full disk", [&](size_t fileSize) { limit.emplace(fileSize); }, [&] { limit.reset(); }},
        {"room for part of a line", [&](size_t fileSize) { limit.emplace(fileSize + 25); },
         [&] { limit.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        CVarnoluxDoc doc;
        const fs::path file = LogFolder() / ("VarnoluxLog" + std::to_string(doc.LogNumber) + ".htm");
        doc.AddToLog("before the fault", 1);
        const std::string before = ReadText(file);

        c.make(before.size());
        doc.AddToLog("Scanner processing complete.", 1);
        doc.AddToLog("(No Scanner processing complete.)", 1);
        const std::string notice = document::LogNotice();
        c.heal();
        EXPECT_EQ(ReadText(file), before) << "no part of a line that did not fit";
        EXPECT_NE(notice.find(file.string() + " cannot be written ("), std::string::npos) << notice;
        EXPECT_NE(notice.find("3 lines wait in memory"), std::string::npos) << notice;
        EXPECT_TRUE(ui->Messages().empty()) << ui->Messages().front().text.str();

        doc.AddToLog("after the fault", 1);
        EXPECT_EQ(document::LogNotice(), "");
        const std::vector<std::string> lines = LogLines(doc);
        EXPECT_EQ(FileLines(ReadText(file)), lines);
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines[lines.size() - 4].rfind("The log file " + file.string() + " cannot be written: ", 0),
                  0u)
            << lines[lines.size() - 4];
        EXPECT_EQ(lines.back(), "The log file " + file.string() +
                                    " can be written again: the 3 lines kept in memory are in it.");
    }
}

// Lines the file never took, when the document ends, go to standard error with the file's name.
TEST_F(DocumentTest, LinesStillWaitingAtTheEndGoToStandardError) {
    std::ofstream(LogFolder()) << "not a folder";
    testing::internal::CaptureStderr();
    {
        CVarnoluxDoc doc;
        doc.AddToLog("the vehicle CID 4711 was stored", 1);
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("VarnoluxLog2.htm"), std::string::npos) << said;
    EXPECT_NE(said.find("the vehicle CID 4711 was stored<BR>\n"), std::string::npos) << said;
    EXPECT_TRUE(ui->Messages().empty());
}

TEST_F(DocumentTest, MissingLogFolderIsCreated) {
    ASSERT_FALSE(fs::exists(LogFolder()));
    CVarnoluxDoc doc;
    EXPECT_TRUE(fs::exists(LogFolder() / "VarnoluxLog2.htm"));
    EXPECT_TRUE(fs::exists(LogFolder() / "RepairLogView2.htm"));
    EXPECT_TRUE(ui->Messages().empty());
}

// Counts how often a page was written: put in its place, whole, in its folder.
class PageWrites {
public:
    explicit PageWrites(const fs::path& file)
        : fd_(::inotify_init1(IN_NONBLOCK)), name_(file.filename().string()) {
        EXPECT_GE(::inotify_add_watch(fd_, file.parent_path().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0)
            << file;
    }
    ~PageWrites() { ::close(fd_); }
    PageWrites(const PageWrites&) = delete;
    PageWrites& operator=(const PageWrites&) = delete;

    int Count() {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = ::read(fd_, buffer, sizeof buffer)) > 0;)
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && name_ == event->name)
                    closes_ += (event->mask & (IN_MOVED_TO | IN_CLOSE_WRITE)) != 0;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        return closes_;
    }

private:
    int fd_;
    std::string name_;
    int closes_ = 0;
};

TEST_F(DocumentTest, ScanStepWritesThePageOnceWithEveryLineOfTheStep) {
    CVarnoluxDoc doc;
    const fs::path page = LogFolder() / "RepairLogView2.htm";
    PageReadingView view(page);
    doc.AddView(&view);
    PageWrites writes(page);
    // Certified, but no vehicle from the PLC and no connection: the scan-complete step logs a burst of
    // lines (the scan, the ignored defects, the failed arming, the closing dashes).
    doc.Certified = 1;
    doc.CurrentVehicle.valid = 0;
    const int first = doc.LogRing.writeIndex;
    doc.OnScanComplete();
    const std::vector<std::string> lines = LogLines(doc, first);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines.front(), "Scanner processing complete.");
    EXPECT_EQ(writes.Count(), 1) << "the page is written once for the whole step";

    // Page and view hold every line of the step, newest first, right after it.
    const std::string body = PageBody(LogPage(2));
    ASSERT_EQ(view.shown.size(), 1u);
    EXPECT_EQ(PageBody(view.shown.back()), body);
    size_t at = 0;
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        const size_t found = body.find(*line, at);
        ASSERT_NE(found, std::string::npos) << *line;
        at = found + line->size();
    }

    // Outside a scan step every line is written and shown at once.
    doc.AddToLog("after the scan", 1);
    EXPECT_EQ(writes.Count(), 2);
    ASSERT_EQ(view.shown.size(), 2u);
    EXPECT_EQ(PageBody(view.shown.back())
                  .rfind("<BR>" + std::to_string(NextLogLineNumber - 1) + ") after the scan", 0),
              0u);
    doc.RemoveView(&view);
}

} // namespace
} // namespace document_test
