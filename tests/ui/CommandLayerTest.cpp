// The command layer: routing order, update states, menus and pop-up menus, document commands.
#include "ui/base/CommandLayer.h"
#include "ui/base/CommandIds.h"
#include "ui/base/CommandTable.h"
#include "ui/base/DocumentCommands.h"

#include "UiTestSupport.h"
#include "document/VarnoluxDoc.h"

#include <QAction>
#include <QMenu>
#include <QTest>

using namespace ui::base;

class CommandLayerTest : public QObject {
    Q_OBJECT

    static constexpr int kBoth = 40001;
    static constexpr int kFrameOnly = 40002;
    static constexpr int kNobody = 40003;
    static constexpr int kChecked = 40004;

    CommandTarget view, frame, app;
    QStringList ran;

private slots:
    void initTestCase() {
        RegisterCommands({{kBoth, "Both", "Handled by the view and the frame", "Both tip", {}},
                          {kFrameOnly, "&Frame Only", "Handled by the frame", {}, {}}});
        view.OnCommand(kBoth, [this] { ran << "view"; });
        frame.OnCommand(kBoth, [this] { ran << "frame"; });
        frame.OnCommand(kFrameOnly, [this] { ran << "frame only"; });
        app.OnCommand(
            kChecked, [this] { ran << "app"; },
            [](CommandUpdate& u) {
                u.Enable(true);
                u.SetCheck(true);
            });
        CommandLayer::Instance().SetRoute([this] {
            return std::vector<CommandTarget*>{&view, nullptr, &frame, &app};
        });
    }
    void init() { ran.clear(); }

    void routeTakesTheFirstLinkWithAHandler() {
        CommandLayer& layer = CommandLayer::Instance();
        QVERIFY(layer.Execute(kBoth));
        QVERIFY(layer.Execute(kFrameOnly));
        QVERIFY(!layer.Execute(kNobody));
        QCOMPARE(ran, QStringList({"view", "frame only"}));
    }

    void actionsCarryTheTableAndTheRoutesState() {
        CommandLayer& layer = CommandLayer::Instance();
        QAction* both = layer.Action(kBoth);
        QCOMPARE(both->text(), QString("Both"));
        QCOMPARE(both->statusTip(), QString("Handled by the view and the frame"));
        QCOMPARE(both->toolTip(), QString("Both tip"));
        layer.Update({kBoth, kNobody, kChecked});
        QVERIFY(both->isEnabled());
        QVERIFY(!layer.Action(kNobody)->isEnabled()); // no handler anywhere: disabled
        QVERIFY(layer.Action(kChecked)->isChecked());
        both->trigger();
        QCOMPARE(ran, QStringList({"view"}));
    }

    void menuUpdatesWhenItOpens() {
        CommandLayer& layer = CommandLayer::Instance();
        layer.SetIdleInterval(0);
        bool enabled = false;
        frame.OnCommand(
            kNobody, [] {}, [&enabled](CommandUpdate& u) { u.Enable(enabled); });
        QMenu* menu = layer.BuildMenu("&Test", {kFrameOnly, 0, kNobody}, nullptr);
        QCOMPARE(menu->actions().size(), 3);
        QVERIFY(menu->actions()[1]->isSeparator());
        layer.Update({kNobody});
        QVERIFY(!layer.Action(kNobody)->isEnabled());
        enabled = true;
        menu->popup(QPoint(10, 10));
        QVERIFY(layer.Action(kNobody)->isEnabled());
        menu->close();
        delete menu;
        frame.RemoveCommand(kNobody);
        layer.SetIdleInterval(250);
    }

    void idleTimerUpdatesWithoutAMenu() {
        CommandLayer& layer = CommandLayer::Instance();
        bool enabled = false;
        frame.OnCommand(
            kNobody, [] {}, [&enabled](CommandUpdate& u) { u.Enable(enabled); });
        layer.Update({kNobody});
        QVERIFY(!layer.Action(kNobody)->isEnabled());
        enabled = true;
        QTRY_VERIFY_WITH_TIMEOUT(layer.Action(kNobody)->isEnabled(), 2000);
        frame.RemoveCommand(kNobody);
    }

    void popupRunsTheChosenCommandThroughTheRoute() {
        QWidget owner;
        owner.show();
        QTimer::singleShot(100, [] {
            QWidget* popup = QApplication::activePopupWidget();
            QVERIFY(popup);
            QTest::keyClick(popup, Qt::Key_Down);
            QTest::keyClick(popup, Qt::Key_Return);
        });
        const int chosen = CommandLayer::Instance().Popup({kBoth, 0, kFrameOnly}, QPoint(20, 20), &owner);
        QCOMPARE(chosen, kBoth);
        QCOMPARE(ran, QStringList({"view"}));
    }

    void documentCommandsRunOnTheBoundDocument() {
        ui_test::TestHome home;
        CVarnoluxDoc doc;
        AddDocumentCommand(
            cmd::kCalibrationCertification, [this](CVarnoluxDoc& d) { ran << QString::number(d.Certified); },
            [](CVarnoluxDoc& d, CommandUpdate& u) { u.Enable(d.Certified == 0); });
        DocumentCommandTarget link;
        CommandLayer::Instance().SetRoute([&] { return std::vector<CommandTarget*>{&link, &frame}; });
        QVERIFY(!CommandLayer::Instance().Query(cmd::kCalibrationCertification).Enabled()); // no document
        link.Bind(&doc);
        QVERIFY(CommandLayer::Instance().Query(cmd::kCalibrationCertification).Enabled());
        doc.Certified = 1;
        QVERIFY(!CommandLayer::Instance().Query(cmd::kCalibrationCertification).Enabled());
        QVERIFY(CommandLayer::Instance().Execute(cmd::kCalibrationCertification));
        QCOMPARE(ran, QStringList({"1"}));
        CommandLayer::Instance().SetRoute({});
    }
};

QTEST_MAIN(CommandLayerTest)
#include "CommandLayerTest.moc"
