// The defect list fetch against qvt-sim: appending with the fiducial adjustments, the connection
// pattern, the log, and fetches that fail.
#include "FetchFixture.h"

#include <cstdlib>
#include <cstring>

namespace document_test {
namespace {

using qvtsim::Command;
using qvtsim::RawDefect;
using qvtsim::Reply;

QvtDefectRecord DefectAt(const CVarnoluxDoc& doc, int i) {
    QvtDefectRecord record;
    std::memcpy(&record, doc.CurrentDefects.defects[i], sizeof record);
    return record;
}

void AppendDefect(CVarnoluxDoc& doc, QvtDefectRecord record) {
    void* block = std::malloc(sizeof record);
    std::memcpy(block, &record, sizeof record);
    doc.CurrentDefects.defects.Add(block);
}

class DefectListFetchTest : public FetchTest {};

TEST_F(DefectListFetchTest, AppendsAdjustedDefectsAfterThoseHeldAndClosesWhatItOpened) {
    AppendDefect(*doc, {1, 2, 3, 4, 5});
    doc->CurrentDefects.step1Done = 1;
    doc->CurrentDefects.step2Done = 1;
    doc->FiducialAdjustX = 2;
    doc->FiducialAdjustY = 3;
    sim.SetDefects({RawDefect{100, 40, 6, 7, 42}, RawDefect{0, 0, 1, 1, 1}, RawDefect{-5, 500, 2, 3, 6}});
    const int revision = doc->CadRevision;
    const size_t mark = LogMark();

    EXPECT_EQ(doc->GetQvtDefects(), 1);

    ASSERT_EQ(doc->CurrentDefects.defects.GetSize(), 4);
    const float expected[4][5] = {{1, 2, 3, 4, 5}, {102, 37, 6, 7, 42}, {2, -3, 1, 1, 1}, {-3, 497, 2, 3, 6}};
    for (int i = 0; i < 4; ++i) {
        const QvtDefectRecord d = DefectAt(*doc, i);
        EXPECT_EQ((std::vector<float>{d.X, d.Y, d.XExtent, d.YExtent, d.Area}),
                  std::vector<float>(expected[i], expected[i] + 5))
            << "defect " << i;
    }
    EXPECT_EQ(doc->CurrentDefects.step1Done, 0);
    EXPECT_EQ(doc->CurrentDefects.step2Done, 0);
    EXPECT_EQ(LinesSince(mark), std::vector<std::string>{"Received 3 defects from QVT"});
    EXPECT_EQ(doc->CadRevision, revision + 1);
    EXPECT_EQ(doc->CadOverlayStale, 1);
    EXPECT_EQ(maskView.invalidated, 1);
    EXPECT_EQ(bitmapView.invalidated, 1);
    EXPECT_EQ(ui->PumpCount(), 1);
    EXPECT_TRUE(ui->Messages().empty());
    EXPECT_EQ(ui->WaitCursorDepth(), 0);

    // Pixels, the status, then the list (which asks for the status itself).
    EXPECT_EQ(sim.Requests(),
              (std::vector<Command>{Command::Status, Command::Status, Command::GetDefectList}));
    EXPECT_EQ(sim.Connections(), 1u);
    ExpectClosed();
}

TEST_F(DefectListFetchTest, EmptyListOnStandingConnectionIsFetchedAndConnectionStays) {
    ConnectFirst();
    doc->CurrentDefects.step1Done = 1;
    doc->CurrentDefects.step2Done = 1;
    const size_t mark = LogMark();

    EXPECT_EQ(doc->GetQvtDefects(), 1);

    EXPECT_EQ(doc->CurrentDefects.defects.GetSize(), 0);
    EXPECT_EQ(doc->CurrentDefects.step1Done, 0);
    EXPECT_EQ(doc->CurrentDefects.step2Done, 0);
    EXPECT_EQ(LinesSince(mark), std::vector<std::string>{"Received 0 defects from QVT"});
    EXPECT_TRUE(QVTIsConnected());
    EXPECT_TRUE(sim.Connected());
    EXPECT_EQ(sim.Connections(), 1u);
}

TEST_F(DefectListFetchTest, FailedStatusIsShownAndTheListStillFetched) {
    sim.SetDefects({RawDefect{10, 20, 1, 1, 1}});
    sim.Script(Command::Status, Reply::Error({"Busy"}));

    EXPECT_EQ(doc->GetQvtDefects(), 1);

    ASSERT_EQ(ui->Messages().size(), 1u);
    EXPECT_EQ(ui->Messages()[0].text, "Error getting status!");
    EXPECT_EQ(ui->Messages()[0].type, MB_OK | MB_ICONEXCLAMATION);
    EXPECT_EQ(doc->CurrentDefects.defects.GetSize(), 1);
}

// A list that could not be obtained never passes for a scan without defects: the result is 0,
// nothing is appended, the step flags stay, and the log says the list is missing.
TEST_F(DefectListFetchTest, ListThatCannotBeObtainedReturnsZeroAndChangesNothing) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::vector<std::string> messages;
        bool listRequested;
    };
    const std::string connectionFailed = "Connection to QVT failed";
    const std::vector<Case> cases = {
        {"no connection", [&] { UsePort(UnusedLoopbackPort()); }, {connectionFailed}, false},
        {"error reply", [&] { sim.Script(Command::GetDefectList, Reply::Error({"No scan"})); }, {}, true},
        {"connection dropped", [&] { sim.Script(Command::GetDefectList, Reply::Drop()); }, {}, true},
        {"more defects than the installation accepts",
         [&] {
             QvtLinkConfig config;
             QvtLinkGetConfig(&config);
             config.maxDefects = 2;
             QvtLinkSetConfig(&config);
         },
         {},
         true},
        {"status for the list fails",
         [&] {
             sim.Script(Command::Status, Reply::Normal());
             sim.Script(Command::Status, Reply::Error({"Busy"}));
         },
         {},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        sim.SetDefects({RawDefect{1, 1, 1, 1, 1}, RawDefect{2, 2, 2, 2, 2}, RawDefect{3, 3, 3, 3, 3}});
        AppendDefect(*doc, {7, 7, 7, 7, 7});
        doc->CurrentDefects.step1Done = 1;
        doc->CurrentDefects.step2Done = 1;
        c.arrange();
        const int revision = doc->CadRevision;
        const size_t mark = LogMark();

        EXPECT_EQ(doc->GetQvtDefects(), 0);

        EXPECT_EQ(doc->CurrentDefects.defects.GetSize(), 1);
        EXPECT_EQ(doc->CurrentDefects.step1Done, 1);
        EXPECT_EQ(doc->CurrentDefects.step2Done, 1);
        EXPECT_EQ(doc->CadRevision, revision);
        EXPECT_EQ(doc->CadOverlayStale, 1);
        EXPECT_EQ(MessageTexts(), c.messages);
        const auto lines = LinesSince(mark);
        if (c.messages.empty())
            EXPECT_EQ(lines,
                      std::vector<std::string>{"***** Error: Failed to get the defect list from QVT *****"});
        else
            EXPECT_TRUE(lines.empty());
        const auto requests = sim.Requests();
        EXPECT_EQ(std::count(requests.begin(), requests.end(), Command::GetDefectList),
                  c.listRequested ? 1 : 0);
        ExpectClosed();
    }
}

} // namespace
} // namespace document_test
