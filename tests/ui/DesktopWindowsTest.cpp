// The operator program on a small, scaled screen (1280 x 1024 at 150 %): the main window's size, where
// view windows open and cascade, the Window menu, the menus' shortcuts, the open dialog's folder and
// the titles after Save As. Geometry and titles are read back from the windows.
#include "ui/app/Application.h"
#include "ui/app/ChildFrame.h"
#include "ui/app/MainFrame.h"
#include "ui/app/RecordView.h"
#include "ui/base/CommandIds.h"
#include "ui/base/CommandLayer.h"

#include "RunningProgram.h"
#include "UiTestSupport.h"
#include "support/DialogAnswer.h"

#include "document/DocumentFile.h"
#include "kortabase/new_database.h"
#include "ui/tools/CDialogDBTools.h"

#include "afx/ProfileSettings.h"
#include "document/VarnoluxDoc.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSqlQueryModel>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace ui::base;
using namespace ui::app;

namespace {

// Puts path into the dialog's file name field (as a paste would: the completer stays closed) and
// presses Enter.
void TypeFileName(QFileDialog* dialog, const QString& path) {
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    QVERIFY(name);
    name->setFocus();
    name->setText(path);
    QTest::keyClick(name, Qt::Key_Return);
}

QStringList Titles(QMdiArea* mdi) {
    QStringList out;
    for (QMdiSubWindow* sub : mdi->subWindowList())
        out << sub->windowTitle();
    return out;
}

} // namespace

class DesktopWindowsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ui_test::RunningProgram> program;

    MainFrame& Frame() { return program->Frame(); }
    // Without a window manager nobody gives the frame back the focus a dialog took.
    void Activate() {
        Frame().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&Frame()));
    }
    QRect MdiRect() { return QRect(QPoint(0, 0), Frame().MdiArea()->viewport()->size()); }

    // Opens a menu of the menu bar with a click on its title, as the operator would.
    QMenu* OpenMenu(const QString& title) {
        QMenuBar* bar = Frame().menuBar();
        for (QAction* action : bar->actions())
            if (action->text() == title)
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(action).center());
        QMenu* menu = nullptr;
        QElapsedTimer waited;
        waited.start();
        while (!(menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) && waited.elapsed() < 2000)
            QTest::qWait(20);
        if (menu && menu->title() != title)
            qWarning("menu %s opened instead of %s", qPrintable(menu->title()), qPrintable(title));
        return menu;
    }

    void OpenViews(std::initializer_list<int> commands) {
        for (int id : commands)
            QVERIFY(CommandLayer::Instance().Execute(id));
    }

private slots:
    void init() {
        program = std::make_unique<ui_test::RunningProgram>();
        QVERIFY(program->Start());
        Activate();
    }
    void cleanup() { program.reset(); }

    // The whole main window, its status bar included, lies on the screen it opened on.
    void mainWindowFitsItsScreen() {
        QVERIFY(QGuiApplication::primaryScreen()->devicePixelRatio() > 1.0);
        const QRect available = Frame().screen()->availableGeometry();
        QTRY_VERIFY2(available.contains(Frame().frameGeometry()),
                     qPrintable(QStringLiteral("frame %1,%2 %3x%4 on a screen of %5x%6")
                                    .arg(Frame().frameGeometry().x())
                                    .arg(Frame().frameGeometry().y())
                                    .arg(Frame().frameGeometry().width())
                                    .arg(Frame().frameGeometry().height())
                                    .arg(available.width())
                                    .arg(available.height())));
        QVERIFY(Frame().statusBar()->isVisible());
    }

    // New windows open inside the MDI area; Cascade leaves each at a usable size, still inside.
    void viewWindowsStayInsideAndCascadeUsable() {
        QVERIFY(program->App().FileNew());
        OpenViews({cmd::kOpenBitmapWindow, cmd::kOpenMaskView, cmd::kOpenLogView});
        QVERIFY(program->App().FileNew());
        QVERIFY(program->App().FileNew());
        QMdiArea* mdi = Frame().MdiArea();
        QCOMPARE(mdi->subWindowList().size(), 6);
        for (QMdiSubWindow* sub : mdi->subWindowList())
            QVERIFY2(MdiRect().contains(sub->geometry()), qPrintable(sub->windowTitle()));

        QMenu* window = OpenMenu("&Window");
        QVERIFY(window);
        QTest::keyClick(window, Qt::Key_C);
        const QSize least = MdiRect().size() / 2;
        for (QMdiSubWindow* sub : mdi->subWindowList()) {
            QVERIFY2(sub->width() >= least.width() && sub->height() >= least.height(),
                     qPrintable(QStringLiteral("%1 is %2x%3")
                                    .arg(sub->windowTitle())
                                    .arg(sub->width())
                                    .arg(sub->height())));
            QVERIFY2(MdiRect().contains(sub->geometry()), qPrintable(sub->windowTitle()));
            auto* frame = qobject_cast<ChildFrame*>(sub->widget());
            QVERIFY(frame && frame->ActiveView());
            QVERIFY(frame->ActiveView()->Widget()->width() >= least.width() - 20);
        }
    }

    // The Window menu lists the open windows, the active one ticked; choosing one activates it.
    void windowMenuListsTheWindows() {
        QVERIFY(program->App().FileNew());
        OpenViews({cmd::kOpenBitmapWindow, cmd::kOpenLogView});
        QMdiArea* mdi = Frame().MdiArea();
        QMenu* window = OpenMenu("&Window");
        QVERIFY(window);
        QStringList listed;
        QAction* ticked = nullptr;
        for (QAction* action : window->actions())
            if (action->text().startsWith('&') && action->text().size() > 1 && action->text()[1].isDigit()) {
                listed << action->text();
                if (action->isChecked())
                    ticked = action;
            }
        QCOMPARE(listed, QStringList({"&1 Repair1:1", "&2 Repair1:2", "&3 Repair1:3"}));
        QVERIFY(ticked && ticked->text() == "&3 Repair1:3");
        QTest::keyClick(window, Qt::Key_1);
        QTRY_COMPARE(mdi->activeSubWindow(), mdi->subWindowList().first());
    }

    // Ctrl+O opens the open dialog in the start-up folder, then in the folder last used.
    void ctrlOOpensInTheFolderLastUsed() {
        QVERIFY(QDir(program->Home().Path()).mkpath("line 4"));
        const QString file = program->Home().Path() + "/line 4/front.psr";
        {
            CVarnoluxDoc doc;
            document::WriteDocumentFile(doc, file.toLocal8Bit().constData());
        }
        for (const QString& expected : {program->Home().Path(), program->Home().Path() + "/line 4"}) {
            QString shownFolder;
            test_support::DialogAnswer<QFileDialog> answer([&](QFileDialog* dialog) {
                shownFolder = dialog->directory().absolutePath();
                if (expected == program->Home().Path())
                    TypeFileName(dialog, file);
                else
                    dialog->reject();
            });
            Activate();
            QTest::keyClick(&Frame(), Qt::Key_O, Qt::ControlModifier);
            QTRY_VERIFY(answer.Done());
            QCOMPARE(shownFolder, expected);
        }
        QCOMPARE(Frame().windowTitle(), QString("Varnolux - front.psr"));
        // A folder setting from an earlier build named the file itself: its folder is offered.
        program->Home().Settings().WriteProfileString(afx::kProfileSection, "OpenFileDirectory",
                                                      file.toLocal8Bit().constData());
        QString shownFolder;
        test_support::DialogAnswer<QFileDialog> answer([&](QFileDialog* dialog) {
            shownFolder = dialog->directory().absolutePath();
            dialog->reject();
        });
        Activate();
        QTest::keyClick(&Frame(), Qt::Key_O, Qt::ControlModifier);
        QTRY_VERIFY(answer.Done());
        QCOMPARE(shownFolder, program->Home().Path() + "/line 4");
    }

    // Ctrl+S on a new document asks for a name; every window of it takes the new title at once.
    void saveRenamesEveryTitleAtOnce() {
        CVarnoluxDoc* doc = program->App().FileNew();
        QVERIFY(doc);
        doc->SetModifiedFlag(TRUE); // as after the operator's first change
        OpenViews({cmd::kOpenBitmapWindow});
        QMdiArea* mdi = Frame().MdiArea();
        QCOMPARE(Titles(mdi), QStringList({"Repair1:1", "Repair1:2"}));
        const QString file = program->Home().Path() + "/rear.psr";
        test_support::DialogAnswer<QFileDialog> answer(
            [&](QFileDialog* dialog) { TypeFileName(dialog, file); });
        Activate();
        QTest::keyClick(Frame().ActiveView()->Widget(), Qt::Key_S, Qt::ControlModifier);
        QVERIFY(answer.Done());
        QVERIFY(QFileInfo::exists(file));
        QCOMPARE(Titles(mdi), QStringList({"rear.psr:1", "rear.psr:2"}));
        QCOMPARE(Frame().windowTitle(), QString("Varnolux - rear.psr"));
        // File > Save As under another name.
        const QString other = program->Home().Path() + "/rear-2.psr";
        test_support::DialogAnswer<QFileDialog> again(
            [&](QFileDialog* dialog) { TypeFileName(dialog, other); });
        Activate();
        QMenu* fileMenu = OpenMenu("&File");
        QVERIFY(fileMenu);
        for (QAction* action : fileMenu->actions())
            if (action->text() == "Save &As...")
                QTest::mouseClick(fileMenu, Qt::LeftButton, {}, fileMenu->actionGeometry(action).center());
        QTRY_VERIFY(again.Done());
        QTRY_VERIFY(QFileInfo::exists(other));
        QCOMPARE(Titles(mdi), QStringList({"rear-2.psr:1", "rear-2.psr:2"}));
        QCOMPARE(Frame().windowTitle(), QString("Varnolux - rear-2.psr"));
    }

    // Where the start-up folder holds no table viewer, "Vehicles Table" opens the program's own
    // record view of the vehicles table.
    void vehiclesTableWithoutAViewerOpensTheRecordView() {
        const QString database = program->Home().Path() + "/vehicles.sqlite";
        kortabase::CreateDatabaseFile(database.toStdString());
        program->Home().Settings().WriteProfileString(afx::kProfileSection, "VEHICLE_DATABASE",
                                                      database.toLocal8Bit().constData());
        QVERIFY(program->App().FileNew());
        QVERIFY(CommandLayer::Instance().Execute(cmd::kDatabaseTools));
        ui::tools::CDialogDBTools* tools = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<ui::tools::CDialogDBTools*>(w); d && d->isVisible())
                tools = d;
        QVERIFY(tools);
        auto* button = tools->findChild<QPushButton*>("vehiclesTable");
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        RecordView* records = nullptr;
        QTRY_VERIFY((records = tools->findChild<RecordView*>()) != nullptr && records->isVisible());
        QCOMPARE(records->windowTitle(), QString("vehicles:Vehicles"));
        // Wholly on the screen.
        const QRect available = records->screen()->availableGeometry();
        QVERIFY2(available.contains(records->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(records->frameGeometry().x())
                                .arg(records->frameGeometry().y())
                                .arg(records->frameGeometry().width())
                                .arg(records->frameGeometry().height())));
        QCOMPARE(records->Model()->columnCount(), RecordView::kColumnCount);
        // Each column's name is shown whole.
        QHeaderView* header = records->findChild<QTableView*>()->horizontalHeader();
        for (int c = 0; c < RecordView::kColumnCount; ++c)
            QVERIFY2(header->sectionSize(c) >= header->sectionSizeHint(c),
                     qPrintable(records->Model()->headerData(c, Qt::Horizontal).toString()));
        QVERIFY(program->Boxes().Texts().isEmpty());
    }
};

QTEST_MAIN(DesktopWindowsTest)
#include "DesktopWindowsTest.moc"
