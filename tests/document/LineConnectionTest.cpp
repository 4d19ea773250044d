// Connecting to the inspection system, the connect command's guards, arming and the scan messages,
// against an embedded qvt-sim on an ephemeral port of 127.0.0.1.
#include "DocumentFixture.h"

#include "document/LineConnection.h"
#include "qvtlink/QvtLink.h"
#include "qvtsim/QvtSimulator.h"
#include "support/LoopbackPort.h"
#include "support/LoopbackQvt.h"

#include <algorithm>
#include <chrono>
#include <regex>

namespace document_test {
namespace {

class LineConnectionTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        doc = std::make_unique<CVarnoluxDoc>();
        UsePort(sim.Port());
        FiducialToolOpen = 0;
    }
    void TearDown() override {
        QVTClose();
        doc.reset();
        DocumentTest::TearDown();
    }
    void UsePort(uint16_t port) { ASSERT_TRUE(test_support::UseLoopbackQvt(*profile, port)); }
    // Log lines written since mark.
    std::vector<std::string> LinesSince(size_t mark) const {
        auto lines = LogLines(*doc);
        return {lines.begin() + static_cast<long>(mark), lines.end()};
    }

    static size_t Count(const std::vector<qvtsim::Command>& requests, qvtsim::Command command) {
        return static_cast<size_t>(std::count(requests.begin(), requests.end(), command));
    }

    qvtsim::Simulator sim;
    std::unique_ptr<CVarnoluxDoc> doc;
};

TEST_F(LineConnectionTest, ConnectQvtOnlyWhenNotConnected) {
    int attempted = -1;
    EXPECT_EQ(ConnectQvt(&attempted), 0);
    EXPECT_EQ(attempted, 1);
    EXPECT_TRUE(QVTIsConnected());
    EXPECT_EQ(ui->PaneText(0), "");
    const auto log = ui->Log();
    EXPECT_NE(std::find(log.begin(), log.end(), CString("PaneText 0 Connecting to QVT...")), log.end());
    EXPECT_GE(ui->SleptMilliseconds(), 200u);

    ui->Clear();
    EXPECT_EQ(ConnectQvt(&attempted), 0);
    EXPECT_EQ(attempted, 0);
    EXPECT_TRUE(ui->Log().empty()); // status bar untouched
}

TEST_F(LineConnectionTest, ConnectQvtFailureIsShownAndReturned) {
    UsePort(test_support::UnusedLoopbackPort());
    int attempted = 0;
    EXPECT_NE(ConnectQvt(&attempted), 0);
    EXPECT_EQ(attempted, 1);
    EXPECT_FALSE(QVTIsConnected());
    ASSERT_EQ(ui->Messages().size(), 1u);
    EXPECT_EQ(ui->Messages()[0].text, "Connection to QVT failed");
    EXPECT_EQ(ui->Messages()[0].type, MB_OK | MB_ICONERROR);
    EXPECT_EQ(ui->PaneText(0), "");
}

TEST_F(LineConnectionTest, CommandRefusesInOrderAndClosesRegardless) {
    struct Case {
        int setup, database, fiducialTool, certified;
        const char* message;
    };
    const Case cases[] = {
        {1, 1, 1, 0, "You can not connect while the setup and test dialog is up."},
        {0, 1, 1, 0, "You can not connect while the database tool is up."},
        {0, 0, 1, 0, "You can not connect while the fiducial tool is being used."},
        {0, 0, 0, 0, "Connection not allowd.  Certification is required."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ui->Clear();
        doc->SetupDialogOpen = c.setup;
        doc->DatabaseToolOpen = c.database;
        FiducialToolOpen = c.fiducialTool;
        doc->Certified = c.certified;
        doc->OnConnectAutoProcess();
        ASSERT_EQ(ui->Messages().size(), 1u);
        EXPECT_EQ(ui->Messages()[0].text, c.message);
        EXPECT_FALSE(QVTIsConnected());
        EXPECT_FALSE(doc->OnUpdateConnectAutoProcess());
    }
    EXPECT_EQ(sim.Arms(), 0);

    // A standing connection is closed whatever the guards say.
    int attempted = 0;
    ASSERT_EQ(ConnectQvt(&attempted), 0);
    ui->Clear();
    const size_t mark = LogLines(*doc).size();
    doc->OnConnectAutoProcess();
    EXPECT_FALSE(QVTIsConnected());
    EXPECT_TRUE(ui->Messages().empty());
    EXPECT_EQ(LinesSince(mark), std::vector<std::string>{"QVT connection is now closed"});
}

TEST_F(LineConnectionTest, CommandConnectsArmsAndPostsScanMessages) {
    doc->Certified = 1;
    const size_t mark = LogLines(*doc).size();
    doc->OnConnectAutoProcess();
    EXPECT_TRUE(doc->OnUpdateConnectAutoProcess());
    EXPECT_TRUE(sim.Armed());
    EXPECT_EQ(LinesSince(mark),
              (std::vector<std::string>{"QVT connection is now active", "Arming QVT.", "QVT Is Now Armed"}));

    // Already armed: no further arm request.
    const size_t again = LogLines(*doc).size();
    EXPECT_EQ(doc->ArmQvt(), 1);
    EXPECT_EQ(sim.Arms(), 1);
    EXPECT_EQ(LinesSince(again), (std::vector<std::string>{"Arming QVT.", "QVT says it is already armed."}));

    // The receive thread's scan events and the connection's loss become posted messages.
    ASSERT_TRUE(sim.SendStarting());
    ASSERT_TRUE(ui->WaitForPosted(1, 5000));
    ASSERT_TRUE(sim.SendStopping());
    ASSERT_TRUE(ui->WaitForPosted(2, 5000));
    QvtNotifyCallback(QVT_NOTIFY_CONNECTION_LOST, 0);
    const auto posted = ui->PostedMessages();
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[0].message, WM_QVT_SCAN_START);
    EXPECT_EQ(posted[1].message, WM_QVT_SCAN_COMPLETE);
    EXPECT_EQ(posted[2].message, WM_QVT_CONNECTION_LOST);
    EXPECT_EQ(posted[1].wParam, 0u);
    // They name the document that connected by its serial number, which no other document has.
    EXPECT_EQ(posted[0].lParam, static_cast<std::intptr_t>(doc->Serial()));
    EXPECT_EQ(posted[1].lParam, static_cast<std::intptr_t>(doc->Serial()));
    EXPECT_NE(CVarnoluxDoc().Serial(), doc->Serial());
}

TEST_F(LineConnectionTest, ArmingRetriesUntilArmedOrDisconnected) {
    int attempted = 0;
    ASSERT_EQ(ConnectQvt(&attempted), 0);
    sim.SetArmsToArm(3);
    int pumps = 0;
    ui->OnPump([&] { ++pumps; });
    size_t mark = LogLines(*doc).size();
    EXPECT_EQ(doc->ArmQvt(), 0);
    const std::string failed = "***** Error: QVT failed to arm *****";
    EXPECT_EQ(LinesSince(mark),
              (std::vector<std::string>{"Arming QVT.", failed, "Trying to arm QVT again", failed,
                                        "Trying to arm QVT again", "QVT Is Now Armed"}));
    EXPECT_EQ(sim.Arms(), 3);
    EXPECT_EQ(pumps, 20);

    // The operator's close dispatched inside the pump ends the loop at its next attempt: the line was
    // ended on purpose, which is no arming error.
    SetLineOwner(static_cast<std::intptr_t>(doc->Serial())); // as the connect command does
    sim.Disarm();
    sim.SetArmsToArm(1000);
    ui->OnPump([&] {
        if (QVTIsConnected())
            doc->OnConnectAutoProcess();
    });
    mark = LogLines(*doc).size();
    EXPECT_EQ(doc->ArmQvt(), 0);
    EXPECT_EQ(LinesSince(mark), (std::vector<std::string>{"Arming QVT.", failed, "Trying to arm QVT again",
                                                          "QVT connection is now closed"}));
}

// The operator presses Disconnect while the arming waits for an answer: the line ends without an
// arming error.
TEST_F(LineConnectionTest, DisconnectInTheArmingsWaitIsNoArmingError) {
    doc->Certified = 1;
    doc->OnConnectAutoProcess();
    ASSERT_TRUE(QVTIsConnected());
    sim.Disarm();
    qvtsim::Faults slow;
    slow.replyDelay = std::chrono::milliseconds(3000);
    sim.SetFaults(slow);
    ui->OnPeerWait([](const CString&, int waited) { return waited >= 200; });
    const size_t mark = LogLines(*doc).size();
    EXPECT_EQ(doc->ArmQvt(), 0);
    ui->OnPeerWait({});
    sim.SetFaults({});
    EXPECT_FALSE(QVTIsConnected());
    EXPECT_EQ(
        LinesSince(mark),
        (std::vector<std::string>{
            "Arming QVT.", "The operator pressed Disconnect while waiting for QVT to answer: its status",
            "QVT connection is now closed"}));
}

// An inspection system may start scanning as soon as it is armed and be done before it is asked: it is
// then scanning, or no longer armed with a new run number. Either way the arming took and is not
// repeated (a second arm would arm it for a vehicle the line has not sent yet).
TEST_F(LineConnectionTest, ArmingTookWhenTheScanStartedAtOnce) {
    int attempted = 0;
    ASSERT_EQ(ConnectQvt(&attempted), 0);
    for (const bool over : {false, true}) {
        SCOPED_TRACE(over ? "scan over" : "scanning");
        sim.Disarm();
        sim.SetScanning(false);
        bool started = false;
        ui->OnSleep([&](unsigned) {
            if (started || !sim.Armed())
                return;
            started = true; // during the wait after the arm command
            qvtsim::StatusValues status = sim.Status();
            ++status.runNumber;
            sim.SetStatus(status);
            sim.SetScanning(!over);
            sim.Disarm();
        });
        const size_t arms = Count(sim.Requests(), qvtsim::Command::Arm);
        const size_t mark = LogLines(*doc).size();
        EXPECT_EQ(doc->ArmQvt(), 1);
        EXPECT_TRUE(started);
        EXPECT_EQ(LinesSince(mark), (std::vector<std::string>{"Arming QVT.", "QVT Is Now Armed"}));
        EXPECT_EQ(Count(sim.Requests(), qvtsim::Command::Arm), arms + 1);
    }
    ui->OnSleep({});
}

} // namespace
} // namespace document_test
