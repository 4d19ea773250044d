// A wait for the inspection system's reply on the user-interface thread: the window keeps drawing, the
// wait shows what it waits for and can be abandoned, and nothing else runs meanwhile (a scan message
// waits for the end of the wait, a timer does not fire). Against qvt-sim holding its replies back.
#include "ui/base/PeerWaitWindow.h"
#include "ui/base/PostedMessageEvent.h"
#include "ui/base/QtUiServices.h"

#include "afx/ProfileSettings.h"
#include "document/LineConnection.h"
#include "qvtlink/QvtLink.h"
#include "qvtsim/QvtSimulator.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace ui::base;

namespace {

// The main frame as far as the wait concerns it: it counts the messages posted to it and its paints.
class Frame : public QWidget {
public:
    int posted = 0;
    std::atomic<int> paints = 0;

protected:
    bool event(QEvent* e) override {
        if (e->type() == PostedMessageEvent::EventType()) {
            ++posted;
            return true;
        }
        return QWidget::event(e);
    }
    void paintEvent(QPaintEvent*) override { ++paints; }
};

} // namespace

class PeerWaitTest : public QObject {
    Q_OBJECT

    std::shared_ptr<QtUiServices> services;
    std::unique_ptr<Frame> frame;
    std::unique_ptr<qvtsim::Simulator> qvt;

private slots:
    void init() {
        afx::SetProfile(std::make_shared<afx::MemoryProfileSettings>());
        services = std::make_shared<QtUiServices>();
        afx::SetUi(services);
        frame = std::make_unique<Frame>();
        frame->resize(400, 300);
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
        services->SetMainFrame(frame.get(), {});
        qvt = std::make_unique<qvtsim::Simulator>();
        QvtLinkConfig config;
        QvtLinkGetConfig(&config);
        config.port = qvt->Port();
        QCOMPARE(QvtLinkSetConfig(&config), 0);
        QCOMPARE(QVTStartByAddr(qvtsim::Simulator::LoopbackAddress()), 0);
        qvtsim::Faults stall;
        stall.replyDelay = std::chrono::milliseconds(5000);
        qvt->SetFaults(stall);
        InstallQvtWaitHook();
    }
    void cleanup() {
        QvtLinkSetWaitHook(nullptr, nullptr);
        QVTClose();
        qvt.reset();
        services->SetMainFrame(nullptr, {});
        afx::SetUi(nullptr);
        frame.reset();
        services.reset();
    }

    void aStalledReplyIsShownDrawnAndAbandonedWithoutRunningAnythingElse() {
        int ticks = 0;
        QTimer timer;
        timer.setInterval(10);
        connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start();
        // Meanwhile a scan message comes from another thread, the window is asked to redraw, and then
        // the operator looks at the wait and presses Disconnect.
        QString shownText;
        int postedDuringWait = -1, ticksDuringWait = -1, paintsDuringWait = 0;
        std::atomic<int> paintsBefore = -1;
        std::thread peer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            services->PostToMainFrame(WM_QVT_SCAN_START, 0, 1);
            QMetaObject::invokeMethod(
                frame.get(),
                [&] {
                    paintsBefore = frame->paints.load();
                    frame->update();
                },
                Qt::QueuedConnection);
            // The look comes once the redraw is through, or after 2 s without one (a busy machine may
            // take longer than a fixed pause to reach it).
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(2000);
            do
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            while ((paintsBefore < 0 || frame->paints <= paintsBefore) &&
                   std::chrono::steady_clock::now() < giveUp);
            // Disconnect takes input once the window has been up for a moment.
            std::this_thread::sleep_for(std::chrono::milliseconds(PeerWaitWindow::kDisconnectAfterMs));
            QMetaObject::invokeMethod(
                frame.get(),
                [&] {
                    paintsDuringWait = frame->paints - paintsBefore;
                    postedDuringWait = frame->posted;
                    ticksDuringWait = ticks;
                    PeerWaitWindow* wait = services->PeerWait();
                    QVERIFY(wait && wait->isVisible());
                    shownText = wait->findChild<QLabel*>()->text();
                    auto* disconnect = wait->findChild<QPushButton*>();
                    QVERIFY(disconnect);
                    QVERIFY(disconnect->isEnabled());
                    QTest::mouseClick(disconnect, Qt::LeftButton);
                },
                Qt::QueuedConnection);
        });
        ticks = 0;
        const auto started = std::chrono::steady_clock::now();
        QvtStatus status{};
        const int result = QVTGetStatus(&status);
        const auto waited = std::chrono::steady_clock::now() - started;
        peer.join();

        QCOMPARE(result, int(QVT_RESULT_CONNECTION));
        QVERIFY(waited < std::chrono::milliseconds(3000));
        QVERIFY(!QVTIsConnected());
        QVERIFY(shownText.startsWith("Waiting for QVT to answer: its status"));
        QVERIFY(paintsDuringWait > 0);
        QCOMPARE(postedDuringWait, 0);
        QCOMPARE(ticksDuringWait, 0);
        QVERIFY(!services->PeerWait());
        // After the wait the held message reaches the frame, and the timer runs again.
        QTRY_COMPARE(frame->posted, 1);
        QTRY_VERIFY(ticks > 0);
    }

    // A click and Enter that meet the window as it comes up were meant for what was there before: the
    // wait goes on to the reply, and the connection stays.
    void inputAsTheWindowComesUpIsNoDisconnect() {
        qvtsim::Faults slow;
        slow.replyDelay = std::chrono::milliseconds(1500);
        qvt->SetFaults(slow);
        bool clicked = false;
        std::thread operatorAtWork([&] {
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
            while (!clicked && std::chrono::steady_clock::now() < giveUp) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                QMetaObject::invokeMethod(
                    frame.get(),
                    [&] {
                        PeerWaitWindow* wait = services->PeerWait();
                        if (clicked || !wait || !wait->isVisible())
                            return;
                        clicked = true;
                        auto* disconnect = wait->findChild<QPushButton*>();
                        QTest::mouseClick(disconnect, Qt::LeftButton);
                        QTest::keyClick(wait, Qt::Key_Return);
                        QTest::keyClick(disconnect, Qt::Key_Space);
                    },
                    Qt::BlockingQueuedConnection);
            }
        });
        QvtStatus status{};
        const int result = QVTGetStatus(&status);
        operatorAtWork.join();
        QVERIFY(clicked);
        QCOMPARE(result, int(QVT_RESULT_OK));
        QVERIFY(QVTIsConnected());
    }

    void aQuickReplyShowsNoWindow() {
        qvt->SetFaults({});
        QvtStatus status{};
        QCOMPARE(QVTGetStatus(&status), int(QVT_RESULT_OK));
        QVERIFY(!services->PeerWait());
        QVERIFY(QVTIsConnected());
    }
};

QTEST_MAIN(PeerWaitTest)
#include "PeerWaitTest.moc"
