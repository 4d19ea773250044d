#include "ui/app/Application.h"

#include "AboutDialog.h"
#include "CloseSequence.h"
#include "QtDocumentDialogs.h"
#include "ScriptedRun.h"
#include "StandardViews.h"
#include "ui/app/ChildFrame.h"
#include "ui/app/MainFrame.h"
#include "ui/app/PageImages.h"
#include "ui/app/RecordView.h"
#include "ui/app/Registration.h"
#include "ui/app/SplashWindow.h"
#include "ui/base/CommandIds.h"
#include "ui/base/CommandLayer.h"
#include "ui/base/DocumentViewBase.h"
#include "ui/base/QtUiServices.h"
#include "ui/base/ScreenPlacement.h"
#include "ui/base/SharedPrinter.h"
#include "ui/bitmap/view/BitmapView.h"
#include "ui/tools/TableViewers.h"

#include "afx/ProfileSettings.h"
#include "afx/ScopeExit.h"
#include "afx/StartupFolder.h"
#include "afx/UiServices.h"
#include "com/registry.h"
#include "document/DocumentManager.h"
#include "document/ProgramSettings.h"
#include "document/ServedVehicle.h"
#include "document/VarnoluxDoc.h"
#include "document/WaitingVehicles.h"
#include "imaging/Dib.h"

#include <QApplication>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrinter>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace ui::app {

namespace {

constexpr const char* kOpenFolderEntry = "OpenFileDirectory";
constexpr const char* kOpenNameEntry = "OpenFileName";
constexpr int kOpenNameLimit = 499; // the open dialog's 500-character name buffer

CString FromQ(const QString& text) {
    return CString(text.toLocal8Bit().constData());
}

// Without an outside table viewer: the record view of the table in a window of its own, owned by
// the dialog that asked for it.
bool OpenRecordWindow(CVarnoluxDoc& doc, tools::Table table, QWidget* owner) {
    auto* view = new RecordView(doc, owner,
                                table == tools::Table::Vehicles ? RecordView::Table::Vehicles
                                                                : RecordView::Table::Defects);
    if (view->Title().isEmpty()) {
        delete view;
        return false;
    }
    view->setWindowFlag(Qt::Window);
    view->setAttribute(Qt::WA_DeleteOnClose);
    base::FitOnScreen(*view, QSize(900, 400), owner);
    view->show();
    return true;
}

} // namespace

bool ComponentFrameworkReady(QString& why) {
    const std::filesystem::path path = com::RegistryPath();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return true; // nothing registered yet: components report that when they are created
    if (!std::filesystem::is_regular_file(path, ec)) {
        why =
            QStringLiteral("The class registry %1 is not a file.").arg(QString::fromStdString(path.string()));
        return false;
    }
    std::ifstream in(path);
    if (!in) {
        why = QStringLiteral("The class registry %1 cannot be read.")
                  .arg(QString::fromStdString(path.string()));
        return false;
    }
    return true;
}

Application::Application() : services_(std::make_shared<base::QtUiServices>()) {
    afx::SetUi(services_);
}

Application::~Application() {
    scriptedRun_.reset();
    qApp->removeEventFilter(this);
    base::CommandLayer::Instance().SetRoute({});
    document::SetDocumentDialogs(nullptr);
    tools::SetRecordViewOpener({});
    services_->SetMainFrame(nullptr, {});
    frame_.reset();
    documents_.reset();
    afx::SetUi(nullptr);
}

std::optional<int> Application::Start(const QStringList& arguments) {
    options_ = ParseCommandLine(arguments);
    // A scripted run that ends by itself has nobody to answer a box.
    services_->SetUnattended(!options_.processFile.isEmpty() && options_.scans > 0);

    // The start-up folder.
    const afx::StartupFolderChoice folder = afx::FindStartupFolder(afx::Profile());
    afx::SetStartupFolder(folder.folder);
    if (folder.settingUnusable) {
        CString text;
        text.Format("Unable to find startup path in registery\nWill use %s instead.",
                    folder.folder.GetString());
        AfxMessageBox(text, MB_OK | MB_ICONERROR);
    }

    if (options_.embedding) {
        // No component client is served here: end rather than run on without a window.
        std::fprintf(stderr, "varnolux: started for embedding or automation, which this program does not "
                             "serve; ending.\n");
        return 1;
    }
    if (options_.registration != StartOptions::Registration::None) {
        QStringList errors;
        const RegistrationPaths paths = DefaultRegistrationPaths();
        const bool ok = options_.registration == StartOptions::Registration::Register
                            ? RegisterProgram(paths, errors)
                            : UnregisterProgram(paths, errors);
        for (const QString& error : errors)
            std::fprintf(stderr, "varnolux: %s\n", error.toLocal8Bit().constData());
        return ok ? 0 : 1;
    }
    SplashWindow::SetEnabled(options_.showSplash);

    QString why;
    if (!ComponentFrameworkReady(why)) {
        services_->MessageBox(FromQ("There was an error initializing COM.\n" + why),
                              "Varnolux COM initialization", MB_OK | MB_ICONERROR);
        return 1;
    }

    for (const QString& failure : InstallPageImages(QString::fromLocal8Bit(afx::StartupFolder().GetString())))
        std::fprintf(stderr, "varnolux: a page image could not be written: %s\n",
                     failure.toLocal8Bit().constData());

    documents_ = std::make_unique<document::DocumentManager>();
    bitmap::view::RegisterBitmapView();
    RegisterStandardViews();
    frame_ = std::make_unique<MainFrame>(*documents_);
    services_->SetMainFrame(
        frame_.get(),
        [this](int pane, const QString& text) {
            if (frame_)
                frame_->SetPaneText(pane, text);
        },
        [this](int pane) { return frame_ ? frame_->PaneText(pane) : QString(); });
    dialogs_ = std::make_shared<QtDocumentDialogs>(*frame_);
    document::SetDocumentDialogs(dialogs_);
    tools::SetRecordViewOpener(OpenRecordWindow);
    AddHandlers();
    AddDocumentCommands();
    base::CommandLayer::Instance().SetRoute([this] { return Route(); });
    qApp->installEventFilter(this);

    frame_->Close().SetEndingWithoutQuestion(services_->Unattended());
    frame_->show();
    SplashWindow::ShowIfEnabled(frame_.get());

    // The entry is written back so that an installer finds it.
    const int fastZoom = document::kFastZoomModeSetting.Value();
    document::kFastZoomModeSetting.Write(fastZoom);
    imaging::CDib::SetFastZoomMode(fastZoom != 0);

    if (options_.quitAfterMilliseconds >= 0)
        QTimer::singleShot(options_.quitAfterMilliseconds, frame_.get(), [this] { frame_->close(); });
    if (!options_.processFile.isEmpty()) {
        scriptedRun_ = std::make_unique<ScriptedRun>(*this, options_);
        if (!scriptedRun_->Start())
            return 1;
    }
    return std::nullopt;
}

void Application::Terminate() {
    if (frame_)
        // A scripted run whose document was closed leaves the end to the rest.
        frame_->Close().Signal([this] { return scriptedRun_ && scriptedRun_->Terminate(); });
}

void Application::NameVehiclesStillHeld() {
    // A vehicle still held (the main window gone some other way) is named, never dropped in silence.
    std::vector<document::ServedVehicle> inScan;
    if (documents_)
        for (CVarnoluxDoc* doc : documents_->Documents())
            inScan.push_back(doc->GiveUpVehicleInScan());
    // With the main window gone, what is said of them goes to standard error.
    document::NameVehiclesLostAtTheEnd(
        std::move(inScan), [](const CString& line) { std::fprintf(stderr, "%s\n", line.GetString()); });
}

int Application::ExitStatus() const {
    if (scriptedRun_ && scriptedRun_->ExitStatus() != 0)
        return scriptedRun_->ExitStatus();
    return document::VehiclesNamedNotStored() > namedNotStoredBefore_ ? 1 : 0;
}

std::vector<base::CommandTarget*> Application::Route() {
    base::DocumentViewBase* view = frame_ ? frame_->ActiveView() : nullptr;
    ChildFrame* child = frame_ ? frame_->ActiveChildFrame() : nullptr;
    documentTarget_.Bind(child ? &child->Document() : nullptr);
    return {view, &documentTarget_, child, frame_.get(), this};
}

bool Application::eventFilter(QObject* watched, QEvent* event) {
    // Mouse input (a button or the wheel) and key input in a view count as the operator's activity on
    // its document. Every event of every object passes here, also those of objects half destroyed (a
    // browser view's parts as it goes): only input is looked at, and the object is found among the
    // views by address, not cast.
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::Wheel || type == QEvent::KeyPress)
        if (base::DocumentViewBase* view = base::DocumentViewBase::Of(watched))
            view->Document().OnUserActivity();
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// The application's commands

CVarnoluxDoc* Application::FileNew() {
    CVarnoluxDoc* doc = documents_->FileNew();
    if (doc && !frame_->OpenFrame(*doc, DocumentViewKind::Cad))
        documents_->CloseDocument(*doc);
    return doc;
}

CVarnoluxDoc* Application::OpenFile(const CString& path) {
    const size_t before = documents_->Documents().size();
    CVarnoluxDoc* doc = frame_->OpenDocumentFile(path);
    if (!doc)
        return nullptr;
    if (documents_->Documents().size() == before) {
        for (ChildFrame* frame : frame_->Frames())
            if (&frame->Document() == doc) {
                for (QMdiSubWindow* sub : frame_->MdiArea()->subWindowList())
                    if (sub->widget() == frame)
                        frame_->MdiArea()->setActiveSubWindow(sub);
                break;
            }
    }
    return doc;
}

CVarnoluxDoc* Application::FileOpen() {
    afx::ProfileSettings& profile = afx::Profile();
    afx::FileChoice choice;
    choice.title = "Open Varnolux file";
    choice.filter = "Varnolux File (*.psr)";
    choice.defaultExtension = ".psr";
    choice.initialFolder =
        profile.GetProfileString(afx::kProfileSection, kOpenFolderEntry, afx::StartupFolder());
    // Earlier builds kept the chosen file's own path here: its folder is meant.
    const QFileInfo stored(QString::fromLocal8Bit(choice.initialFolder.GetString()));
    if (stored.isFile())
        choice.initialFolder = FromQ(stored.absolutePath());
    choice.initialName = profile.GetProfileString(afx::kProfileSection, kOpenNameEntry, "");
    if (choice.initialName.GetLength() > kOpenNameLimit)
        choice.initialName = choice.initialName.Left(kOpenNameLimit);
    const std::optional<CString> path = afx::Ui().ChooseOpenFile(choice);
    if (!path)
        return nullptr;
    const QFileInfo chosen(QString::fromLocal8Bit(path->GetString(), path->GetLength()));
    profile.WriteProfileString(afx::kProfileSection, kOpenFolderEntry, FromQ(chosen.absolutePath()));
    profile.WriteProfileString(afx::kProfileSection, kOpenNameEntry, FromQ(chosen.fileName()));
    return OpenFile(*path);
}

void Application::AddHandlers() {
    using namespace base::cmd;
    OnCommand(kFileNew, [this] { FileNew(); });
    OnCommand(kFileOpen, [this] { FileOpen(); });
    OnCommand(kFilePrintSetup, [this] { base::RunPrintSetup(frame_.get()); });
    OnCommand(kAppAbout, [this] {
        AboutDialog about(frame_.get());
        about.exec();
    });
    OnCommand(kAppExit, [this] { frame_->close(); });
}

void Application::AddDocumentCommands() {
    using namespace base::cmd;
    document::DocumentManager& docs = *documents_;
    base::AddDocumentCommand(kFileClose, [this](CVarnoluxDoc& doc) { frame_->CloseDocument(doc); });
    // A save may name the document anew: every window showing it takes the new title at once.
    base::AddDocumentCommand(
        kFileSave,
        [this, &docs](CVarnoluxDoc& doc) {
            docs.FileSave(doc);
            frame_->UpdateTitle();
        },
        [](CVarnoluxDoc& doc, base::CommandUpdate& u) { u.Enable(document::DocumentManager::CanSave(doc)); });
    base::AddDocumentCommand(kFileSaveAs, [this, &docs](CVarnoluxDoc& doc) {
        docs.FileSaveAs(doc);
        frame_->UpdateTitle();
    });

    const auto enableIf = [](bool (CVarnoluxDoc::*update)() const) {
        return [update](CVarnoluxDoc& doc, base::CommandUpdate& u) { u.Enable((doc.*update)()); };
    };
    base::AddDocumentCommand(kOpenCadWindow, &CVarnoluxDoc::OnOpenCadWindow,
                             enableIf(&CVarnoluxDoc::OnUpdateOpenCadWindow));
    base::AddDocumentCommand(kOpenBitmapWindow, &CVarnoluxDoc::OnOpenBitmapWindow,
                             enableIf(&CVarnoluxDoc::OnUpdateOpenBitmapWindow));
    base::AddDocumentCommand(kNewBitmapWindow, &CVarnoluxDoc::OnNewBitmapWindow);
    base::AddDocumentCommand(kOpenMaskView, &CVarnoluxDoc::OnOpenMaskView,
                             enableIf(&CVarnoluxDoc::OnUpdateOpenMaskView));
    base::AddDocumentCommand(kOpenLogView, &CVarnoluxDoc::OnOpenLogView,
                             enableIf(&CVarnoluxDoc::OnUpdateOpenLogView));
    base::AddDocumentCommand(kNewVrmlView, &CVarnoluxDoc::OnNewVrmlView);
    base::AddDocumentCommand(kCalibrationCertification, &CVarnoluxDoc::OnCalibrationCertification,
                             enableIf(&CVarnoluxDoc::OnUpdateCalibrationCertification));
    base::AddDocumentCommand(
        kConnectAutoProcess, &CVarnoluxDoc::OnConnectAutoProcess,
        [](CVarnoluxDoc& doc, base::CommandUpdate& u) { u.SetCheck(doc.OnUpdateConnectAutoProcess()); });
    base::AddDocumentCommand(kGetImageAfterNextScan, &CVarnoluxDoc::OnGetImageAfterNextScan,
                             [](CVarnoluxDoc& doc, base::CommandUpdate& u) {
                                 const document::CommandState state = doc.OnUpdateGetImageAfterNextScan();
                                 u.Enable(state.enabled);
                                 u.SetCheck(state.checked);
                             });
    base::AddDocumentCommand(kSetupAndTest, &CVarnoluxDoc::OnSetupAndTest);
    // The read's progress window is drawn, and the closed file dialog's place with it, before the read.
    base::AddDocumentCommand(kReadIgsDataFile, [](CVarnoluxDoc& doc) {
        auto* services = dynamic_cast<base::QtUiServices*>(&afx::Ui());
        if (services)
            services->SetProgressPaintedFirst(true);
        const afx::ScopeExit painted([services] {
            if (services)
                services->SetProgressPaintedFirst(false);
        });
        doc.OnReadIgsDataFile();
    });
    base::AddDocumentCommand(kReadPcDataFile, &CVarnoluxDoc::OnReadPcDataFile);
    base::AddDocumentCommand(kReadDatFile, &CVarnoluxDoc::OnReadDatFile);
    base::AddDocumentCommand(kNewEmptyBodyStyle, &CVarnoluxDoc::OnNewEmptyBodyStyle);
    base::AddDocumentCommand(kDeleteCurrentStyle, &CVarnoluxDoc::OnDeleteCurrentStyle);
    base::AddDocumentCommand(kReportTool, &CVarnoluxDoc::OnReportTool);
    base::AddDocumentCommand(kDatabaseTools, &CVarnoluxDoc::OnDatabaseTools);
}

} // namespace ui::app
