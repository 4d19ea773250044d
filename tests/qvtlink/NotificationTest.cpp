// Unsolicited scan lines, window-message lists, connection loss and transport faults.
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "QvtLinkFixture.h"

namespace {

using qvtsim::Command;
using qvtsim::Reply;

class NotificationTest : public QvtLinkTest {};

TEST_F(NotificationTest, ScanLinesCallTheirCallbackAtAnyTime) {
    ASSERT_TRUE(sim->SendStarting());
    ASSERT_TRUE(events.WaitFor(QVT_NOTIFY_SCAN_STARTED));
    ASSERT_TRUE(sim->Send("qvtstopping\r\n")); // compared case-insensitively
    ASSERT_TRUE(events.WaitFor(QVT_NOTIFY_SCAN_COMPLETE));
    ASSERT_TRUE(sim->Send("QVTStarting\n")); // a bare line feed is no keyword
    EXPECT_EQ(QVTArm(), 0);
    EXPECT_EQ(events.Values(), (std::vector<int>{1, 2}));
}

// Between commands the receive thread reads the socket: right after a command, while commands follow one
// another, and once they have stopped.
TEST_F(NotificationTest, ScanLinesAfterCommandsReachTheirCallback) {
    QvtStatus s{};
    ASSERT_EQ(QVTGetStatus(&s), 0);
    ASSERT_TRUE(sim->SendStarting());
    ASSERT_TRUE(events.WaitForCount(1));
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(QVTGetStatus(&s), 0);
    }
    ASSERT_TRUE(sim->Send("QVTStopping\r\n"));
    ASSERT_TRUE(events.WaitForCount(2));
    std::this_thread::sleep_for(50ms);
    ASSERT_EQ(QVTGetStatus(&s), 0);
    std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(sim->SendStarting());
    ASSERT_TRUE(events.WaitForCount(3));
    EXPECT_EQ(events.Values(),
              (std::vector<int>{QVT_NOTIFY_SCAN_STARTED, QVT_NOTIFY_SCAN_COMPLETE, QVT_NOTIFY_SCAN_STARTED}));
}

TEST_F(NotificationTest, ScanLinesDuringAPendingCommandDoNotCompleteIt) {
    Reply go;
    go.before = "QVTStopping\r\nArmed: 1\r\n"; // the data line is dropped: Go has no data reply
    go.delay = 100ms;
    sim->Script(Command::Go, go);
    std::string status = "QVTStarting\r\n";
    status += "QVTVersion: 1\r\nQVTStarting\r\nOK\r\n"; // inside the block: a data line
    sim->Script(Command::Status, Reply::Raw(status));
    EXPECT_EQ(QVTGo(1), 0);
    EXPECT_EQ(events.Values(), std::vector<int>{QVT_NOTIFY_SCAN_COMPLETE});
    QvtStatus s{};
    EXPECT_EQ(QVTGetStatus(&s), 0);
    EXPECT_EQ(s.QVTVersion, 1u);
    EXPECT_EQ(events.Values(), (std::vector<int>{2, 1}));
    EXPECT_EQ(messages.Values().size(), 2u); // "QVTStarting" unrecognised, and 1 of 10 converted
}

// Scan lines that come before a reply are read by the command's own thread; their callbacks still run on
// the receive thread, and before the command returns.
TEST_F(NotificationTest, ScanLinesReadWithAReplyAreDeliveredOnTheReceiveThreadFirst) {
    static std::mutex mutex;
    static std::vector<std::pair<int, std::thread::id>> calls;
    calls.clear();
    QVTSetNotifyFunc(
        QVT_NOTIFY_SCAN_STARTED | QVT_NOTIFY_SCAN_COMPLETE,
        [](int event, intptr_t) {
            std::lock_guard lock(mutex);
            calls.emplace_back(event, std::this_thread::get_id());
        },
        0);
    Reply arm;
    arm.before = "QVTStarting\r\nQVTStopping\r\n";
    arm.delay = 50ms;
    sim->Script(Command::Arm, arm);
    sim->Script(Command::Go, Reply::Raw("QVTStarting\r\nOK\r\n"));
    EXPECT_EQ(QVTArm(), 0);
    EXPECT_EQ(QVTGo(1), 0);
    std::lock_guard lock(mutex);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].first, QVT_NOTIFY_SCAN_STARTED);
    EXPECT_EQ(calls[1].first, QVT_NOTIFY_SCAN_COMPLETE);
    EXPECT_EQ(calls[2].first, QVT_NOTIFY_SCAN_STARTED);
    for (const auto& call : calls) {
        EXPECT_NE(call.second, std::this_thread::get_id());
        EXPECT_EQ(call.second, calls[0].second);
    }
}

TEST_F(NotificationTest, CallbacksFireOnlyForTheirRegisteredEvents) {
    Recorder scans;
    QVTSetNotifyFunc(QVT_NOTIFY_SCAN_STARTED | QVT_NOTIFY_SCAN_COMPLETE, &OnNotify,
                     reinterpret_cast<intptr_t>(&scans));
    sim->SendStarting();
    sim->SendStopping();
    ASSERT_TRUE(scans.WaitFor(2));
    sim->DropConnection();
    ASSERT_TRUE(events.WaitFor(QVT_NOTIFY_CONNECTION_LOST)); // slot 4 still holds the fixture's recorder
    EXPECT_EQ(scans.Values(), (std::vector<int>{1, 2}));
    EXPECT_EQ(events.Values(), std::vector<int>{4});
}

TEST_F(NotificationTest, WindowMessageListsAreSentInOrderOfAddition) {
    struct Sent {
        Recorder messages;
        static void Sink(const QvtNotifyEntry* e, void* context) {
            static_cast<Sent*>(context)->messages.Push(static_cast<int>(e->Msg));
        }
    } sent;
    QvtLinkSetWindowMessageSink(&Sent::Sink, &sent);
    int window = 0;
    QvtNotifyEntry a{&window, 0x8001, 1, 2};
    QvtNotifyEntry b{&window, 0x8002, 0, 0};
    QVTAddNotifyList(QVT_NOTIFY_SCAN_STARTED | QVT_NOTIFY_CONNECTION_LOST, &a);
    QVTAddNotifyList(QVT_NOTIFY_SCAN_STARTED, &b);
    a.Msg = 0x9999; // the entry was copied
    sim->SendStarting();
    ASSERT_TRUE(sent.messages.WaitFor(0x8002));
    sim->DropConnection();
    ASSERT_TRUE(events.WaitFor(QVT_NOTIFY_CONNECTION_LOST));
    EXPECT_EQ(sent.messages.Values(), (std::vector<int>{0x8001, 0x8002, 0x8001}));
}

TEST_F(NotificationTest, LostConnectionFiresEventFourAndNeedsClose) {
    sim->Script(Command::Arm, Reply::Drop());
    EXPECT_EQ(QVTArm(), 1);
    ASSERT_TRUE(events.WaitFor(QVT_NOTIFY_CONNECTION_LOST));
    ASSERT_TRUE(WaitDisconnected());
    EXPECT_EQ(QVTNeedsClose(), 1);
    sim->ClearLog();
    EXPECT_EQ(QVTGo(1), 1);
    EXPECT_EQ(QVTClose(), 0);
    EXPECT_EQ(QVTNeedsClose(), 0);

    ASSERT_EQ(QVTStartByAddr(qvtsim::Simulator::LoopbackAddress()), 0);
    EXPECT_EQ(QVTArm(), 0);
    EXPECT_EQ(sim->RequestLines(), std::vector<std::string>{"Arm\r\n"}); // nothing sent while lost
}

TEST_F(NotificationTest, SplitAndMergedWritesGiveTheSameReplies) {
    sim->SetImage(qvtsim::PatternImage(37, 11, 2));
    sim->SetDefects({{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}});
    for (int mode = 0; mode < 2; ++mode) {
        SCOPED_TRACE(mode);
        qvtsim::Faults faults;
        faults.splitChunk = mode == 0 ? 3 : 0;
        faults.mergeNotifications = mode == 1;
        sim->SetFaults(faults);
        sim->SendStopping(); // merged: goes out with the next reply
        QvtStatus s{};
        ASSERT_EQ(QVTGetStatus(&s), 0);
        EXPECT_EQ(s.DPIx, 100.0f);
        int count = 0;
        QvtDefectRecord* list = nullptr;
        ASSERT_EQ(QVTGetDefList(&count, &list), 0);
        ASSERT_EQ(count, 2);
        EXPECT_EQ(list[1].Area, 10.0f);
        QVTDeleteDefList(list);
        BITMAP* image = nullptr;
        ASSERT_EQ(QVTGetImage(&image), 0);
        EXPECT_EQ(image->bmWidthBytes, 76);
        const auto* bits = static_cast<const unsigned char*>(image->bmBits);
        EXPECT_EQ(bits[10 * 76 + 2 * 36] | bits[10 * 76 + 2 * 36 + 1] << 8, qvtsim::PatternPixel(36, 0, 12));
        QVTDeleteImage(image);
    }
    EXPECT_EQ(events.Values(), (std::vector<int>{2, 2}));
}

TEST_F(NotificationTest, OverlongLineEndsTheConnection) {
    sim->Script(Command::Arm, Reply::OverlongLine());
    EXPECT_EQ(QVTArm(), 1);
    EXPECT_TRUE(events.WaitFor(QVT_NOTIFY_CONNECTION_LOST));
    EXPECT_TRUE(WaitDisconnected());
}

TEST_F(NotificationTest, AReplyTimeOutEndsTheConnectionSoALateReplyCompletesNothing) {
    QvtLinkConfig config;
    QvtLinkGetConfig(&config);
    config.replyTimeoutMs = 200;
    ASSERT_EQ(QvtLinkSetConfig(&config), 0);
    Reply late;
    late.delay = 400ms;
    sim->Script(Command::Status, late);
    QvtStatus first{};
    EXPECT_EQ(QVTGetStatus(&first), 1);
    QvtStatus next{};
    EXPECT_EQ(QVTGetStatus(&next), 1) << "completed by the first request's late reply";
    EXPECT_EQ(next.DPIx, 0.0f);
    ASSERT_TRUE(events.WaitFor(QVT_NOTIFY_CONNECTION_LOST));
    EXPECT_TRUE(WaitDisconnected());
    EXPECT_EQ(QVTNeedsClose(), 1);
    std::this_thread::sleep_for(400ms); // past the late reply
    EXPECT_EQ(sim->Requests(), std::vector<Command>{Command::Status}) << "nothing sent after the time-out";

    ASSERT_EQ(QVTClose(), 0);
    ASSERT_TRUE(sim->WaitForDisconnect(3s));
    ASSERT_EQ(QVTStartByAddr(qvtsim::Simulator::LoopbackAddress()), 0);
    EXPECT_EQ(QVTGetStatus(&next), 0);
    EXPECT_EQ(next.DPIx, 100.0f);
}

TEST_F(NotificationTest, AfterAFramingLossTheNextCommandFailsAtOnce) {
    QvtLinkConfig config;
    QvtLinkGetConfig(&config);
    config.replyTimeoutMs = 2000;
    ASSERT_EQ(QvtLinkSetConfig(&config), 0);
    const std::string binaryLine("QVTVersion: 1\r\nA\0\x05\nOK\r\n", 23);
    for (int cycle = 0; cycle < 50; ++cycle) {
        SCOPED_TRACE(cycle);
        if (cycle > 0) {
            ASSERT_EQ(QVTClose(), 0);
            ASSERT_TRUE(sim->WaitForDisconnect(3s));
            ASSERT_EQ(QVTStartByAddr(qvtsim::Simulator::LoopbackAddress()), 0);
            ASSERT_TRUE(sim->WaitForClient(3s));
        }
        sim->Script(Command::Status, Reply::Raw(binaryLine));
        QvtStatus s{};
        ASSERT_EQ(QVTGetStatus(&s), 1);
        // Issued at once: the connection is already marked lost, so nothing is sent and nothing waited for.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(QVTArm(), 1);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms);
    }
    for (Command c : sim->Requests())
        EXPECT_NE(c, Command::Arm);
}

} // namespace
