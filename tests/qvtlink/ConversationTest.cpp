// Whole conversations through qvt-sim: request bytes on the wire and the export's result.
#include <algorithm>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "QvtLinkFixture.h"
#include "support/CommaDecimalLocale.h"

namespace {

using qvtsim::Command;
using qvtsim::Reply;

struct Exchange {
    const char* name;
    std::function<int()> call;
    Command command;
    Reply reply;
    std::string request; // every byte the client must send
    int result;
};

QvtStatus g_status;
QvtRoi g_roi;
BITMAP* g_image = nullptr;
int g_count = 0;
QvtDefectRecord* g_list = nullptr;

QvtRoi Roi12() {
    QvtRoi roi{};
    roi.Sensor = 2;
    roi.OffsetX = 10;
    roi.OffsetY = 20;
    roi.DimW = 100;
    roi.DimH = 3;
    roi.BitsPerPix = 12;
    return roi;
}

std::vector<Exchange> Exchanges() {
    const QvtImageParams params{7, -2, 3, 4, 1.5f};
    const std::string roiRequest =
        "GetImageROI\r\nSensor:  2\r\nOffsetX:  10\r\nOffsetY:  20\r\nDimW:  100\r\n"
        "DimH:  3\r\nBitsPerPix:  12\r\nBytesPerPix:  2\r\nBitsPerLine:  200\r\n";
    const std::string paramsRequest =
        "SetImageParams\r\nXScale: 3\r\nYScale: 4\r\nSensor: -2\r\nOffset: 7\r\n"
        "Gain: 1.500000\r\nImgParamsDone\r\n";
    auto error = Reply::Error({"refused"});
    return {
        {"status", [] { return QVTGetStatus(&g_status); }, Command::Status, {}, "Status\r\n", 0},
        {"go", [] { return QVTGo(5); }, Command::Go, {}, "Go\r\n", 0},
        {"stop", [] { return QVTGo(0); }, Command::Stop, {}, "Stop\r\n", 0},
        {"arm", [] { return QVTArm(); }, Command::Arm, {}, "Arm\r\n", 0},
        {"arm lower-case ok", [] { return QVTArm(); }, Command::Arm, Reply::Raw("ok\r\n"), "Arm\r\n", 0},
        {"defect list",
         [] { return QVTGetDefList(&g_count, &g_list); },
         Command::GetDefectList,
         {},
         "Status\r\nGetDefectList\r\n",
         0},
        {"image params",
         [params] { return QVTSetImageParams(&params); },
         Command::SetImageParams,
         {},
         paramsRequest,
         0},
        {"image", [] { return QVTGetImage(&g_image); }, Command::GetImage, {}, "GetImage\r\n", 0},
        {"roi",
         [] {
             g_roi = Roi12();
             return QVTGetImageROI(&g_roi);
         },
         Command::GetImageROI,
         {},
         roiRequest,
         0},
        {"roi file",
         [] { return QVTSetROIFile("/masks/roi 1.txt"); },
         Command::SetROIFile,
         {},
         "SetROIFile\r\nROIFile: /masks/roi 1.txt\r\n",
         0},
        {"status error", [] { return QVTGetStatus(&g_status); }, Command::Status, error, "Status\r\n", 2},
        {"go error", [] { return QVTGo(1); }, Command::Go, error, "Go\r\n", 2},
        {"stop error", [] { return QVTGo(0); }, Command::Stop, error, "Stop\r\n", 2},
        {"arm error", [] { return QVTArm(); }, Command::Arm, error, "Arm\r\n", 2},
        {"defect list error", [] { return QVTGetDefList(&g_count, &g_list); }, Command::GetDefectList, error,
         "Status\r\nGetDefectList\r\n", 2},
        {"image params error", [params] { return QVTSetImageParams(&params); }, Command::SetImageParams,
         error, paramsRequest, 2},
        {"image error", [] { return QVTGetImage(&g_image); }, Command::GetImage, error, "GetImage\r\n", 2},
        {"roi error",
         [] {
             g_roi = Roi12();
             return QVTGetImageROI(&g_roi);
         },
         Command::GetImageROI, error, roiRequest, 2},
        {"roi file error", [] { return QVTSetROIFile("x"); }, Command::SetROIFile, error,
         "SetROIFile\r\nROIFile: x\r\n", 2},
    };
}

class ConversationTest : public QvtLinkTest {};

// Requests are the same bytes in every locale.
class ConversationInLocale : public test_support::InLocale<ConversationTest> {};
VARNOLUX_IN_BOTH_LOCALES(ConversationInLocale);

TEST_P(ConversationInLocale, EveryExportSendsItsRequestAndReturnsTheReplyResult) {
    for (const Exchange& e : Exchanges()) {
        SCOPED_TRACE(e.name);
        sim->ClearLog();
        sim->Script(e.command, e.reply);
        EXPECT_EQ(e.call(), e.result);
        EXPECT_EQ(sim->ReceivedBytes(), e.request);
        QVTDeleteDefList(g_list);
        g_list = nullptr;
        QVTDeleteImage(g_image);
        g_image = nullptr;
        QVTDeleteImageROI(&g_roi);
        EXPECT_TRUE(QVTIsConnected());
    }
    const auto params = sim->LastImageParams();
    ASSERT_TRUE(params.has_value());
    EXPECT_EQ(params->gain, 1.5f) << "the simulator reads the gain it was sent";
}

TEST_F(ConversationTest, CommandsReturnOneWithoutSendingWhenNotConnected) {
    ASSERT_EQ(QVTClose(), 0);
    sim->ClearLog();
    QvtStatus status{};
    status.Init = 77;
    int count = 0;
    QvtDefectRecord* list = nullptr;
    BITMAP* image = nullptr;
    QvtRoi roi = Roi12();
    QvtImageParams params{};
    EXPECT_EQ(QVTGetStatus(&status), 1);
    EXPECT_EQ(status.Init, 77);
    EXPECT_EQ(QVTGo(1), 1);
    EXPECT_EQ(QVTArm(), 1);
    EXPECT_EQ(QVTGetDefList(&count, &list), 1);
    EXPECT_EQ(QVTSetImageParams(&params), 1);
    EXPECT_EQ(QVTGetImage(&image), 1);
    EXPECT_EQ(QVTGetImageROI(&roi), 1);
    EXPECT_EQ(QVTSetROIFile("x"), 1);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(sim->ReceivedBytes(), "");
    EXPECT_EQ(QVTClose(), 1); // no socket any more
}

TEST_F(ConversationTest, ErrorReplyKeepsItsTextLinesInTheErrorBuffer) {
    sim->Script(Command::Go, Reply::Error({"Conveyor not ready", "code 17"}));
    EXPECT_EQ(QVTGo(1), 2);
    EXPECT_STREQ(QVTGetRxBuf(), "Conveyor not ready\r\ncode 17\r\n");

    sim->Script(Command::Arm, Reply::Raw("error\r\n%s%n%x\r\n")); // lower case; text is never a format
    EXPECT_EQ(QVTArm(), 2);
    EXPECT_STREQ(QVTGetRxBuf(), "%s%n%x\r\n");

    EXPECT_EQ(QVTArm(), 0); // the connection carries on
}

TEST_F(ConversationTest, SettingsNeedNoConnection) {
    int units = -1;
    EXPECT_EQ(QVTSetUnits(2), 0);
    EXPECT_EQ(QVTSetUnits(3), 2);
    EXPECT_EQ(QVTSetUnits(-1), 2);
    EXPECT_EQ(QVTGetUnits(&units), 0);
    EXPECT_EQ(units, 2);
    EXPECT_EQ(QVTDeleteDefList(nullptr), 0);
    EXPECT_EQ(QVTDeleteImage(nullptr), 0);
    EXPECT_EQ(QVTDeleteImageROI(nullptr), 0);
    EXPECT_EQ(QVTSetImageParams(nullptr), 2);
    EXPECT_TRUE(sim->Requests().empty());

    QvtLinkConfig bad;
    QvtLinkGetConfig(&bad);
    bad.port = 0;
    EXPECT_EQ(QvtLinkSetConfig(&bad), 2);
}

class ConnectionTest : public QvtLinkTest {
protected:
    void SetUp() override {
        connect = false;
        QvtLinkTest::SetUp();
    }
};

TEST_F(ConnectionTest, StartsByNameAndByAddressAndCloses) {
    EXPECT_EQ(QVTClose(), 1);
    EXPECT_EQ(QVTIsConnected(), 0);

    ASSERT_EQ(QVTStartByName("localhost"), 0);
    ASSERT_TRUE(sim->WaitForClient(3s));
    EXPECT_EQ(QVTIsConnected(), 1);
    EXPECT_EQ(QVTArm(), 0);
    EXPECT_EQ(QVTClose(), 0);
    EXPECT_EQ(QVTIsConnected(), 0);
    EXPECT_EQ(QVTNeedsClose(), 0);
    EXPECT_TRUE(events.WaitFor(QVT_NOTIFY_CONNECTION_LOST));

    ASSERT_EQ(QVTStartByAddr(qvtsim::Simulator::LoopbackAddress()), 0);
    EXPECT_EQ(QVTArm(), 0);
    EXPECT_EQ(sim->Arms(), 2);
}

TEST_F(ConnectionTest, StartWithoutListenerOrHostFails) {
    sim.reset(); // nothing listens on the port any more
    EXPECT_EQ(QVTStartByAddr(qvtsim::Simulator::LoopbackAddress()), 1);
    EXPECT_EQ(QVTNeedsClose(), 0);
    EXPECT_EQ(QVTStartByName(""), 1);
    EXPECT_EQ(QVTIsConnected(), 0);
}

TEST_F(ConnectionTest, SecondStartReplacesTheConnectionAndReadsIt) {
    ASSERT_EQ(QVTStartByAddr(qvtsim::Simulator::LoopbackAddress()), 0);
    ASSERT_TRUE(sim->WaitForClient(3s));
    ASSERT_EQ(QVTStartByAddr(qvtsim::Simulator::LoopbackAddress()), 0);
    EXPECT_EQ(QVTIsConnected(), 1);
    EXPECT_EQ(QVTArm(), 0); // answered on the new connection
    EXPECT_EQ(sim->Connections(), 2u);
}

TEST_F(ConnectionTest, ExceptionModeThrowsTheSocketException) {
    QVTEnableEx(1);
    try {
        QVTClose();
        FAIL() << "no exception";
    } catch (CBlockingSocketException* e) {
        char text[64];
        EXPECT_TRUE(e->GetErrorMessage(text, sizeof text));
        EXPECT_STREQ(text, "Close error #9");
        e->Delete();
    }
    QVTEnableEx(0);
    EXPECT_EQ(QVTClose(), 1);
}

} // namespace

// A hook that the waiting thread calls while a reply is outstanding: it sees the command and the time
// waited, ends with one call of -1, and abandons the wait when it answers nonzero (the connection ends).
namespace {
struct HookCalls {
    std::vector<int> commands;
    std::vector<int32_t> waited;
    int32_t abandonAfterMs = -1;
};
int RecordWait(int command, int32_t waitedMs, void* context) {
    auto* calls = static_cast<HookCalls*>(context);
    calls->commands.push_back(command);
    calls->waited.push_back(waitedMs);
    return calls->abandonAfterMs >= 0 && waitedMs >= calls->abandonAfterMs ? 1 : 0;
}
} // namespace

TEST_F(ConversationTest, AWaitHookSeesTheWaitAndCanAbandonIt) {
    qvtsim::Faults slow;
    slow.replyDelay = 150ms;
    sim->SetFaults(slow);
    HookCalls calls;
    QvtLinkSetWaitHook(&RecordWait, &calls);
    struct Unhook {
        ~Unhook() { QvtLinkSetWaitHook(nullptr, nullptr); }
    } unhook;
    QvtStatus status{};
    EXPECT_EQ(QVTGetStatus(&status), QVT_RESULT_OK);
    ASSERT_GE(calls.waited.size(), 3u);
    EXPECT_EQ(calls.waited.back(), -1);
    EXPECT_GE(calls.waited[calls.waited.size() - 2], 100);
    EXPECT_TRUE(std::is_sorted(calls.waited.begin(), calls.waited.end() - 1));
    EXPECT_TRUE(
        std::all_of(calls.commands.begin(), calls.commands.end(), [](int c) { return c == QVT_CMD_STATUS; }));
    EXPECT_TRUE(QVTIsConnected());

    calls = HookCalls{};
    calls.abandonAfterMs = 60;
    slow.replyDelay = 3000ms;
    sim->SetFaults(slow);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(QVTArm(), QVT_RESULT_CONNECTION);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms);
    EXPECT_EQ(calls.waited.back(), -1);
    EXPECT_EQ(calls.commands.front(), QVT_CMD_ARM);
    EXPECT_FALSE(QVTIsConnected());
    EXPECT_TRUE(events.WaitFor(QVT_NOTIFY_CONNECTION_LOST));
    sim->SetFaults({});
}

TEST_F(ConversationTest, AWaitHookIsCalledWhileAReplyTrickles) {
    sim->SetImage(qvtsim::PatternImage(64, 16, 2));
    qvtsim::Faults trickle;
    trickle.splitChunk = 16; // 2 KB of pixels in 1 ms steps: never a gap of a hook interval
    trickle.splitGap = 1ms;
    sim->SetFaults(trickle);
    HookCalls calls;
    QvtLinkSetWaitHook(&RecordWait, &calls);
    struct Unhook {
        ~Unhook() { QvtLinkSetWaitHook(nullptr, nullptr); }
    } unhook;
    BITMAP* image = nullptr;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(QVTGetImage(&image), QVT_RESULT_OK);
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    QVTDeleteImage(image);
    sim->SetFaults({});
    ASSERT_GE(took.count(), 5 * QVT_WAIT_HOOK_INTERVAL_MS);
    // One call per interval or so while the reply came, then the closing one.
    EXPECT_GE(calls.waited.size(), static_cast<size_t>(took.count() / QVT_WAIT_HOOK_INTERVAL_MS / 2));
    EXPECT_EQ(calls.waited.back(), -1);
}
