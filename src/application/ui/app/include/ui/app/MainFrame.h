#pragma once
// The program's top-level window: the MDI area with the document frames, the menus (one set while
// no document frame is active, one for document frames), the toolbar, the status bar with its
// message pane and the CAP, NUM and SCRL indicators. It opens further views on the active
// document, takes the scan messages that the inspection-system client posts and hands each to the
// document that connected, and refuses to close while the random defect test loop runs.

#include "ui/base/CommandTarget.h"

#include "document/DocumentView.h"

#include "afx/CString.h"

#include <QMainWindow>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <vector>

class CVarnoluxDoc;
class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QMessageBox;
class QTimer;
class QToolBar;

namespace document {
class DocumentManager;
}

namespace ui::base {
class DocumentViewBase;
}

namespace ui::app {

class ChildFrame;
class LogPagePrint;
class StatusIndicators;
class WaitingVehiclesPane;

class MainFrame : public QMainWindow, public base::CommandTarget {
    Q_OBJECT
public:
    explicit MainFrame(document::DocumentManager& documents, QWidget* parent = nullptr);
    ~MainFrame() override;

    // A new frame with a view of kind on doc, shown and made active; null when none could be made.
    ChildFrame* OpenFrame(CVarnoluxDoc& doc, DocumentViewKind kind);
    // Opens the document at path, or finds it among the open ones, with the progress window up while
    // it loads; a document opened now gets a CAD window, painted before the progress window goes.
    // Null when the file cannot be opened.
    CVarnoluxDoc* OpenDocumentFile(const CString& path);
    // The open-view members: a new frame of kind on the active document. With no active document the
    // command-failure prompt shows and nothing opens.
    bool OpenViewOnActiveDoc(DocumentViewKind kind);
    // Closes every frame of doc and the document (with the save prompt); false when it stays open. A
    // scan step or store under way ends first (the close then goes on by itself); a vehicle in its scan
    // or waiting only in memory is asked about as the program's close asks, with the document's line
    // held; the vehicle in its scan is named as it goes.
    bool CloseDocument(CVarnoluxDoc& doc);

    ChildFrame* ActiveChildFrame() const;
    CVarnoluxDoc* ActiveDocument() const;
    base::DocumentViewBase* ActiveView() const;
    std::vector<ChildFrame*> Frames() const;
    QMdiArea* MdiArea() const { return mdi_; }
    QToolBar* ToolBar() const { return toolBar_; }
    // The menu titles now in the menu bar, in order.
    QStringList MenuTitles() const;

    // The titles of the frames and the main window, after a document was named anew.
    void UpdateTitle();

    void SetPaneText(int pane, const QString& text);
    QString PaneText(int pane) const;
    // The message pane states the active document's certification: at once when it changes
    // (changed), and on a change of the active document while the pane states a certification. With
    // no document active such a statement gives way to the idle text.
    void ShowCertification(bool changed);

    // The scan messages: to the document whose serial number the poster carried while it is open.
    void HandlePostedMessage(unsigned message, std::intptr_t user);

    // The program ends whatever waits (a signal, the end of an unattended run): closing asks nothing about
    // vehicles held only in memory, and names them as lost.
    void SetEndingWithoutQuestion(bool ending) { endingWithoutQuestion_ = ending; }
    // True while a close is being decided (it waits for a scan, or its questions are up).
    bool Closing() const { return closing_; }
    // The program ends by a signal: what is up gives way, one thing a call. A menu closes; the close
    // question is answered Yes; any other modal box is answered as its window's close answers it (OK,
    // else Cancel or No) and a dialog as its Cancel; boxes left up that hold nothing are closed. True
    // when something gave way: its event loop returns after this call, so nothing is to be destroyed
    // before the next.
    bool GiveWayToTheEnd();
    // True while a document's scan step or store runs, or events are handled inside one: the work of a
    // document that nothing may close under.
    bool ScanBusy() const;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenus();
    void BuildToolBar();
    void BuildStatusBar();
    void AddHandlers();
    void ShowMenusFor(bool documentActive);
    void ActiveFrameChanged();
    // Window > Cascade: the frames overlap, each at three quarters of the MDI area.
    void Cascade();
    // Moves sub so that it lies inside the MDI area, shrinking it where it is larger.
    void KeepInside(QMdiSubWindow* sub) const;
    // The open frames, numbered, at the end of the Window menu.
    void ListWindows();
    void OpenRecentFile(int index);
    void CommandFailurePrompt();
    // A log page still printing when the program is closed: the operator is told, and the program
    // closes once the print has ended.
    void CloseAfterPrint(LogPagePrint& print);
    // The program's close, after the close event: a scan step or store under way ends first (the wait
    // window up, the line running), busy documents refuse, and then, with the lines held, the close
    // itself.
    void DecideClose();
    // While ScanBusy, or while a box or dialog is up: runs then once neither is (the wait window up
    // while a scan is); false at once when neither is. A later call replaces the earlier's then.
    bool WaitForScanThen(std::function<void()> then);
    // What a close closes: the question says what is lost by it.
    enum class Closes { Program, Document };
    // Asks about the vehicles that would be lost (unless the program ends anyway); true when none are
    // or the operator agrees.
    bool AgreeToLose(const std::vector<int32_t>& waiting, const std::vector<int32_t>& inScan, Closes closes);
    // The close itself, with the line held once busy documents were asked: vehicles waiting only in
    // memory are written to disk where they can be, and the operator is asked about the rest and about
    // each vehicle whose scan is not complete (unless the program ends anyway); then every document is
    // closed. The vehicles lost are named once all documents have agreed to close. False when the close
    // was refused.
    bool CloseWithAgreement();
    // The CIDs of the documents' vehicles whose scan started and has not completed.
    std::vector<int32_t> VehiclesInScan() const;
    // A line for the log of the active document, else of the first one open; none while none is.
    void LogToDocument(const CString& line);
    QString FrameTitle(const ChildFrame& frame) const;
    QMdiSubWindow* SubWindowOf(const ChildFrame* frame) const;

    document::DocumentManager& documents_;
    QMdiArea* mdi_;
    QToolBar* toolBar_ = nullptr;
    QLabel* pane0_ = nullptr;
    StatusIndicators* indicators_ = nullptr;
    WaitingVehiclesPane* waiting_ = nullptr;
    std::vector<QMenu*> frameMenus_;
    std::vector<QMenu*> documentMenus_;
    QMenu* windowMenu_ = nullptr;
    std::vector<QAction*> windowListActions_;
    bool documentMenusShown_ = true;
    QMdiSubWindow* lastActive_ = nullptr;
    QPointer<QMessageBox> printWait_;
    QPointer<QMessageBox> scanWait_;
    QTimer* scanWaitTimer_ = nullptr;
    std::function<void()> scanWaitThen_;
    bool endingWithoutQuestion_ = false;
    bool closing_ = false;
    bool closeAgreed_ = false;
    bool asking_ = false; // the close's question about the vehicles it loses is up
};

// The text the framework shows when a command cannot be carried out.
inline constexpr const char* kCommandFailedText = "Command failed.";

} // namespace ui::app
