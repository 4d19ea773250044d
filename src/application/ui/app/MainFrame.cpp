#include "ui/app/MainFrame.h"

#include "CloseSequence.h"
#include "LogNoticePane.h"
#include "StatusIndicators.h"
#include "WaitingVehiclesPane.h"
#include "afx/ScopeExit.h"
#include "ui/app/ChildFrame.h"
#include "ui/base/CommandIds.h"
#include "ui/base/CommandLayer.h"
#include "ui/base/DocumentViewBase.h"
#include "ui/base/PostedMessageEvent.h"
#include "ui/base/QtUiServices.h"
#include "ui/base/ScreenPlacement.h"

#include "document/DocumentManager.h"
#include "document/LineConnection.h"
#include "document/VarnoluxDoc.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QOpenGLWidget>
#include <QPointer>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace ui::app {

namespace {

constexpr const char* kIdleText = "For Help, press F1";
constexpr const char* kCertifiedText = "The calibration is certified.";
constexpr const char* kNotCertifiedText = "The calibration is not certified.  Use the red \"CC\" button.";
constexpr const char* kProgramTitle = "Varnolux";
constexpr const char* kLineEndedText =
    "QVT connection is now closed: the document that ran the line was closed.";

QString Q(const CString& text) {
    return QString::fromLocal8Bit(text.GetString(), text.GetLength());
}

// The .psr files among dropped URLs.
QStringList DroppedDocuments(const QMimeData* mime) {
    QStringList out;
    if (!mime || !mime->hasUrls())
        return out;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile() && url.toLocalFile().endsWith(".psr", Qt::CaseInsensitive))
            out << url.toLocalFile();
    return out;
}

} // namespace

MainFrame::MainFrame(document::DocumentManager& documents, QWidget* parent)
    : QMainWindow(parent), documents_(documents), mdi_(new QMdiArea(this)),
      close_(new CloseSequence(*this, documents)) {
    setObjectName("MainFrame");
    setWindowTitle(kProgramTitle);
    setWindowIcon(QIcon(":/icons/varnolux.svg"));
    setAcceptDrops(true);
    mdi_->setObjectName("MdiArea");
    mdi_->setBackground(QColor(128, 128, 128));
    setCentralWidget(mdi_);
    // The window draws through OpenGL from the start, as it must once a CAD window is in it: else
    // the window system's window is made again when the first one opens, and shows black until the
    // program paints again.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        (new QOpenGLWidget(mdi_))->hide();
    BuildMenus();
    BuildToolBar();
    BuildStatusBar();
    AddHandlers();
    ShowMenusFor(false);
    connect(mdi_, &QMdiArea::subWindowActivated, this, [this] { ActiveFrameChanged(); });
    documents_.SetCertificationHook([this](CVarnoluxDoc& doc) {
        if (&doc == ActiveDocument())
            ShowCertification(true);
    });
    // A closing document takes its frames with it; their views leave it before it goes.
    documents_.SetClosingHook([this](CVarnoluxDoc& doc) {
        // Closed with its vehicle in its scan, as the operator agreed: the vehicle is named.
        doc.NameVehicleInScanAtClose();
        // The line ends with the document that runs it.
        if (doc.EndLineAtClose())
            SetPaneText(0, kLineEndedText);
        for (ChildFrame* frame : Frames())
            if (&frame->Document() == &doc) {
                frame->DropViews();
                if (QMdiSubWindow* sub = SubWindowOf(frame)) {
                    sub->removeEventFilter(this);
                    sub->hide();
                    sub->deleteLater();
                }
            }
        QMetaObject::invokeMethod(
            this, [this] { ActiveFrameChanged(); }, Qt::QueuedConnection);
    });
    base::FitOnScreen(*this, QSize(1024, 768));
}

MainFrame::~MainFrame() {
    documents_.SetClosingHook({});
    documents_.SetCertificationHook({});
    disconnect(mdi_, nullptr, this, nullptr);
    // Frames first: their views leave documents that the manager still holds.
    for (ChildFrame* frame : Frames())
        frame->DropViews();
    delete mdi_;
    mdi_ = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Bars

void MainFrame::BuildMenus() {
    using namespace base::cmd;
    base::CommandLayer& layer = base::CommandLayer::Instance();
    const std::vector<int> recent = {kFileMruFirst,     kFileMruFirst + 1, kFileMruFirst + 2,
                                     kFileMruFirst + 3, kFileMruFirst + 4, kFileMruLast};
    std::vector<int> file = {kFileNew, kFileOpen, 0, kFilePrintSetup, 0};
    file.insert(file.end(), recent.begin(), recent.end());
    file.insert(file.end(), {0, kAppExit});
    frameMenus_ = {layer.BuildMenu("&File", file, this),
                   layer.BuildMenu("&View", {kViewToolbar, kViewStatusBar}, this),
                   layer.BuildMenu("&Help", {kHelpFinder, 0, kAppAbout}, this)};

    std::vector<int> docFile = {kFileNew, kFileOpen, kFileClose, kFileSave, kFileSaveAs, 0};
    docFile.insert(docFile.end(), recent.begin(), recent.end());
    docFile.insert(docFile.end(), {0, kAppExit});
    documentMenus_ = {layer.BuildMenu("&File", docFile, this),
                      layer.BuildMenu("&View", {kViewToolbar, kViewStatusBar}, this),
                      layer.BuildMenu("&Tools",
                                      {kSetupAndTest, 0, kReadIgsDataFile, kReadPcDataFile, 0, kReadDatFile,
                                       0, kReadBmpFile, kWriteBmpFile, 0, kNewEmptyBodyStyle,
                                       kDeleteCurrentStyle, 0, kReportTool, kDatabaseTools},
                                      this),
                      layer.BuildMenu("&Window", {kWindowCascade, kWindowTile, kWindowArrange}, this),
                      layer.BuildMenu("&Help", {kHelpFinder, 0, kAppAbout}, this)};
    windowMenu_ = documentMenus_[3];
    connect(windowMenu_, &QMenu::aboutToShow, this, [this] { ListWindows(); });
}

void MainFrame::ListWindows() {
    for (QAction* action : windowListActions_) {
        windowMenu_->removeAction(action);
        action->deleteLater();
    }
    windowListActions_.clear();
    const QList<QMdiSubWindow*> subs = mdi_->subWindowList();
    if (subs.isEmpty())
        return;
    windowListActions_.push_back(windowMenu_->addSeparator());
    int n = 0;
    for (QMdiSubWindow* sub : subs) {
        ++n;
        QString title = sub->windowTitle();
        title.replace('&', "&&");
        QAction* action = windowMenu_->addAction(n < 10 ? QStringLiteral("&%1 %2").arg(n).arg(title) : title);
        action->setCheckable(true);
        action->setChecked(sub == mdi_->activeSubWindow());
        connect(action, &QAction::triggered, this, [this, window = QPointer<QMdiSubWindow>(sub)] {
            if (window) {
                if (window->isMinimized())
                    window->showNormal();
                mdi_->setActiveSubWindow(window);
            }
        });
        windowListActions_.push_back(action);
    }
}

void MainFrame::ShowMenusFor(bool documentActive) {
    if (documentActive == documentMenusShown_)
        return;
    documentMenusShown_ = documentActive;
    menuBar()->clear();
    for (QMenu* menu : documentActive ? documentMenus_ : frameMenus_)
        menuBar()->addMenu(menu);
}

QStringList MainFrame::MenuTitles() const {
    QStringList titles;
    for (QAction* action : menuBar()->actions())
        titles << action->text();
    return titles;
}

void MainFrame::BuildToolBar() {
    using namespace base::cmd;
    toolBar_ = addToolBar("Standard");
    toolBar_->setObjectName("ToolBar");
    toolBar_->setMovable(true);
    toolBar_->setIconSize(QSize(16, 16));
    const int buttons[] = {kFileNew,
                           kFileOpen,
                           kFileSave,
                           0,
                           kFilePrint,
                           0,
                           kViewFull,
                           kZoomIn,
                           kZoomOut,
                           0,
                           kOpenCadWindow,
                           kOpenBitmapWindow,
                           kOpenMaskView,
                           kOpenLogView,
                           0,
                           kToggleCadData,
                           kSelectDefectsMode,
                           kMeasureMode,
                           kRegionOfInterestMode,
                           kCalibrationCertification,
                           0,
                           kConnectAutoProcess,
                           kGetImageAfterNextScan};
    for (int id : buttons) {
        if (id == 0)
            toolBar_->addSeparator();
        else
            toolBar_->addAction(base::CommandLayer::Instance().Action(id));
    }
}

void MainFrame::BuildStatusBar() {
    pane0_ = new QLabel(kIdleText, this);
    pane0_->setObjectName("Pane0");
    pane0_->setMinimumWidth(200);
    statusBar()->addWidget(pane0_, 1);
    waiting_ = new WaitingVehiclesPane([this] { return !close_->DocumentsBusy(); },
                                       [this](const CString& line) { LogToDocument(line); }, statusBar());
    statusBar()->addPermanentWidget(waiting_);
    statusBar()->addPermanentWidget(new LogNoticePane(statusBar()));
    indicators_ = new StatusIndicators(statusBar());
    statusBar()->addPermanentWidget(indicators_);
}

void MainFrame::SetPaneText(int pane, const QString& text) {
    if (pane != 0) {
        statusBar()->showMessage(text);
        return;
    }
    pane0_->setText(text);
    pane0_->repaint();
}

QString MainFrame::PaneText(int pane) const {
    return pane == 0 ? pane0_->text() : statusBar()->currentMessage();
}

void MainFrame::ShowCertification(bool changed) {
    const QString shown = pane0_->text();
    if (!changed && shown != kCertifiedText && shown != kNotCertifiedText)
        return;
    const CVarnoluxDoc* doc = ActiveDocument();
    SetPaneText(0, !doc ? kIdleText : doc->IsCertified() == 1 ? kCertifiedText : kNotCertifiedText);
}

// ---------------------------------------------------------------------------------------------
// Commands of the frame

void MainFrame::AddHandlers() {
    using namespace base::cmd;
    OnCommand(
        kViewToolbar, [this] { toolBar_->setVisible(!toolBar_->isVisible()); },
        [this](base::CommandUpdate& u) { u.SetCheck(toolBar_->isVisible()); });
    OnCommand(
        kViewStatusBar, [this] { statusBar()->setVisible(!statusBar()->isVisible()); },
        [this](base::CommandUpdate& u) { u.SetCheck(statusBar()->isVisible()); });
    OnCommand(
        kWindowCascade, [this] { Cascade(); },
        [this](base::CommandUpdate& u) { u.Enable(!mdi_->subWindowList().isEmpty()); });
    OnCommand(
        kWindowTile, [this] { mdi_->tileSubWindows(); },
        [this](base::CommandUpdate& u) { u.Enable(!mdi_->subWindowList().isEmpty()); });
    OnCommand(
        kWindowArrange,
        [this] {
            // Minimised frames line up along the bottom of the MDI area.
            int x = 0;
            for (QMdiSubWindow* sub : mdi_->subWindowList()) {
                if (!sub->isMinimized())
                    continue;
                sub->move(x, mdi_->viewport()->height() - sub->height());
                x += sub->width();
            }
        },
        [this](base::CommandUpdate& u) { u.Enable(!mdi_->subWindowList().isEmpty()); });
    for (int id = kFileMruFirst; id <= kFileMruLast; ++id) {
        const int index = id - kFileMruFirst;
        OnCommand(
            id, [this, index] { OpenRecentFile(index); },
            [this, index](base::CommandUpdate& u) {
                const auto& paths = documents_.RecentFiles().Paths();
                if (index < static_cast<int>(paths.size())) {
                    QString path = Q(paths[static_cast<size_t>(index)]);
                    path.replace('&', "&&");
                    u.SetText(QStringLiteral("&%1 %2").arg(index + 1).arg(path));
                    u.Enable(true);
                } else {
                    u.SetText("Recent File");
                    u.Enable(false);
                    u.SetVisible(index == 0);
                }
            });
    }
}

void MainFrame::OpenRecentFile(int index) {
    const auto& paths = documents_.RecentFiles().Paths();
    if (index >= static_cast<int>(paths.size()))
        return;
    const CString path = paths[static_cast<size_t>(index)];
    const bool wasOpen = [&] {
        for (CVarnoluxDoc* doc : documents_.Documents())
            if (documents_.PathOf(*doc) == path)
                return true;
        return false;
    }();
    CVarnoluxDoc* doc = OpenDocumentFile(path);
    if (!doc) {
        documents_.RecentFiles().Remove(path);
        return;
    }
    if (wasOpen && Frames().empty())
        OpenFrame(*doc, DocumentViewKind::Cad);
}

void MainFrame::CommandFailurePrompt() {
    AfxMessageBox(kCommandFailedText, MB_OK);
}

// ---------------------------------------------------------------------------------------------
// Frames

ChildFrame* MainFrame::OpenFrame(CVarnoluxDoc& doc, DocumentViewKind kind) {
    auto* frame = new ChildFrame(doc, kind);
    if (!frame->Ok()) {
        delete frame;
        return nullptr;
    }
    QMdiSubWindow* sub = mdi_->addSubWindow(frame);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowIcon(QIcon(":/icons/document.svg"));
    sub->installEventFilter(this);
    sub->resize(mdi_->viewport()->size() * 3 / 4);
    sub->show();
    KeepInside(sub);
    mdi_->setActiveSubWindow(sub);
    if (base::DocumentViewBase* view = frame->ActiveView())
        view->Widget()->setFocus();
    UpdateTitle();
    return frame;
}

void MainFrame::KeepInside(QMdiSubWindow* sub) const {
    const QRect area(QPoint(0, 0), mdi_->viewport()->size());
    if (area.isEmpty() || sub->isMaximized() || sub->isMinimized())
        return;
    QRect placed = sub->geometry();
    placed.setSize(placed.size().boundedTo(area.size()));
    placed.moveLeft(std::clamp(placed.left(), 0, area.width() - placed.width()));
    placed.moveTop(std::clamp(placed.top(), 0, area.height() - placed.height()));
    if (placed != sub->geometry())
        sub->setGeometry(placed);
}

void MainFrame::Cascade() {
    const QSize area = mdi_->viewport()->size();
    const QSize size = area * 3 / 4;
    const int step = std::max(16, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this));
    QMdiSubWindow* active = mdi_->activeSubWindow();
    int i = 0;
    for (QMdiSubWindow* sub : mdi_->subWindowList()) {
        if (sub->isHidden() || sub->isMinimized())
            continue;
        if (sub->isMaximized())
            sub->showNormal();
        QPoint at(i * step, i * step);
        if (at.x() + size.width() > area.width() || at.y() + size.height() > area.height()) {
            i = 0;
            at = QPoint(0, 0);
        }
        sub->setGeometry(QRect(at, size));
        sub->raise();
        ++i;
    }
    if (active)
        mdi_->setActiveSubWindow(active);
}

CVarnoluxDoc* MainFrame::OpenDocumentFile(const CString& path) {
    // The progress window is painted as the load advances, and the program's windows repaint at its
    // steps (drawing only). It stays up through the CAD window's first paint.
    auto* services = dynamic_cast<base::QtUiServices*>(&afx::Ui());
    if (services)
        services->BeginDrawingAtProgress();
    else
        afx::Ui().BeginProgress();
    const afx::ScopeExit endProgress([services] {
        if (services)
            services->EndDrawingAtProgress();
        afx::Ui().EndProgress();
    });
    const size_t before = documents_.Documents().size();
    CVarnoluxDoc* doc = documents_.OpenDocumentFile(path);
    const bool opened = doc && documents_.Documents().size() > before;
    // The body's texture, which the CAD window's first paint would make, is made while the windows
    // still draw at the progress steps.
    if (opened)
        doc->RefreshTextureBitmap();
    if (services)
        services->EndDrawingAtProgress();
    if (opened)
        if (ChildFrame* frame = OpenFrame(*doc, DocumentViewKind::Cad))
            if (base::DocumentViewBase* view = frame->ActiveView())
                view->Widget()->repaint();
    return doc;
}

bool MainFrame::OpenViewOnActiveDoc(DocumentViewKind kind) {
    CVarnoluxDoc* doc = ActiveDocument();
    if (!doc) {
        CommandFailurePrompt();
        return false;
    }
    return OpenFrame(*doc, kind) != nullptr;
}

std::vector<ChildFrame*> MainFrame::Frames() const {
    std::vector<ChildFrame*> out;
    for (QMdiSubWindow* sub : mdi_->subWindowList())
        if (auto* frame = qobject_cast<ChildFrame*>(sub->widget()); frame && !frame->Detached())
            out.push_back(frame);
    return out;
}

QMdiSubWindow* MainFrame::SubWindowOf(const ChildFrame* frame) const {
    for (QMdiSubWindow* sub : mdi_->subWindowList())
        if (sub->widget() == frame)
            return sub;
    return nullptr;
}

ChildFrame* MainFrame::ActiveChildFrame() const {
    QMdiSubWindow* sub = mdi_->activeSubWindow();
    if (!sub)
        sub = mdi_->currentSubWindow();
    auto* frame = sub ? qobject_cast<ChildFrame*>(sub->widget()) : nullptr;
    return frame && !frame->Detached() ? frame : nullptr;
}

CVarnoluxDoc* MainFrame::ActiveDocument() const {
    ChildFrame* frame = ActiveChildFrame();
    return frame ? &frame->Document() : nullptr;
}

base::DocumentViewBase* MainFrame::ActiveView() const {
    ChildFrame* frame = ActiveChildFrame();
    return frame ? frame->ActiveView() : nullptr;
}

QString MainFrame::FrameTitle(const ChildFrame& frame) const {
    const QString title = Q(documents_.TitleOf(frame.Document()));
    std::vector<ChildFrame*> same;
    for (ChildFrame* f : Frames())
        if (&f->Document() == &frame.Document())
            same.push_back(f);
    if (same.size() < 2)
        return title;
    for (size_t i = 0; i < same.size(); ++i)
        if (same[i] == &frame)
            return QStringLiteral("%1:%2").arg(title).arg(i + 1);
    return title;
}

void MainFrame::UpdateTitle() {
    for (ChildFrame* frame : Frames())
        if (QMdiSubWindow* sub = SubWindowOf(frame))
            sub->setWindowTitle(FrameTitle(*frame));
    CVarnoluxDoc* doc = ActiveDocument();
    setWindowTitle(doc ? QStringLiteral("%1 - %2").arg(kProgramTitle, Q(documents_.TitleOf(*doc)))
                       : QString(kProgramTitle));
}

void MainFrame::ActiveFrameChanged() {
    ShowMenusFor(ActiveChildFrame() != nullptr);
    UpdateTitle();
    ShowCertification(false);
    base::CommandLayer::Instance().UpdateAll();
}

bool MainFrame::eventFilter(QObject* watched, QEvent* event) {
    auto* sub = qobject_cast<QMdiSubWindow*>(watched);
    if (sub && event->type() == QEvent::Close) {
        auto* frame = qobject_cast<ChildFrame*>(sub->widget());
        if (!frame || frame->Detached())
            return false;
        CVarnoluxDoc& doc = frame->Document();
        int frames = 0;
        for (ChildFrame* f : Frames())
            if (&f->Document() == &doc)
                ++frames;
        if (frames > 1) {
            frame->DropViews();
            QMetaObject::invokeMethod(
                this, [this] { UpdateTitle(); }, Qt::QueuedConnection);
            return false;
        }
        // The document's last frame: the document closes with it, or neither does.
        if (!CloseDocument(doc)) {
            event->ignore();
            return true;
        }
        QMetaObject::invokeMethod(
            this, [this] { ActiveFrameChanged(); }, Qt::QueuedConnection);
        return false;
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Closing, dropping, posted messages

void MainFrame::closeEvent(QCloseEvent* event) {
    if (close_->CloseMainWindow())
        event->accept();
    else
        event->ignore();
}

bool MainFrame::CloseDocument(CVarnoluxDoc& doc) {
    return close_->CloseDocument(doc);
}

void MainFrame::LogToDocument(const CString& line) {
    CVarnoluxDoc* doc = ActiveDocument();
    const auto open = documents_.Documents();
    if (!doc && !open.empty())
        doc = open.front();
    if (doc)
        doc->AddToLog(line, 1);
}

void MainFrame::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedDocuments(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainFrame::dropEvent(QDropEvent* event) {
    const QStringList files = DroppedDocuments(event->mimeData());
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    activateWindow();
    for (const QString& file : files) {
        const size_t before = documents_.Documents().size();
        CVarnoluxDoc* doc = OpenDocumentFile(file.toLocal8Bit().constData());
        if (!doc)
            continue;
        if (documents_.Documents().size() == before)
            for (ChildFrame* frame : Frames())
                if (&frame->Document() == doc) {
                    mdi_->setActiveSubWindow(SubWindowOf(frame));
                    break;
                }
    }
}

bool MainFrame::event(QEvent* event) {
    if (event->type() == base::PostedMessageEvent::EventType()) {
        const auto* posted = static_cast<base::PostedMessageEvent*>(event);
        HandlePostedMessage(posted->Message(), posted->LParam());
        return true;
    }
    return QMainWindow::event(event);
}

void MainFrame::HandlePostedMessage(unsigned message, std::intptr_t user) {
    if (message != WM_QVT_SCAN_START && message != WM_QVT_SCAN_COMPLETE &&
        message != WM_QVT_CONNECTION_LOST && message != WM_QVT_RECONNECT)
        return;
    // The message names the connecting document by its serial number; that document may be gone.
    CVarnoluxDoc* target = nullptr;
    for (CVarnoluxDoc* doc : documents_.Documents())
        if (static_cast<std::intptr_t>(doc->Serial()) == user)
            target = doc;
    if (!target) {
        if (message == WM_QVT_SCAN_START || message == WM_QVT_SCAN_COMPLETE)
            std::fprintf(stderr, "varnolux: %s message dropped: the document that connected is not open\n",
                         message == WM_QVT_SCAN_START ? "scan start" : "scan complete");
        return;
    }
    if (message == WM_QVT_SCAN_START)
        target->OnScanStart();
    else if (message == WM_QVT_SCAN_COMPLETE)
        target->OnScanComplete();
    else if (message == WM_QVT_CONNECTION_LOST)
        target->OnQvtConnectionLost();
    else
        target->OnQvtReconnect();
}

} // namespace ui::app
