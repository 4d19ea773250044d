// Scan messages reach the document that connected, whichever window is active; the line ends with that
// document, and a message that names it after it closed is dropped without a prompt. The inspection system is
// qvt-sim on loopback, driven from a thread of its own while the user-interface thread runs the program.
#include "ui/app/Application.h"
#include "ui/app/ChildFrame.h"
#include "ui/app/MainFrame.h"
#include "ui/app/SplashWindow.h"
#include "ui/base/CommandIds.h"
#include "ui/base/CommandLayer.h"
#include "ui/base/PostedMessageEvent.h"

#include "UiTestSupport.h"

#include "document/DocumentManager.h"
#include "document/LineConnection.h"
#include "document/VarnoluxDoc.h"
#include "qvtlink/QvtLink.h"
#include "qvtsim/QvtSimulator.h"
#include "support/LoopbackQvt.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

#include <atomic>
#include <thread>

using namespace ui::base;
using namespace ui::app;

namespace {

bool Logged(const CVarnoluxDoc& doc, const char* text) {
    for (int i = 0; i < doc.LogRing.writeIndex; ++i)
        if (doc.LogRing.lines[static_cast<size_t>(i)].Find(text) >= 0)
            return true;
    return false;
}

int CountLogged(const CVarnoluxDoc& doc, const char* text) {
    int n = 0;
    for (int i = 0; i < doc.LogRing.writeIndex; ++i)
        if (doc.LogRing.lines[static_cast<size_t>(i)].Find(text) >= 0)
            ++n;
    return n;
}

} // namespace

class ScanRoutingTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ui_test::TestHome> home;
    std::unique_ptr<ui_test::MessageBoxAnswers> boxes;
    std::unique_ptr<Application> app;
    std::unique_ptr<qvtsim::Simulator> sim;

    MainFrame& Frame() { return *app->Frame(); }

    void Activate(const CVarnoluxDoc* doc) {
        for (QMdiSubWindow* sub : Frame().MdiArea()->subWindowList())
            if (&static_cast<ChildFrame*>(sub->widget())->Document() == doc)
                Frame().MdiArea()->setActiveSubWindow(sub);
        QCOMPARE(Frame().ActiveDocument(), doc);
    }

private slots:
    void init() {
        home = std::make_unique<ui_test::TestHome>();
        boxes = std::make_unique<ui_test::MessageBoxAnswers>();
        sim = std::make_unique<qvtsim::Simulator>();
        QVERIFY(test_support::UseLoopbackQvt(home->Settings(), sim->Port()));
        app = std::make_unique<Application>();
        QVERIFY(!app->Start({}).has_value());
        if (SplashWindow::Shown())
            SplashWindow::Shown()->Hide();
    }
    void cleanup() {
        QVTClose();
        app.reset();
        sim.reset();
        boxes.reset();
        home.reset();
    }

    void scanGoesToTheConnectingDocumentWhileAnotherWindowIsActive() {
        CVarnoluxDoc* connected = app->FileNew();
        connected->SetCertified();
        QVERIFY(CommandLayer::Instance().Execute(cmd::kConnectAutoProcess));
        QVERIFY(QVTIsConnected());
        CVarnoluxDoc* other = app->FileNew();
        other->SetCertified();
        QCOMPARE(Frame().ActiveDocument(), other);

        // The line runs on its own thread: scan start, then, once the operator has clicked the
        // connecting document's window and back to the other, scan complete.
        std::atomic<bool> clicked{false};
        std::atomic<bool> sent{true};
        std::thread line([&] {
            sent = sent && sim->SendStarting();
            while (!clicked)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            sent = sent && sim->SendStopping();
        });
        QTRY_VERIFY_WITH_TIMEOUT(Logged(*connected, "Scan Start Has Been Detected"), 10000);
        Activate(connected);
        Activate(other);
        clicked = true;
        QTRY_VERIFY_WITH_TIMEOUT(Logged(*connected, "Scanner processing complete."), 10000);
        line.join();
        QVERIFY(sent);
        QVERIFY(!Logged(*other, "Scan Start Has Been Detected"));
        QVERIFY(!Logged(*other, "Scanner processing complete."));
        QCOMPARE(CountLogged(*connected, "Scan Start Has Been Detected"), 1);
        // The connecting document re-armed the line for the next body.
        QCOMPARE(CountLogged(*connected, "Arming QVT."), 2);
        QCOMPARE(CountLogged(*other, "Arming QVT."), 0);
    }

    // The line ends with the document that runs it: the connection is closed (the inspection system is
    // not armed for it any more), the status bar says so, and the document left shows Connect as it is.
    void closingTheDocumentThatRunsTheLineEndsTheLine() {
        CVarnoluxDoc* connected = app->FileNew();
        connected->SetCertified();
        QVERIFY(CommandLayer::Instance().Execute(cmd::kConnectAutoProcess));
        QVERIFY(QVTIsConnected());
        QTRY_VERIFY(sim->Connected());
        CVarnoluxDoc* other = app->FileNew();
        other->SetCertified();
        connected->SetModifiedFlag(FALSE);
        boxes->Clear();
        QVERIFY(Frame().CloseDocument(*connected));
        QVERIFY(!QVTIsConnected());
        QTRY_VERIFY(!sim->Connected());
        QCOMPARE(Frame().PaneText(0),
                 QString("QVT connection is now closed: the document that ran the line was closed."));
        QTRY_COMPARE(Frame().ActiveDocument(), other);
        CommandLayer::Instance().UpdateAll();
        QVERIFY(!CommandLayer::Instance().Action(cmd::kConnectAutoProcess)->isChecked());
        QCOMPARE(boxes->Texts(), QStringList());
        // The other document connects as it would have before.
        QVERIFY(CommandLayer::Instance().Execute(cmd::kConnectAutoProcess));
        QVERIFY(QVTIsConnected());
        CommandLayer::Instance().UpdateAll();
        QVERIFY(CommandLayer::Instance().Action(cmd::kConnectAutoProcess)->isChecked());
    }

    void scanForAClosedDocumentNeverReachesOneMadeAfterIt() {
        CVarnoluxDoc* connected = app->FileNew();
        connected->SetCertified();
        QVERIFY(CommandLayer::Instance().Execute(cmd::kConnectAutoProcess));
        connected->SetModifiedFlag(FALSE);
        QVERIFY(Frame().CloseDocument(*connected));
        QTRY_VERIFY(app->Documents().Documents().empty());
        CVarnoluxDoc* later = app->FileNew();
        later->SetCertified();
        boxes->Clear();
        const int lines = later->LogRing.writeIndex;

        // The allocator may well make the later document where the closed one was; a message naming a
        // document by its address would then reach it.
        QVERIFY(afx::Ui().PostToMainFrame(WM_QVT_SCAN_COMPLETE, 0, reinterpret_cast<std::intptr_t>(later)));
        bool marker = false;
        QObject probe;
        QMetaObject::invokeMethod(
            &probe, [&] { marker = true; }, Qt::QueuedConnection);
        QTRY_VERIFY(marker);
        QTest::qWait(300);
        QCOMPARE(later->LogRing.writeIndex, lines);
        QCOMPARE(boxes->Texts(), QStringList());
    }

    void messagesPostedFromAnyThreadArriveOnTheUserInterfaceThread() {
        CVarnoluxDoc* doc = app->FileNew();
        doc->SetCertified();
        const int before = CountLogged(*doc, "Scanner processing complete.");
        std::atomic<int> posted{0};
        std::thread poster([doc, &posted] {
            posted +=
                afx::Ui().PostToMainFrame(WM_QVT_SCAN_COMPLETE, 0, static_cast<std::intptr_t>(doc->Serial()));
            posted += afx::Ui().PostToMainFrame(WM_QVT_SCAN_COMPLETE, 0, 12345); // no such document
        });
        poster.join();
        QCOMPARE(posted.load(), 2);
        QTRY_COMPARE(CountLogged(*doc, "Scanner processing complete."), before + 1);
        QCOMPARE(boxes->Texts(), QStringList());
    }
};

QTEST_MAIN(ScanRoutingTest)
#include "ScanRoutingTest.moc"
