// A wait for the inspection system's reply on the user-interface thread: the window keeps drawing, the
// wait shows what it waits for and can be abandoned, and nothing else runs meanwhile (a scan message
// waits for the end of the wait, a timer does not fire). Against qvt-sim holding its replies back.
#include "ui/base/PeerWaitWindow.h"
#include "ui/base/PostedMessageEvent.h"
#include "ui/base/QtUiServices.h"

#include "afx/ProfileSettings.h"
#include "afx/StartupFolder.h"
#include "document/LineConnection.h"
#include "document/VarnoluxDoc.h"
#include "qvtlink/QvtLink.h"
#include "qvtsim/QvtSimulator.h"
#include "support/LogLines.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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

// Runs act on the user-interface thread, as the operator's input comes, every intervalMs from another
// thread until stopped; act sees the wait window (null while none is up).
class OperatorAtWork {
public:
    OperatorAtWork(QObject* receiver, QtUiServices& services, int intervalMs,
                   std::function<void(PeerWaitWindow*)> act)
        : thread_([this, receiver, &services, intervalMs, act = std::move(act)] {
              while (!stop_) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
                  QMetaObject::invokeMethod(
                      receiver, [&] { act(services.PeerWait()); }, Qt::BlockingQueuedConnection);
              }
              finished_ = true;
          }) {}
    ~OperatorAtWork() { Stop(); }
    OperatorAtWork(const OperatorAtWork&) = delete;
    OperatorAtWork& operator=(const OperatorAtWork&) = delete;

    // The input still on its way is handled first.
    void Stop() {
        stop_ = true;
        while (!finished_)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::atomic<bool> stop_ = false;
    std::atomic<bool> finished_ = false;
    std::thread thread_;
};

// Counts the wait windows that come up while it lives, with the time each came (ms since it was made).
class WaitWindowShows : public QObject {
public:
    WaitWindowShows() {
        clock.start();
        qApp->installEventFilter(this);
    }
    ~WaitWindowShows() override { qApp->removeEventFilter(this); }
    WaitWindowShows(const WaitWindowShows&) = delete;
    WaitWindowShows& operator=(const WaitWindowShows&) = delete;

    QElapsedTimer clock;
    std::vector<qint64> at;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<PeerWaitWindow*>(watched))
            at.push_back(clock.elapsed());
        return false;
    }
};

} // namespace

class PeerWaitTest : public QObject {
    Q_OBJECT

    std::shared_ptr<QtUiServices> services;
    std::unique_ptr<Frame> frame;
    std::unique_ptr<qvtsim::Simulator> qvt;
    std::unique_ptr<QTemporaryDir> home;

private slots:
    void init() {
        afx::SetProfile(std::make_shared<afx::MemoryProfileSettings>());
        home = std::make_unique<QTemporaryDir>();
        afx::SetStartupFolder(home->path().toLocal8Bit().constData());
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
        SetLineOwner(0);
        home.reset();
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
        std::atomic<bool> clicked = false;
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
            // The window comes once the wait is a stall, and Disconnect takes input once the window has
            // been up for a moment.
            for (const auto lookUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(4000);
                 !clicked && std::chrono::steady_clock::now() < lookUntil;
                 std::this_thread::sleep_for(std::chrono::milliseconds(20)))
                QMetaObject::invokeMethod(
                    frame.get(),
                    [&] {
                        if (clicked)
                            return;
                        PeerWaitWindow* wait = services->PeerWait();
                        auto* disconnect = wait ? wait->findChild<QPushButton*>() : nullptr;
                        if (!wait || !wait->isVisible() || !disconnect || !disconnect->isEnabled())
                            return;
                        paintsDuringWait = frame->paints - paintsBefore;
                        postedDuringWait = frame->posted;
                        ticksDuringWait = ticks;
                        shownText = wait->findChild<QLabel*>()->text();
                        clicked = true;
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
        QVERIFY(waited < std::chrono::milliseconds(4500));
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
        slow.replyDelay = std::chrono::milliseconds(QtUiServices::kPeerWaitShownAfterMs + 1000);
        qvt->SetFaults(slow);
        bool clicked = false;
        std::thread operatorAtWork([&] {
            const auto giveUp = std::chrono::steady_clock::now() +
                                std::chrono::milliseconds(QtUiServices::kPeerWaitShownAfterMs + 500);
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

    // Enter, Space and Esc typed, and clicks beside the button, all through a stall that keeps the window
    // up for 3 s: none ends the line, neither while Disconnect still waits nor once it takes input (long
    // enough for many rounds of both on a loaded machine).
    void keysAndClicksThroughTheWholeStallLeaveTheLineConnected() {
        qvtsim::Faults slow;
        slow.replyDelay = std::chrono::milliseconds(QtUiServices::kPeerWaitShownAfterMs + 3000);
        qvt->SetFaults(slow);
        const Qt::Key keys[] = {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Escape};
        int round = 0, roundsWithDisconnectReady = 0;
        OperatorAtWork typing(frame.get(), *services, 40, [&](PeerWaitWindow* wait) {
            if (!wait || !wait->isVisible())
                return;
            if (wait->findChild<QPushButton*>()->isEnabled())
                ++roundsWithDisconnectReady;
            // Keys go where the system sends them: to the window's focus, whatever has it.
            const Qt::Key key = keys[round % 4];
            QTest::keyClick(wait->windowHandle(), key);
            if (QWidget* focus = QApplication::focusWidget())
                QTest::keyClick(focus, key);
            if (round % 3 == 0) {
                QWidget* label = wait->findChild<QLabel*>();
                QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center());
                QTest::mouseClick(frame.get(), Qt::LeftButton, {}, QPoint(10, 10));
            }
            ++round;
        });
        QvtStatus status{};
        const int result = QVTGetStatus(&status);
        typing.Stop();
        QCOMPARE(result, int(QVT_RESULT_OK));
        QVERIFY(QVTIsConnected());
        // The keys also came while Disconnect took input, and not only at its start.
        QVERIFY2(roundsWithDisconnectReady >= 10, qPrintable(QString::number(roundsWithDisconnectReady)));
    }

    // Disconnect, clicked or by its shortcut once it takes input, ends the line, and the line's log says
    // that the operator closed it, as the toolbar's Disconnect does.
    void disconnectEndsTheLineAndTheLogNamesTheOperator_data() {
        QTest::addColumn<bool>("byShortcut");
        QTest::newRow("click") << false;
        QTest::newRow("Alt+D") << true;
    }
    void disconnectEndsTheLineAndTheLogNamesTheOperator() {
        QFETCH(bool, byShortcut);
        CVarnoluxDoc doc;
        SetLineOwner(static_cast<std::intptr_t>(doc.Serial()));
        bool pressed = false;
        OperatorAtWork operatorAtWork(frame.get(), *services, 20, [&](PeerWaitWindow* wait) {
            if (pressed || !wait || !wait->isVisible())
                return;
            auto* disconnect = wait->findChild<QPushButton*>();
            if (!disconnect->isEnabled())
                return;
            pressed = true;
            if (byShortcut)
                QTest::keyClick(wait->windowHandle(), Qt::Key_D, Qt::AltModifier);
            else
                QTest::mouseClick(disconnect, Qt::LeftButton);
        });
        const auto started = std::chrono::steady_clock::now();
        doc.ArmQvt();
        const auto waited = std::chrono::steady_clock::now() - started;
        operatorAtWork.Stop();

        QVERIFY(pressed);
        QVERIFY(waited < std::chrono::milliseconds(4000));
        QVERIFY(!QVTIsConnected());
        QCOMPARE(LineOwner(), std::intptr_t(0));
        const std::vector<std::string> lines = test_support::LogLines(doc);
        const auto said =
            std::find(lines.begin(), lines.end(),
                      "The operator pressed Disconnect while waiting for QVT to answer: its status");
        QVERIFY(said != lines.end());
        QVERIFY(said + 1 != lines.end());
        QCOMPARE(*(said + 1), std::string("QVT connection is now closed"));
        // The line was ended on purpose: arming says nothing of the closed connection.
        const auto armError = std::find_if(said, lines.end(), [](const std::string& line) {
            return line.find("arm QVT") != std::string::npos ||
                   line.find("QVT failed to arm") != std::string::npos;
        });
        QVERIFY2(armError == lines.end(), armError == lines.end() ? "" : armError->c_str());
    }

    // Replies of 600 ms, one after another, are no stall: no window comes up, not even for a moment. A
    // reply that keeps the program waiting longer brings the window, once the wait has lasted
    // kPeerWaitShownAfterMs.
    void theWindowComesOnlyForAStall() {
        qvtsim::Faults slow;
        slow.replyDelay = std::chrono::milliseconds(600);
        qvt->SetFaults(slow);
        WaitWindowShows shows;
        for (int reply = 0; reply < 5; ++reply) {
            QvtStatus status{};
            QCOMPARE(QVTGetStatus(&status), int(QVT_RESULT_OK));
        }
        QVERIFY2(shows.at.empty(), qPrintable(QStringLiteral("shown %1 times").arg(shows.at.size())));

        slow.replyDelay = std::chrono::milliseconds(QtUiServices::kPeerWaitShownAfterMs + 1500);
        qvt->SetFaults(slow);
        const qint64 start = shows.clock.elapsed();
        QvtStatus status{};
        QCOMPARE(QVTGetStatus(&status), int(QVT_RESULT_OK));
        QCOMPARE(shows.at.size(), size_t(1));
        QVERIFY2(shows.at[0] - start >= QtUiServices::kPeerWaitShownAfterMs,
                 qPrintable(QStringLiteral("shown after %1 ms").arg(shows.at[0] - start)));
        QVERIFY(!services->PeerWait());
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
