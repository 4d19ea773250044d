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

#include <cstdint>
#include <vector>

class CVarnoluxDoc;
class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolBar;

namespace document {
class DocumentManager;
}

namespace ui::base {
class DocumentViewBase;
}

namespace ui::app {

class ChildFrame;
class CloseSequence;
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
    // Closes every frame of doc and the document (CloseSequence::CloseDocument); false when it stays open.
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

    // How the program and its documents close (File > Exit, File > Close, the windows' close, a signal).
    CloseSequence& Close() const { return *close_; }
    // A line for the log of the active document, else of the first one open; none while none is.
    void LogToDocument(const CString& line);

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
    CloseSequence* close_; // a child of the window
};

// The text the framework shows when a command cannot be carried out.
inline constexpr const char* kCommandFailedText = "Command failed.";

} // namespace ui::app
