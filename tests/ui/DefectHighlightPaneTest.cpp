// The status bar's "Highlighting defect" text of the CAD view, on the running program: it goes when the
// defects it names go, as when Database Tools closes, and leaves a text shown since in place.
#include "ui/app/MainFrame.h"
#include "ui/base/CommandIds.h"
#include "ui/base/CommandLayer.h"
#include "ui/cad/CadView.h"
#include "ui/tools/CDialogDBTools.h"

#include "ProcessedVehicle.h"
#include "RunningProgram.h"
#include "UiTestSupport.h"

#include "afx/UiServices.h"
#include "document/VarnoluxDoc.h"
#include "document/WaitingVehicles.h"
#include "kortabase/new_database.h"
#include "qvtlink/QvtLink.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <cstdlib>

using namespace ui::base;

namespace {

// A processed vehicle of three defects placed on the body.
void SetProcessedVehicle(CVarnoluxDoc& doc, int cid) {
    ui_test::SetProcessedVehicle(doc, cid, {3, 3, 3});
}

ui::tools::CDialogDBTools* ShownDatabaseTools() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<ui::tools::CDialogDBTools*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

} // namespace

class DefectHighlightPaneTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ui_test::RunningProgram> program;

private slots:
    void init() {
        program = std::make_unique<ui_test::RunningProgram>();
        QVERIFY(program->StartWithDatabaseComponent());
        document::ForgetWaitingVehicles();
    }
    void cleanup() {
        program.reset();
        document::ForgetWaitingVehicles();
    }

    // The operator looks a stored vehicle up in Database Tools, steps to its second defect in the CAD
    // view, and closes the dialog, which clears the defects.
    void closingDatabaseToolsTakesTheHighlightOffThePane() {
        const QString database = program->Home().Path() + "/DefectiveVehicles.sqlite";
        kortabase::CreateDatabaseFile(database.toStdString());
        {
            CVarnoluxDoc stored;
            SetProcessedVehicle(stored, 1001);
            QCOMPARE(stored.StoreDefectsInDatabase(), 1);
        }
        CVarnoluxDoc* doc = program->App().FileNew();
        QVERIFY(doc);
        auto* view = program->Frame().findChild<ui::cad::CadView*>();
        QVERIFY(view);
        QVERIFY(QTest::qWaitForWindowExposed(view));
        auto* pane = program->Frame().findChild<QLabel*>("Pane0");
        QVERIFY(pane);

        struct Case {
            const char* what;
            QString shownSince; // written on the pane after the highlight; empty for nothing
            QString afterClose;
        };
        const Case cases[] = {
            {"nothing shown since", "", " "},
            {"another text shown since", "Connecting to QVT...", "Connecting to QVT..."},
        };
        for (const Case& c : cases) {
            ui_test::ChooseFromMenu(program->Frame(), "&Tools",
                                    CommandLayer::Instance().Action(cmd::kDatabaseTools));
            QTRY_VERIFY(ShownDatabaseTools());
            ui::tools::CDialogDBTools* dialog = ShownDatabaseTools();
            auto* cid = dialog->findChild<QLineEdit*>("cid");
            QVERIFY(cid);
            QTest::mouseClick(cid, Qt::LeftButton);
            QTest::keyClick(cid, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(cid, "1001");
            QTest::keyClick(cid, Qt::Key_Return);
            QTRY_COMPARE(doc->CurrentDefects.defects.GetSize(), 3);

            QTest::mouseClick(view, Qt::LeftButton, {}, view->rect().center());
            QTest::keyClick(view, Qt::Key_Right);
            QTest::keyClick(view, Qt::Key_Right);
            QCOMPARE(pane->text(), QString("Highlighting defect 2"));
            if (!c.shownSince.isEmpty())
                afx::Ui().SetPaneText(0, c.shownSince.toLocal8Bit().constData());

            QTest::keyClick(dialog, Qt::Key_Escape);
            QTRY_VERIFY(!ShownDatabaseTools());
            QCOMPARE(doc->CurrentDefects.defects.GetSize(), 0);
            QVERIFY2(pane->text() == c.afterClose,
                     qPrintable(QString("%1: \"%2\"").arg(c.what, pane->text())));
        }
        QCOMPARE(program->Boxes().Texts(), QStringList());
    }
};

QTEST_MAIN(DefectHighlightPaneTest)
#include "DefectHighlightPaneTest.moc"
