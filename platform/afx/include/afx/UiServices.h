#pragma once
// How code below the user interface reaches the operator: message boxes, the status bar, the
// progress window, the wait cursor, file choices, pumping pending events, sleeping, and posting
// a message to the main frame. The Qt program installs its implementation with SetUi at
// start-up; tests install afx::RecordingUiServices (library afx_testing, RecordingUiServices.h).
// Until one is installed, Ui() is a headless stand-in that prints message boxes to stderr and
// answers them with their default button.
//
// While an afx::NoticeBoxes lives (a scan step, a store), a box with only an OK button is a notice: it
// is shown and the caller goes on at once. Questions stay modal.

#include "afx/CString.h"
#include "afx/Types.h"

#include <cstdint>
#include <memory>
#include <optional>

// Message box buttons, icons and default button.
inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_OKCANCEL = 0x1;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
inline constexpr UINT MB_YESNOCANCEL = 0x3;
inline constexpr UINT MB_YESNO = 0x4;
inline constexpr UINT MB_RETRYCANCEL = 0x5;
inline constexpr UINT MB_ICONHAND = 0x10;
inline constexpr UINT MB_ICONERROR = 0x10;
inline constexpr UINT MB_ICONSTOP = 0x10;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONEXCLAMATION = 0x30;
inline constexpr UINT MB_ICONWARNING = 0x30;
inline constexpr UINT MB_ICONASTERISK = 0x40;
inline constexpr UINT MB_ICONINFORMATION = 0x40;
inline constexpr UINT MB_USERICON = 0x80;
inline constexpr UINT MB_DEFBUTTON1 = 0x000;
inline constexpr UINT MB_DEFBUTTON2 = 0x100;
inline constexpr UINT MB_DEFBUTTON3 = 0x200;
inline constexpr UINT MB_TYPEMASK = 0x00F;
inline constexpr UINT MB_ICONMASK = 0x0F0;
inline constexpr UINT MB_DEFMASK = 0xF00;

// Message box answers.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// First number of the program's own window messages.
inline constexpr UINT WM_USER = 0x0400;

namespace afx {

inline constexpr const char* kProgramTitle = "Varnolux";

// What a file dialog shows. filter is a name filter such as "DAT File (*.dat)".
struct FileChoice {
    CString title;
    CString filter;
    CString defaultExtension; // e.g. ".dat"; added to a typed name without one
    CString initialFolder;
    CString initialName;
};

class UiServices {
public:
    virtual ~UiServices() = default;

    // A modal message with the buttons and icon of `type` (MB_*); returns the button pressed
    // (IDOK, IDCANCEL, IDYES, IDNO, ...). No icon is added here: see AfxMessageBox.
    virtual int MessageBox(const CString& text, const CString& caption, UINT type) = 0;
    // A message with only an OK button that holds nothing: it is shown and the caller goes on at once;
    // it stays until the operator closes it. While one of the same text, caption and type is up, no
    // second one is shown. Where nothing can show a box that waits for no one, it is a MessageBox.
    virtual void Notice(const CString& text, const CString& caption, UINT type) {
        (void)MessageBox(text, caption, type);
    }
    // Text of a status bar pane (0 is the message pane), redrawn at once.
    virtual void SetPaneText(int pane, const CString& text) = 0;
    // The text the pane shows now; empty where nothing shows panes.
    virtual CString PaneText(int pane) const {
        (void)pane;
        return CString();
    }
    // The modeless "Working" window with a progress bar from 0 to 100.
    virtual void BeginProgress() = 0;
    virtual void SetProgress(int position) = 0;
    virtual void EndProgress() = 0;
    // Nested calls count: the cursor is restored by the last EndWaitCursor.
    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;
    // The full path chosen, or nothing when the operator cancels.
    virtual std::optional<CString> ChooseOpenFile(const FileChoice& choice) = 0;
    virtual std::optional<CString> ChooseSaveFile(const FileChoice& choice) = 0;
    // Handles every event waiting for the user-interface thread, posted messages included, so a
    // caller must expect anything (a scan message, a closed document) to happen inside it.
    virtual void PumpPendingEvents() = 0;
    virtual void Sleep(unsigned milliseconds) = 0;
    // Queues a message for the main frame's thread. Safe from any thread. False when there is
    // no main frame to take it.
    virtual bool PostToMainFrame(UINT message, std::uintptr_t wParam, std::intptr_t lParam) = 0;
    // The user-interface thread waits on a peer: called again and again while it waits, with what it
    // waits for and the milliseconds waited so far. Keeps the window drawn and, past a short moment,
    // shows the wait with a way to abandon it; nothing else runs meanwhile. True once the operator
    // abandons the wait. EndPeerWait follows the wait's last call.
    virtual bool WaitingOnPeer(const CString& what, int waitedMilliseconds) {
        (void)what, (void)waitedMilliseconds;
        return false;
    }
    virtual void EndPeerWait() {}
    // True once the program ends by a signal: a wait on a peer gives up rather than holding the end.
    virtual bool Ending() const { return false; }
    // Queues the message once `milliseconds` have passed (user-interface thread only). False when
    // nothing delivers messages later; the caller then goes without.
    virtual bool PostToMainFrameLater(unsigned milliseconds, UINT message, std::uintptr_t wParam,
                                      std::intptr_t lParam) {
        (void)milliseconds, (void)message, (void)wParam, (void)lParam;
        return false;
    }
};

UiServices& Ui();
// Install before other threads post; nullptr restores the headless stand-in.
void SetUi(std::shared_ptr<UiServices> ui);

// The answer a message box of this type gives when its default button is taken.
int DefaultAnswer(UINT type);

// For the life of a scope on this thread, every box with only an OK button is a notice
// (UiServices::Notice): the work under way goes on while it stands. Scopes nest.
class NoticeBoxes {
public:
    NoticeBoxes();
    ~NoticeBoxes();
    NoticeBoxes(const NoticeBoxes&) = delete;
    NoticeBoxes& operator=(const NoticeBoxes&) = delete;
    // Whether a scope lives on this thread.
    static bool Active();
};

// The progress window for the life of a scope, closed also when the scope ends by an exception.
class ProgressWindow {
public:
    ProgressWindow() { Ui().BeginProgress(); }
    ~ProgressWindow() { Ui().EndProgress(); }
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;
    void SetPos(int position) { Ui().SetProgress(position); }
};

} // namespace afx

// The program's message box: caption "Varnolux"; a box with only an OK button and no icon of its
// own shows the exclamation icon. Inside an afx::NoticeBoxes scope a box with only an OK button is a
// notice and the answer is IDOK at once.
int AfxMessageBox(const CString& text, UINT type = MB_OK);

// The wait cursor for the life of a scope.
class CWaitCursor {
public:
    CWaitCursor() { afx::Ui().BeginWaitCursor(); }
    ~CWaitCursor() { afx::Ui().EndWaitCursor(); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};
