#pragma once
// A scripted, recording UiServices for tests (library afx_testing; link it with afx).
//
//   auto ui = std::make_shared<afx::RecordingUiServices>();
//   afx::SetUi(ui);
//   ui->AnswerNext(IDNO);                         // the next message box answers "No"
//   ui->OnPump([&] { doc.OnScanComplete(); });     // runs inside the next PumpPendingEvents
//   ... code under test ...
//   EXPECT_EQ(ui->Messages().at(0).text, "...");
//
// Message boxes take the scripted answers in order, then their default button; notices take none
// (they are recorded among the messages, marked, with the answer IDOK). File choices
// take the scripted paths in order, then cancel. Sleep only adds to SleptMilliseconds. Posting
// is safe from any thread and never fails. Hooks run outside the double's lock, so they may call
// back into it.

#include "afx/UiServices.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace afx {

class RecordingUiServices : public UiServices {
public:
    struct Message {
        CString text;
        CString caption;
        UINT type;
        int answer;
        bool notice = false; // shown as a notice: the caller went on at once
    };
    struct Posted {
        UINT message;
        std::uintptr_t wParam;
        std::intptr_t lParam;
        unsigned delayMilliseconds = 0; // posted to come later (PostToMainFrameLater)
    };

    // Script.
    void AnswerNext(int answer);
    void ChooseFileNext(std::optional<CString> path);
    // Run inside every PumpPendingEvents / Sleep until replaced; {} removes the hook.
    void OnPump(std::function<void()> hook);
    void OnSleep(std::function<void(unsigned milliseconds)> hook);
    // Runs inside every SetProgress until replaced: what the operator could do while work shows
    // its progress.
    void OnProgress(std::function<void(int position)> hook);
    // Runs at every WaitingOnPeer call until replaced; its result abandons the wait.
    void OnPeerWait(std::function<bool(const CString& what, int waitedMilliseconds)> hook);

    // Record. Log() holds one line per call, in order, e.g. "MessageBox 0x30 Text -> 1", "Notice 0x30 Text",
    // "PaneText 0 Done 0", "Progress 33", "BeginProgress", "WaitCursor +", "WaitCursor -",
    // "ChooseOpenFile Open DAT file -> /x.dat", "Pump", "Sleep 100", "Post 1035",
    // "Post 1037 after 1000".
    std::vector<Message> Messages() const;
    std::vector<CString> Log() const;
    CString PaneText(int pane) const override;
    std::vector<int> ProgressPositions() const;
    bool ProgressOpen() const;
    int WaitCursorDepth() const;
    std::vector<FileChoice> FileChoices() const;
    int PumpCount() const;
    unsigned long long SleptMilliseconds() const;
    std::vector<Posted> PostedMessages() const;
    // What each wait on a peer that was shown waited for, in order (kept apart from Log(): whether a
    // quick reply waits long enough to be shown depends on the machine), and how many have ended.
    std::vector<CString> PeerWaits() const;
    int PeerWaitsEnded() const;
    // Blocks until at least count messages were posted or the timeout passes; true when they were.
    bool WaitForPosted(size_t count, unsigned timeoutMilliseconds) const;
    void Clear();

    int MessageBox(const CString& text, const CString& caption, UINT type) override;
    void Notice(const CString& text, const CString& caption, UINT type) override;
    void SetPaneText(int pane, const CString& text) override;
    void BeginProgress() override;
    void SetProgress(int position) override;
    void EndProgress() override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    std::optional<CString> ChooseOpenFile(const FileChoice& choice) override;
    std::optional<CString> ChooseSaveFile(const FileChoice& choice) override;
    void PumpPendingEvents() override;
    void Sleep(unsigned milliseconds) override;
    bool PostToMainFrame(UINT message, std::uintptr_t wParam, std::intptr_t lParam) override;
    // Recorded with its delay among the posted messages; the test delivers it when it likes.
    bool WaitingOnPeer(const CString& what, int waitedMilliseconds) override;
    void EndPeerWait() override;
    bool PostToMainFrameLater(unsigned milliseconds, UINT message, std::uintptr_t wParam,
                              std::intptr_t lParam) override;

private:
    std::optional<CString> Choose(const char* kind, const FileChoice& choice);
    void AddLog(const CString& line);

    mutable std::mutex mutex_;
    mutable std::condition_variable postedChanged_;
    std::deque<int> answers_;
    std::deque<std::optional<CString>> files_;
    std::function<void()> onPump_;
    std::function<void(unsigned)> onSleep_;
    std::function<void(int)> onProgress_;
    std::function<bool(const CString&, int)> onPeerWait_;
    bool inPeerWait_ = false;
    std::vector<CString> peerWaits_;
    int peerWaitsEnded_ = 0;
    std::vector<Message> messages_;
    std::vector<CString> log_;
    std::vector<std::pair<int, CString>> panes_;
    std::vector<int> progress_;
    bool progressOpen_ = false;
    int waitDepth_ = 0;
    std::vector<FileChoice> choices_;
    int pumps_ = 0;
    unsigned long long slept_ = 0;
    std::vector<Posted> posted_;
};

} // namespace afx
