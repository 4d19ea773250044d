#pragma once
// The operator services of the Qt program: message boxes captioned "Varnolux" (a notice as a box that
// holds nothing, role "notice"), the status bar's message pane, the progress window, the wait cursor, file
// dialogs, pumping, sleeping, and posting messages to the main frame from any thread. Installed with
// afx::SetUi at start-up.

#include "ui/base/DrawingOnlyDispatch.h"
#include "ui/base/PeerWaitWindow.h"
#include "ui/base/ProgressDialog.h"

#include "afx/UiServices.h"

#include <QMessageBox>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QObject;
class QWidget;

namespace ui::base {

class QtUiServices : public afx::UiServices {
public:
    QtUiServices();
    ~QtUiServices() override;

    // The main frame: parent of the boxes and the progress window, receiver of posted messages
    // (as PostedMessageEvent), and the writer and reader of status-bar panes. nullptr detaches it;
    // posts then fail.
    void SetMainFrame(QWidget* frame, std::function<void(int pane, const QString& text)> paneWriter,
                      std::function<QString(int pane)> paneReader = {});

    int MessageBox(const CString& text, const CString& caption, UINT type) override;
    // A box without modality over the main frame, deleted when the operator closes it; it holds nothing
    // of the caller's. Only one of the same text, caption and type at a time.
    void Notice(const CString& text, const CString& caption, UINT type) override;
    void SetPaneText(int pane, const CString& text) override;
    CString PaneText(int pane) const override;
    void BeginProgress() override;
    void SetProgress(int position) override;
    void EndProgress() override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    std::optional<CString> ChooseOpenFile(const afx::FileChoice& choice) override;
    std::optional<CString> ChooseSaveFile(const afx::FileChoice& choice) override;
    void PumpPendingEvents() override;
    // On the user-interface thread the window keeps drawing while the time passes (nothing else runs).
    void Sleep(unsigned milliseconds) override;
    // Past kPeerWaitShownAfterMs the PeerWaitWindow shows the wait; only drawing and that window run.
    bool WaitingOnPeer(const CString& what, int waitedMilliseconds) override;
    void EndPeerWait() override;
    bool PostToMainFrame(UINT message, std::uintptr_t wParam, std::intptr_t lParam) override;
    bool PostToMainFrameLater(unsigned milliseconds, UINT message, std::uintptr_t wParam,
                              std::intptr_t lParam) override;

    // Progress of work that lets the windows draw at its steps (opening a document): the progress
    // window is on the screen and painted before this returns, and until EndDrawingAtProgress every
    // SetProgress also repaints the program's windows (drawing only, as during a sleep). Inside a
    // wait, which draws already, it is BeginProgress. EndProgress closes the window as usual. Not to
    // be called from a paint.
    void BeginDrawingAtProgress();
    void EndDrawingAtProgress();

    // For a command whose work follows a file dialog (Read IGS): while set, BeginProgress returns with the
    // progress window on the screen and painted, and the windows that the closed dialog uncovered drawn
    // again (drawing only, as in a wait). Not to be set around a paint.
    void SetProgressPaintedFirst(bool painted) { progressPaintedFirst_ = painted; }

    // The progress window while one is up (for tests and the kit's progress).
    ProgressDialog* Progress() const { return progress_.data(); }
    // The window of a wait on a peer while one is up.
    PeerWaitWindow* PeerWait() const { return peerWait_.data(); }
    // A wait shorter than this is no stall to the operator: its window would only flash.
    static constexpr int kPeerWaitShownAfterMs = 1500;

    // A run nobody watches: message boxes and notices are written to standard error, boxes answered with
    // their default button, file choices are answered with cancel; nothing waits for input.
    void SetUnattended(bool unattended) { unattended_ = unattended; }
    bool Unattended() const { return unattended_; }
    // The text of the last error box of an unattended run (empty when none came).
    const QString& LastError() const { return lastError_; }
    // Whether a caller up the stack is pumping events: work may be half done there.
    bool InsidePump() const { return pumpDepth_ > 0; }

    // The program ends by a signal: from then on a box is not shown but written to standard error and
    // answered as its window's close answers it (OK, else Cancel or No), a file choice is cancelled, and
    // a wait on a peer gives up once it has lasted kPeerWaitAtTheEndMs. Safe in a signal handler.
    static void RequestEnd() { endRequested_.store(true); }
    bool Ending() const override { return endRequested_.load(); }
    static constexpr int kPeerWaitAtTheEndMs = 2000;

private:
    enum class FileDialog { Open, Save };

    QWidget* DialogParent() const;
    std::optional<QString> PickFile(const afx::FileChoice& choice, FileDialog dialog) const;
    void WriteUnattended(const CString& text, const CString& caption, UINT type);

    struct NoticeUp {
        QPointer<QMessageBox> box;
        QString text;
        QString caption;
        UINT type;
    };

    mutable std::mutex frameMutex_; // guards frame_ against posts from other threads
    QWidget* frame_ = nullptr;
    std::function<void(int, const QString&)> paneWriter_;
    std::function<QString(int)> paneReader_;
    QPointer<ProgressDialog> progress_; // owned here; the frame may delete it first as its child
    QPointer<PeerWaitWindow> peerWait_; // the same
    std::vector<NoticeUp> notices_;     // the same; those closed or hidden are dropped at the next notice
    std::unique_ptr<DrawingOnlyDispatch> drawingOnly_; // while a wait runs
    int progressDepth_ = 0;
    bool drawingAtProgress_ = false;
    bool progressPaintedFirst_ = false;
    int waitDepth_ = 0;
    int pumpDepth_ = 0;
    bool unattended_ = false;
    QString lastError_;
    static std::atomic<bool> endRequested_;
    static_assert(std::atomic<bool>::is_always_lock_free);
};

// Qt's name filter for a filter such as "DAT File (*.dat)" or MFC's "Name|*.x|Other|*.y||".
QString QtNameFilter(const CString& filter);

} // namespace ui::base
