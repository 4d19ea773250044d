// The main frame: menus and toolbar by active window and view, command states by document state,
// the close guard, recent files, dropping a .psr and the splash.
#include "ui/app/MainFrame.h"
#include "ui/app/Application.h"
#include "ui/app/ChildFrame.h"
#include "ui/app/Registration.h"
#include "ui/app/SplashWindow.h"
#include "ui/base/CommandIds.h"
#include "ui/base/CommandLayer.h"
#include "ui/base/DocumentViewBase.h"
#include "ui/base/ViewFactory.h"

#include "RunningProgram.h"
#include "UiTestSupport.h"
#include "support/DialogAnswer.h"
#include "ui/bitmap/dialogs/BitmapDialogs.h"
#include "ui/bitmap/dialogs/FiducialToolDialog.h"
#include "ui/bitmap/view/BitmapView.h"
#include "ui/cad/CadView.h"
#include "ui/mask/view/MaskViewCommands.h"
#include "ui/tools/DialogCalCert.h"

#include "afx/ProfileSettings.h"
#include "document/CertificationPassword.h"

#include "document/DocumentManager.h"
#include "document/LineConnection.h"
#include "document/VarnoluxDoc.h"
#include "document/WaitingVehicles.h"
#include "kortabase/new_database.h"
#include "qvtlink/QvtLink.h"
#include "qvtsim/QvtSimulator.h"
#include "support/LoopbackQvt.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSet>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <sodium.h>

using namespace ui::base;
using namespace ui::app;

namespace {

// A bitmap window for the test: handles Zoom In, as the bitmap view does.
class ZoomingView : public QLineEdit, public DocumentViewBase {
public:
    ZoomingView(CVarnoluxDoc& doc, QWidget* parent) : QLineEdit(parent), DocumentViewBase(doc) {
        OnCommand(cmd::kZoomIn, [this] { ++zooms; });
    }
    DocumentViewKind Kind() const override { return DocumentViewKind::Bitmap; }
    QWidget* Widget() override { return this; }
    int zooms = 0;
};

// What the toolbar shows for a command: the button's action state.
struct Shown {
    bool enabled;
    bool checked;
};

Shown StateOf(int id) {
    CommandLayer::Instance().Update({id});
    QAction* action = CommandLayer::Instance().Action(id);
    return {action->isEnabled(), action->isChecked()};
}

} // namespace

class MainFrameTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ui_test::RunningProgram> program;

    MainFrame& Frame() { return program->Frame(); }

private slots:
    void init() {
        program = std::make_unique<ui_test::RunningProgram>();
        QVERIFY(program->Start());
    }
    void cleanup() {
        TestLoopRunning = 0;
        program.reset();
    }

    // A vehicle waiting in the spool beside a database that cannot be opened: the status bar says so
    // until the database is there and the timer has stored it.
    void waitingVehiclesShowInTheStatusBarUntilStored() {
        QStringList errors;
        QVERIFY(RegisterProgram(DefaultRegistrationPaths(), errors));
        CVarnoluxDoc* doc = program->App().FileNew();
        QVERIFY(doc);
        const std::string database =
            (program->Home().Path() + "/line/DefectiveVehicles.sqlite").toStdString();
        afx::Profile().WriteProfileString(afx::kProfileSection, "VEHICLE_DATABASE", database.c_str());
        document::SpooledVehicle vehicle;
        vehicle.sequence = 1;
        vehicle.cid = 4711;
        vehicle.style = 1;
        vehicle.repairable = 1;
        vehicle.defects.push_back({4, 6.0, 1, 1, 2, 3, 0, 0, 1, 99999, 99999, 99999});
        std::string error;
        QVERIFY(document::VehicleSpool(document::SpoolFolderOf(database)).Write(vehicle, error));

        auto* pane = Frame().findChild<QLabel*>("WaitingVehicles");
        QVERIFY(pane);
        QTRY_VERIFY_WITH_TIMEOUT(pane->isVisible(), 15000);
        QCOMPARE(pane->text(), QString("1 vehicle waits to be stored in the database"));

        kortabase::CreateDatabaseFile(database);
        QTRY_VERIFY_WITH_TIMEOUT(!pane->isVisible(), 15000);
        QCOMPARE(document::WaitingVehicleCount(), 0);
        QVERIFY(QFileInfo(QString::fromStdString(document::SpoolFolderOf(database))).isDir());
        QVERIFY(QDir(QString::fromStdString(document::SpoolFolderOf(database)))
                    .entryList(QDir::Files | QDir::NoDotAndDotDot)
                    .isEmpty());
    }

    void menusFollowTheActiveWindow() {
        QCOMPARE(Frame().MenuTitles(), QStringList({"&File", "&View", "&Help"}));
        QCOMPARE(Frame().windowTitle(), QString("Varnolux"));
        QVERIFY(program->App().FileNew());
        QCOMPARE(Frame().MenuTitles(), QStringList({"&File", "&View", "&Tools", "&Window", "&Help"}));
        QCOMPARE(Frame().windowTitle(), QString("Varnolux - Repair1"));
        QCOMPARE(Frame().ActiveView()->Kind(), DocumentViewKind::Cad);

        // The toolbar shows the route's state: the document's window commands follow its views.
        QVERIFY(!StateOf(cmd::kOpenCadWindow).enabled); // it has a CAD window
        QVERIFY(StateOf(cmd::kOpenLogView).enabled);
        QVERIFY(CommandLayer::Instance().Execute(cmd::kOpenLogView));
        QCOMPARE(Frame().Frames().size(), size_t(2));
        QCOMPARE(Frame().ActiveView()->Kind(), DocumentViewKind::Log);
        QVERIFY(!StateOf(cmd::kOpenLogView).enabled);

        // Closing the document's frames leaves the frame's own menus.
        QVERIFY(Frame().CloseDocument(*Frame().ActiveDocument()));
        QTRY_COMPARE(Frame().MenuTitles(), QStringList({"&File", "&View", "&Help"}));
        QTRY_VERIFY(Frame().MdiArea()->subWindowList().isEmpty());
    }

    void viewCommandsGoToTheActiveView() {
        RegisterViewFactory(DocumentViewKind::Bitmap,
                            [](CVarnoluxDoc& doc, QWidget* parent) { return new ZoomingView(doc, parent); });
        CVarnoluxDoc* doc = program->App().FileNew();
        QVERIFY(StateOf(cmd::kZoomIn).enabled); // the CAD window zooms too
        QVERIFY(CommandLayer::Instance().Execute(cmd::kOpenBitmapWindow));
        auto* view = dynamic_cast<ZoomingView*>(Frame().ActiveView());
        QVERIFY(view);
        QVERIFY(StateOf(cmd::kZoomIn).enabled);
        QVERIFY(!StateOf(cmd::kOpenBitmapWindow).enabled);
        // A click on the toolbar button reaches the active view.
        QWidget* button = Frame().ToolBar()->widgetForAction(CommandLayer::Instance().Action(cmd::kZoomIn));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(view->zooms, 1);
        // The CAD window active: the same button zooms the CAD view instead.
        for (QMdiSubWindow* sub : Frame().MdiArea()->subWindowList())
            if (static_cast<ChildFrame*>(sub->widget())->Kind() == DocumentViewKind::Cad)
                Frame().MdiArea()->setActiveSubWindow(sub);
        auto* cad = dynamic_cast<ui::cad::CadView*>(Frame().ActiveView());
        QVERIFY(cad);
        const float zoom = cad->Scene().State().zoom;
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(view->zooms, 1);
        QCOMPARE(cad->Scene().State().zoom, zoom * 1.1f);
        QCOMPARE(&Frame().ActiveView()->Document(), doc);
        RegisterViewFactory(DocumentViewKind::Bitmap, {});
    }

    void commandStatesByDocumentState_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("id");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("checked");
        struct Row {
            const char* state;
            int id;
            bool enabled, checked;
        };
        const Row rows[] = {
            {"none", cmd::kFileNew, true, false},
            {"none", cmd::kFileOpen, true, false},
            {"none", cmd::kFileSave, false, false},
            {"none", cmd::kFileClose, false, false},
            {"none", cmd::kOpenLogView, false, false},
            {"none", cmd::kCalibrationCertification, false, false},
            {"none", cmd::kConnectAutoProcess, false, false},
            {"none", cmd::kWindowCascade, false, false},
            {"none", cmd::kHelpFinder, false, false},
            {"none", cmd::kViewToolbar, true, true},
            {"document", cmd::kFileSave, false, false},
            {"document", cmd::kFileClose, true, false},
            {"document", cmd::kOpenLogView, true, false},
            {"document", cmd::kOpenCadWindow, false, false},
            {"document", cmd::kCalibrationCertification, true, false},
            {"document", cmd::kConnectAutoProcess, true, false},
            {"document", cmd::kSetupAndTest, true, false},
            {"document", cmd::kWindowCascade, true, false},
            {"document", cmd::kReportTool, true, false},
            {"document", cmd::kDatabaseTools, true, false},
            {"document", cmd::kReadBmpFile, false, false},
            {"document", cmd::kHelpFinder, false, false},
            {"certified", cmd::kCalibrationCertification, false, false},
            {"certified", cmd::kConnectAutoProcess, true, false},
            {"certified", cmd::kFileSave, true, false},
            {"connected", cmd::kConnectAutoProcess, true, true},
            {"connected", cmd::kCalibrationCertification, false, false},
        };
        for (const Row& r : rows)
            QTest::addRow("%s %d", r.state, r.id) << QString(r.state) << r.id << r.enabled << r.checked;
    }
    void commandStatesByDocumentState() {
        QFETCH(QString, state);
        QFETCH(int, id);
        QFETCH(bool, enabled);
        QFETCH(bool, checked);
        qvtsim::Simulator sim;
        if (state != "none") {
            CVarnoluxDoc* doc = program->App().FileNew();
            if (state == "certified" || state == "connected") {
                doc->SetCertified();
            }
            if (state == "connected") {
                QVERIFY(test_support::UseLoopbackQvt(program->Home().Settings(), sim.Port()));
                QVERIFY(CommandLayer::Instance().Execute(cmd::kConnectAutoProcess));
                QVERIFY(QVTIsConnected());
            }
        }
        const Shown shown = StateOf(id);
        QCOMPARE(shown.enabled, enabled);
        QCOMPARE(shown.checked, checked);
        QVTClose();
        if (CVarnoluxDoc* doc = Frame().ActiveDocument())
            doc->SetModifiedFlag(FALSE);
    }

    void toolsMenuOpensTheOperatorDialogs() {
        CVarnoluxDoc* doc = program->App().FileNew();
        QMenu* tools = nullptr;
        for (QAction* action : Frame().menuBar()->actions())
            if (action->text() == "&Tools")
                tools = action->menu();
        QVERIFY(tools);
        // Chooses a command of the Tools menu with the mouse, as the operator does.
        const auto choose = [tools](int id) {
            tools->popup(QPoint(0, 0));
            QVERIFY(QTest::qWaitForWindowExposed(tools));
            QAction* action = CommandLayer::Instance().Action(id);
            QVERIFY(tools->actions().contains(action));
            QVERIFY(action->isEnabled());
            QTest::mouseClick(tools, Qt::LeftButton, {}, tools->actionGeometry(action).center());
        };

        // Modal dialogs: shown over the main window, closed with Esc.
        const std::pair<int, QString> modal[] = {{cmd::kReportTool, "Report Tool"},
                                                 {cmd::kReadDatFile, "Read DAT File"}};
        for (const auto& [id, expected] : modal) {
            QString title;
            QWidget* parent = nullptr;
            // Answered once it is up, however long the menu takes on a busy machine.
            test_support::DialogAnswer<QDialog> answer([&](QDialog* dialog) {
                title = dialog->windowTitle();
                parent = dialog->parentWidget();
                QTest::keyClick(dialog, Qt::Key_Escape);
            });
            choose(id);
            QVERIFY(answer.Done());
            QCOMPARE(title, expected);
            QCOMPARE(parent, &Frame());
            QVERIFY(!QApplication::activeModalWidget());
        }

        // Modeless dialogs: one at a time over the main window; closing one frees the document's flag.
        const std::tuple<int, QString, int CVarnoluxDoc::*, QString> modeless[] = {
            {cmd::kDatabaseTools, "DATABASE TOOLS", &CVarnoluxDoc::DatabaseToolOpen,
             "The database tool is already up."},
            {cmd::kSetupAndTest, "Setup And Test", &CVarnoluxDoc::SetupDialogOpen,
             "The setup and test dialog is already up."},
        };
        for (const auto& [id, title, open, again] : modeless) {
            choose(id);
            QDialog* shown = nullptr;
            for (QDialog* dialog : Frame().findChildren<QDialog*>())
                if (dialog->isVisible() && dialog->windowTitle() == title)
                    shown = dialog;
            QVERIFY2(shown, qPrintable(title));
            QVERIFY(!shown->isModal());
            QCOMPARE(doc->*open, 1);
            program->Boxes().Clear();
            choose(id);
            QCOMPARE(program->Boxes().Texts(), QStringList({again}));
            QTRY_VERIFY(shown->isVisible());
            QTest::keyClick(shown, Qt::Key_Escape);
            QVERIFY(!shown->isVisible());
            QCOMPARE(doc->*open, 0);
        }
    }

    void splitShowsFourPanesAndDraggingADividerAwayRemovesThem() {
        CVarnoluxDoc* doc = program->App().FileNew();
        ChildFrame* frame = Frame().ActiveChildFrame();
        QVERIFY(frame);
        Frame().MdiArea()->activeSubWindow()->resize(600, 500);
        QCOMPARE(frame->PaneCount(), 1);
        QVERIFY(StateOf(cmd::kSplit).enabled);
        QVERIFY(CommandLayer::Instance().Execute(cmd::kSplit));
        QCOMPARE(frame->PaneCount(), 4);
        QVERIFY(!StateOf(cmd::kSplit).enabled);
        // Four CAD views of the document, one in each quarter of the frame.
        const QList<ui::cad::CadView*> panes = frame->findChildren<ui::cad::CadView*>();
        QCOMPARE(panes.size(), 4);
        QSet<QPair<bool, bool>> quarters;
        for (ui::cad::CadView* pane : panes) {
            QCOMPARE(&pane->Document(), doc);
            QVERIFY(QTest::qWaitForWindowExposed(pane));
            const QRect area(pane->mapTo(frame, QPoint(0, 0)), pane->size());
            QVERIFY(std::abs(area.width() - frame->width() / 2) < 20);
            QVERIFY(std::abs(area.height() - frame->height() / 2) < 20);
            quarters.insert(
                {area.center().x() > frame->width() / 2, area.center().y() > frame->height() / 2});
        }
        QCOMPARE(quarters.size(), 4);

        // Drags a splitter's divider by the mouse to the frame's right or bottom edge.
        const auto dragToEdge = [frame](QSplitter* splitter) {
            QSplitterHandle* handle = splitter->handle(1);
            const QPoint from = handle->rect().center();
            const QPoint edge = handle->mapFrom(frame, QPoint(frame->width(), frame->height()));
            const QPoint to = splitter->orientation() == Qt::Horizontal ? QPoint(edge.x(), from.y())
                                                                        : QPoint(from.x(), edge.y());
            QTest::mousePress(handle, Qt::LeftButton, {}, from);
            QTest::mouseMove(handle, to);
            QTest::mouseRelease(handle, Qt::LeftButton, {}, to);
        };
        // The frame's rows, each a row of panes.
        auto* rows = frame->findChild<QSplitter*>();
        QVERIFY(rows && rows->orientation() == Qt::Vertical && rows->count() == 2);
        auto* topRow = qobject_cast<QSplitter*>(rows->widget(0));
        QVERIFY(topRow);
        dragToEdge(topRow);
        QTRY_COMPARE(frame->PaneCount(), 3);
        dragToEdge(rows);
        QTRY_COMPARE(frame->PaneCount(), 1);
        // The pane left fills the frame and takes the frame's commands, also when a collapsed one had the
        // focus.
        panes.back()->setFocus();
        DocumentViewBase* left = frame->ActiveView();
        QVERIFY(left->Widget()->width() > frame->width() - 20);
        QVERIFY(QRect(QPoint(0, 0), frame->size()).contains(left->Widget()->mapTo(frame, QPoint(10, 10))));
    }

    void closeGuardWhileTheTestLoopRuns() {
        program->App().FileNew();
        TestLoopRunning = 1;
        QVERIFY(!Frame().close());
        QTRY_COMPARE(program->Boxes().Texts(), QStringList({"Please stop the looping before exiting."}));
        QCOMPARE(program->Boxes().Titles(), QStringList({"Varnolux"}));
        QVERIFY(Frame().isVisible());
        QCOMPARE(program->App().Documents().Documents().size(), size_t(1));
        TestLoopRunning = 0;
        // Decided after the close event, outside it.
        Frame().close();
        QTRY_VERIFY(!Frame().isVisible());
        QVERIFY(program->App().Documents().Documents().empty());
    }

    // File > Exit asks about every modified document before any closes: Cancel at the second keeps
    // both open and the line connected; No at both closes them and the program.
    void exitAsksAboutEveryModifiedDocumentFirst() {
        qvtsim::Simulator sim;
        CVarnoluxDoc* line = program->App().FileNew();
        line->SetCertified();
        QVERIFY(test_support::UseLoopbackQvt(program->Home().Settings(), sim.Port()));
        QVERIFY(CommandLayer::Instance().Execute(cmd::kConnectAutoProcess));
        QVERIFY(QVTIsConnected());
        CVarnoluxDoc* other = program->App().FileNew();
        line->SetModifiedFlag();
        other->SetModifiedFlag();
        const auto chooseExit = [this] {
            ui_test::ChooseFromMenu(Frame(), "&File", CommandLayer::Instance().Action(cmd::kAppExit));
        };
        const QStringList questions{"Save changes to Repair1?", "Save changes to Repair2?"};

        program->Boxes().Queue(QMessageBox::No);
        program->Boxes().Queue(QMessageBox::Cancel);
        chooseExit();
        QTRY_COMPARE(program->Boxes().Texts(), questions);
        QCOMPARE(program->App().Documents().Documents(), (std::vector<CVarnoluxDoc*>{line, other}));
        QVERIFY(QVTIsConnected());
        QVERIFY(Frame().isVisible());
        QCOMPARE(Frame().MdiArea()->subWindowList().size(), 2);

        program->Boxes().Clear();
        program->Boxes().Queue(QMessageBox::No);
        program->Boxes().Queue(QMessageBox::No);
        chooseExit();
        QTRY_VERIFY(!Frame().isVisible());
        QCOMPARE(program->Boxes().Texts(), questions);
        QVERIFY(program->App().Documents().Documents().empty());
        QVTClose();
    }

    void recentFilesReopenDocuments() {
        CVarnoluxDoc* doc = program->App().FileNew();
        const QString path = program->Home().Path() + "/first.psr";
        QVERIFY(program->App().Documents().SaveDocument(*doc, path.toLocal8Bit().constData()));
        QVERIFY(Frame().CloseDocument(*doc));
        QTRY_VERIFY(Frame().Frames().empty());

        QAction* first = CommandLayer::Instance().Action(cmd::kFileMruFirst);
        CommandLayer::Instance().Update({cmd::kFileMruFirst, cmd::kFileMruFirst + 1});
        QCOMPARE(first->text(), QString("&1 %1").arg(path));
        QVERIFY(first->isEnabled());
        QVERIFY(!CommandLayer::Instance().Action(cmd::kFileMruFirst + 1)->isVisible());
        first->trigger();
        QCOMPARE(Frame().Frames().size(), size_t(1));
        QCOMPARE(Frame().windowTitle(), QString("Varnolux - first.psr"));

        // A recent file that has gone is taken off the list.
        QVERIFY(Frame().CloseDocument(*Frame().ActiveDocument()));
        QVERIFY(QFile::remove(path));
        first->trigger();
        QCOMPARE(program->Boxes().Texts().size(), 1);
        CommandLayer::Instance().Update({cmd::kFileMruFirst});
        QCOMPARE(first->text(), QString("Recent File"));
        QVERIFY(!first->isEnabled());
    }

    void droppingAPsrOpensIt() {
        CVarnoluxDoc* doc = program->App().FileNew();
        const QString path = program->Home().Path() + "/dropped.psr";
        QVERIFY(program->App().Documents().SaveDocument(*doc, path.toLocal8Bit().constData()));
        QVERIFY(Frame().CloseDocument(*doc));
        QTRY_VERIFY(Frame().Frames().empty());

        QMimeData other;
        other.setUrls({QUrl::fromLocalFile(program->Home().Path() + "/notes.txt")});
        QDragEnterEvent refused(QPoint(50, 50), Qt::CopyAction, &other, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&Frame(), &refused);
        QVERIFY(!refused.isAccepted());

        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&Frame(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&Frame(), &drop);
        QCOMPARE(Frame().Frames().size(), size_t(1));
        QCOMPARE(program->App().Documents().PathOf(*Frame().ActiveDocument()),
                 CString(path.toLocal8Bit().constData()));
        // Dropped again: the open document's window, no second document.
        QApplication::sendEvent(&Frame(), &drop);
        QCOMPARE(program->App().Documents().Documents().size(), size_t(1));
    }

    void splashGoesOnInputAndSwallowsIt() {
        auto* edit = new QLineEdit(&Frame());
        edit->move(5, 80);
        edit->show();
        edit->setFocus();
        SplashWindow::SetEnabled(true);
        SplashWindow* splash = SplashWindow::ShowIfEnabled(&Frame());
        QVERIFY(splash);
        QVERIFY(!SplashWindow::ShowIfEnabled(&Frame())); // one at a time
        QVERIFY(QTest::qWaitForWindowExposed(splash));
        // On the screen the splash lies over the main window: its dark blue, not the MDI area's grey.
        const QRect at = splash->geometry();
        const auto shownColour = [&] {
            return QGuiApplication::primaryScreen()
                ->grabWindow(0, at.x() + 5, at.y() + 5, 1, 1)
                .toImage()
                .pixelColor(0, 0);
        };
        QTRY_VERIFY_WITH_TIMEOUT(shownColour().blue() > shownColour().red() + 40, 500);
        QTest::keyClick(edit, Qt::Key_X);
        QVERIFY(!SplashWindow::Shown());
        QCOMPARE(edit->text(), QString()); // the press that removed it went no further
        QTest::keyClick(edit, Qt::Key_X);
        QCOMPARE(edit->text(), QString("x"));

        // Left alone it goes after 750 ms.
        QElapsedTimer clock;
        clock.start();
        QVERIFY(SplashWindow::ShowIfEnabled(&Frame()));
        QTRY_VERIFY_WITH_TIMEOUT(!SplashWindow::Shown(), 3000);
        QVERIFY(clock.elapsed() >= SplashWindow::kShowMilliseconds - 50);

        // Disabled, or without its picture, none shows.
        QVERIFY(!SplashWindow::ShowIfEnabled(&Frame(), ":/pictures/missing.svg"));
        SplashWindow::SetEnabled(false);
        QVERIFY(!SplashWindow::ShowIfEnabled(&Frame()));
        delete edit;
    }

    // The message pane states the active document's certification as it changes, as the red "CC"
    // button shows it: certified through that button; not while another document is active; withdrawn
    // by the fiducial tool's Vertical and given back by its UNDO; withdrawn by Regenerate.
    void statusPaneFollowsTheActiveDocumentsCertification() {
        const char* password = "line-4 calib";
        const auto hash = document::HashCertificationPassword(password, crypto_pwhash_OPSLIMIT_MIN,
                                                              crypto_pwhash_MEMLIMIT_MIN);
        QVERIFY(hash.has_value());
        afx::Profile().WriteProfileString(afx::kProfileSection, document::kCertificationPasswordEntry, *hash);
        const QString certified = "The calibration is certified.";
        const QString notCertified = "The calibration is not certified.  Use the red \"CC\" button.";
        // The pane's text, and whether the "CC" button offers to certify.
        const auto shown = [this] {
            return std::pair{Frame().PaneText(0), StateOf(cmd::kCalibrationCertification).enabled};
        };

        CVarnoluxDoc* doc = program->App().FileNew();
        QVERIFY(doc);
        QMdiSubWindow* docWindow = Frame().MdiArea()->activeSubWindow();
        {
            test_support::DialogAnswer<ui::tools::DialogCalCert> answer(
                [password](ui::tools::DialogCalCert* d) {
                    QTest::keyClicks(d->PasswordField(), password);
                    QTest::mouseClick(d->CertifyButton(), Qt::LeftButton);
                });
            QTest::mouseClick(Frame().ToolBar()->widgetForAction(
                                  CommandLayer::Instance().Action(cmd::kCalibrationCertification)),
                              Qt::LeftButton);
            QVERIFY(answer.Done());
        }
        QCOMPARE(doc->IsCertified(), 1);
        QCOMPARE(shown(), std::pair(certified, false));

        CVarnoluxDoc* other = program->App().FileNew();
        QVERIFY(other && other != doc);
        QCOMPARE(shown(), std::pair(notCertified, true));
        Frame().MdiArea()->setActiveSubWindow(docWindow);
        QCOMPARE(Frame().ActiveDocument(), doc);
        QCOMPARE(shown(), std::pair(certified, false));

        // A fiducial that offsets the defects, in the tool opened from a bitmap window.
        QVERIFY(CommandLayer::Instance().Execute(cmd::kOpenBitmapWindow));
        auto* view = dynamic_cast<ui::bitmap::view::BitmapView*>(Frame().ActiveView()->Widget());
        QVERIFY(view);
        constexpr int kSide = 30;
        auto* record = new imaging::CFeducialInfo(kSide, kSide, 40, 100, 40 + kSide + 1, 100 + kSide + 1);
        for (int i = 0; i < kSide; ++i)
            for (int j = 0; j < kSide; ++j)
                record->templateImage->At(i, j) = i >= 12 ? 3000 : 200;
        record->activeValidation = 1;
        record->offsetTriggerError = 1;
        record->setPointCurrent = 1;
        record->referenceResult = 11.0;
        record->Process();
        record->SetDisplayLevels();
        doc->SensorBitmaps[0]->CopyRoiToImage8(record->background.get(), 40, 100, 40 + kSide + 1,
                                               100 + kSide + 1);
        doc->FiducialLists[0].Add(record);
        QPointer<ui::bitmap::dialogs::FiducialToolDialog> tool =
            ui::bitmap::dialogs::OpenFiducialTool(*doc, *view, 0);
        QVERIFY(tool);
        QCOMPARE(shown(), std::pair(certified, false));
        QTest::mouseClick(tool->VerticalButton(), Qt::LeftButton, {},
                          QPoint(6, tool->VerticalButton()->height() / 2));
        QCOMPARE(doc->IsCertified(), 0);
        QCOMPARE(shown(), std::pair(notCertified, true));
        QTest::mouseClick(tool->UndoButton(), Qt::LeftButton);
        QCOMPARE(doc->IsCertified(), 1);
        QCOMPARE(shown(), std::pair(certified, false));
        QTest::mouseClick(tool->OkButton(), Qt::LeftButton);
        QTRY_VERIFY(tool.isNull() || !tool->isVisible());

        QVERIFY(CommandLayer::Instance().Execute(cmd::kOpenMaskView));
        QCOMPARE(Frame().ActiveDocument(), doc);
        QCOMPARE(shown(), std::pair(certified, false));
        QVERIFY(CommandLayer::Instance().Execute(ui::mask::view::kRegenerate));
        QCOMPARE(doc->IsCertified(), 0);
        QCOMPARE(shown(), std::pair(notCertified, true));
    }

    void statusPaneAndIndicators() {
        afx::Ui().SetPaneText(0, "Connecting to QVT...");
        QCOMPARE(Frame().PaneText(0), QString("Connecting to QVT..."));
        afx::Ui().SetPaneText(0, "");
        QCOMPARE(Frame().PaneText(0), QString());
        QCOMPARE(AfxMessageBox("Hello", MB_OK), IDOK);
        QCOMPARE(program->Boxes().Titles(), QStringList({"Varnolux"}));
    }
};

QTEST_MAIN(MainFrameTest)
#include "MainFrameTest.moc"
