#include "afx/RecordingUiServices.h"

#include <chrono>

namespace afx {

void RecordingUiServices::AnswerNext(int answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(answer);
}

void RecordingUiServices::ChooseFileNext(std::optional<CString> path) {
    std::lock_guard lock(mutex_);
    files_.push_back(std::move(path));
}

void RecordingUiServices::OnPump(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    onPump_ = std::move(hook);
}

void RecordingUiServices::OnProgress(std::function<void(int)> hook) {
    std::lock_guard lock(mutex_);
    onProgress_ = std::move(hook);
}

void RecordingUiServices::OnSleep(std::function<void(unsigned)> hook) {
    std::lock_guard lock(mutex_);
    onSleep_ = std::move(hook);
}

std::vector<RecordingUiServices::Message> RecordingUiServices::Messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

std::vector<CString> RecordingUiServices::Log() const {
    std::lock_guard lock(mutex_);
    return log_;
}

CString RecordingUiServices::PaneText(int pane) const {
    std::lock_guard lock(mutex_);
    for (auto it = panes_.rbegin(); it != panes_.rend(); ++it)
        if (it->first == pane)
            return it->second;
    return CString();
}

std::vector<int> RecordingUiServices::ProgressPositions() const {
    std::lock_guard lock(mutex_);
    return progress_;
}

bool RecordingUiServices::ProgressOpen() const {
    std::lock_guard lock(mutex_);
    return progressOpen_;
}

int RecordingUiServices::WaitCursorDepth() const {
    std::lock_guard lock(mutex_);
    return waitDepth_;
}

std::vector<FileChoice> RecordingUiServices::FileChoices() const {
    std::lock_guard lock(mutex_);
    return choices_;
}

int RecordingUiServices::PumpCount() const {
    std::lock_guard lock(mutex_);
    return pumps_;
}

unsigned long long RecordingUiServices::SleptMilliseconds() const {
    std::lock_guard lock(mutex_);
    return slept_;
}

std::vector<RecordingUiServices::Posted> RecordingUiServices::PostedMessages() const {
    std::lock_guard lock(mutex_);
    return posted_;
}

bool RecordingUiServices::WaitForPosted(size_t count, unsigned timeoutMilliseconds) const {
    std::unique_lock lock(mutex_);
    return postedChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMilliseconds),
                                   [&] { return posted_.size() >= count; });
}

void RecordingUiServices::Clear() {
    std::lock_guard lock(mutex_);
    messages_.clear();
    log_.clear();
    panes_.clear();
    progress_.clear();
    choices_.clear();
    pumps_ = 0;
    slept_ = 0;
    posted_.clear();
    peerWaits_.clear();
    peerWaitsEnded_ = 0;
}

void RecordingUiServices::AddLog(const CString& line) {
    log_.push_back(line);
}

int RecordingUiServices::MessageBox(const CString& text, const CString& caption, UINT type) {
    std::lock_guard lock(mutex_);
    int answer = DefaultAnswer(type);
    if (!answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
    }
    messages_.push_back(Message{text, caption, type, answer});
    CString line;
    line.Format("MessageBox 0x%X %s -> %d", type, text.GetString(), answer);
    AddLog(line);
    return answer;
}

void RecordingUiServices::Notice(const CString& text, const CString& caption, UINT type) {
    std::lock_guard lock(mutex_);
    messages_.push_back(Message{text, caption, type, IDOK, true});
    CString line;
    line.Format("Notice 0x%X %s", type, text.GetString());
    AddLog(line);
}

void RecordingUiServices::SetPaneText(int pane, const CString& text) {
    std::lock_guard lock(mutex_);
    panes_.emplace_back(pane, text);
    CString line;
    line.Format("PaneText %d %s", pane, text.GetString());
    AddLog(line);
}

void RecordingUiServices::BeginProgress() {
    std::lock_guard lock(mutex_);
    progressOpen_ = true;
    AddLog("BeginProgress");
}

void RecordingUiServices::SetProgress(int position) {
    std::function<void(int)> hook;
    {
        std::lock_guard lock(mutex_);
        progress_.push_back(position);
        CString line;
        line.Format("Progress %d", position);
        AddLog(line);
        hook = onProgress_;
    }
    if (hook)
        hook(position);
}

void RecordingUiServices::EndProgress() {
    std::lock_guard lock(mutex_);
    progressOpen_ = false;
    AddLog("EndProgress");
}

void RecordingUiServices::BeginWaitCursor() {
    std::lock_guard lock(mutex_);
    ++waitDepth_;
    AddLog("WaitCursor +");
}

void RecordingUiServices::EndWaitCursor() {
    std::lock_guard lock(mutex_);
    --waitDepth_;
    AddLog("WaitCursor -");
}

std::optional<CString> RecordingUiServices::Choose(const char* kind, const FileChoice& choice) {
    std::lock_guard lock(mutex_);
    choices_.push_back(choice);
    std::optional<CString> path;
    if (!files_.empty()) {
        path = files_.front();
        files_.pop_front();
    }
    CString line;
    line.Format("%s %s -> %s", kind, choice.title.GetString(), path ? path->GetString() : "(cancel)");
    AddLog(line);
    return path;
}

std::optional<CString> RecordingUiServices::ChooseOpenFile(const FileChoice& choice) {
    return Choose("ChooseOpenFile", choice);
}

std::optional<CString> RecordingUiServices::ChooseSaveFile(const FileChoice& choice) {
    return Choose("ChooseSaveFile", choice);
}

void RecordingUiServices::PumpPendingEvents() {
    std::function<void()> hook;
    {
        std::lock_guard lock(mutex_);
        ++pumps_;
        AddLog("Pump");
        hook = onPump_;
    }
    if (hook)
        hook();
}

void RecordingUiServices::Sleep(unsigned milliseconds) {
    std::function<void(unsigned)> hook;
    {
        std::lock_guard lock(mutex_);
        slept_ += milliseconds;
        CString line;
        line.Format("Sleep %u", milliseconds);
        AddLog(line);
        hook = onSleep_;
    }
    if (hook)
        hook(milliseconds);
}

bool RecordingUiServices::PostToMainFrame(UINT message, std::uintptr_t wParam, std::intptr_t lParam) {
    {
        std::lock_guard lock(mutex_);
        posted_.push_back(Posted{message, wParam, lParam});
        CString line;
        line.Format("Post %u", message);
        AddLog(line);
    }
    postedChanged_.notify_all();
    return true;
}

void RecordingUiServices::OnPeerWait(std::function<bool(const CString&, int)> hook) {
    std::lock_guard lock(mutex_);
    onPeerWait_ = std::move(hook);
}

bool RecordingUiServices::WaitingOnPeer(const CString& what, int waitedMilliseconds) {
    std::function<bool(const CString&, int)> hook;
    {
        std::lock_guard lock(mutex_);
        if (!inPeerWait_)
            peerWaits_.push_back(what);
        inPeerWait_ = true;
        hook = onPeerWait_;
    }
    return hook && hook(what, waitedMilliseconds);
}

void RecordingUiServices::EndPeerWait() {
    std::lock_guard lock(mutex_);
    inPeerWait_ = false;
    ++peerWaitsEnded_;
}

std::vector<CString> RecordingUiServices::PeerWaits() const {
    std::lock_guard lock(mutex_);
    return peerWaits_;
}

int RecordingUiServices::PeerWaitsEnded() const {
    std::lock_guard lock(mutex_);
    return peerWaitsEnded_;
}

bool RecordingUiServices::PostToMainFrameLater(unsigned milliseconds, UINT message, std::uintptr_t wParam,
                                               std::intptr_t lParam) {
    {
        std::lock_guard lock(mutex_);
        posted_.push_back(Posted{message, wParam, lParam, milliseconds});
        CString line;
        line.Format("Post %u after %u", message, milliseconds);
        AddLog(line);
    }
    postedChanged_.notify_all();
    return true;
}

} // namespace afx
