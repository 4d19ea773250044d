// A vehicle the PLC served has one owner and exactly one end: stored, spooled, or named. Its mark on disk
// goes with its end, a vehicle dropped without one is named, and a marks file that cannot be written is
// said once for each change of the failure, not for every vehicle.
#include "DocumentFixture.h"

#include "document/ServedVehicle.h"
#include "document/VehiclesInFlight.h"

#include <algorithm>
#include <fstream>
#include <utility>

namespace document_test {
namespace {

class ServedVehicleTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        databasePath = UseLineDatabase();
        document::ForgetServedMarks();
    }
    void TearDown() override {
        document::ForgetServedMarks();
        DocumentTest::TearDown();
    }
    document::LogLine Log() {
        return [this](const CString& line) { log.push_back(line.GetString()); };
    }
    bool MarkedOnDisk(int32_t cid) const {
        const std::string marks = ReadText(document::ServedMarkFile());
        return marks.find(" " + std::to_string(cid) + " ") != std::string::npos;
    }
    static std::string NotStored(int32_t cid) {
        return "***** Error: Vehicle CID " + std::to_string(cid) +
               " was served by the PLC but neither stored nor spooled. *****";
    }

    std::string databasePath;
    std::vector<std::string> log;
};

TEST_F(ServedVehicleTest, EachEndTakesTheMarkAndNamesAsItsReasonSays) {
    struct Row {
        const char* end;
        void (*act)(document::ServedVehicle&);
        std::vector<std::string> named; // {} for a silent end
        bool counted;                   // counted toward the program's failing exit status
    };
    const Row rows[] = {
        {"stored", [](document::ServedVehicle& v) { v.Stored(); }, {}, false},
        {"spooled", [](document::ServedVehicle& v) { v.Spooled(); }, {}, false},
        {"named with its reason",
         [](document::ServedVehicle& v) { v.Named("the reason of CID 4711"); },
         {"the reason of CID 4711"},
         true},
        {"not stored", [](document::ServedVehicle& v) { v.NotStored(); }, {NotStored(4711)}, true},
        {"lost at the end",
         [](document::ServedVehicle& v) { v.LostAtTheEnd(); },
         {"***** Error: Vehicle CID 4711 is lost: the program ends while it is kept neither in the database "
          "nor on disk. *****"},
         true},
        {"dropped without an end",
         [](document::ServedVehicle& v) { document::ServedVehicle gone = std::move(v); },
         {NotStored(4711)},
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.end);
        log.clear();
        const int lostBefore = document::VehiclesNamedNotStored();
        document::ServedVehicle vehicle = document::ServedVehicle::BeginRead(Log());
        EXPECT_TRUE(vehicle);
        vehicle.Served(4711);
        EXPECT_TRUE(MarkedOnDisk(4711));
        row.act(vehicle);
        EXPECT_FALSE(vehicle);
        EXPECT_FALSE(fs::exists(document::ServedMarkFile())) << "the mark goes with the end";
        EXPECT_EQ(log, row.named);
        EXPECT_EQ(document::VehiclesNamedNotStored() - lostBefore, row.counted ? 1 : 0);
        // One end only: a second one, or the vehicle's own destruction, names nothing more.
        vehicle.NotStored();
        vehicle.LostAtTheEnd();
        EXPECT_EQ(log, row.named);
    }
}

// A read that gives no vehicle ends without a word; a move hands the vehicle over whole.
TEST_F(ServedVehicleTest, AMoveHandsTheVehicleOverAndAReadWithoutAVehicleEndsSilently) {
    {
        document::ServedVehicle read = document::ServedVehicle::BeginRead(Log());
        read.NoneServed();
    }
    EXPECT_TRUE(log.empty());
    document::ServedVehicle owner;
    {
        document::ServedVehicle first = document::ServedVehicle::BeginRead(Log());
        first.Served(4712);
        owner = std::move(first);
        EXPECT_FALSE(first);
    }
    EXPECT_TRUE(log.empty()) << "the moved-from vehicle names nothing";
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner.Cid(), 4712);
    // Assigning another over a held vehicle ends the held one first.
    document::ServedVehicle second = document::ServedVehicle::BeginRead(Log());
    second.Served(4713);
    owner = std::move(second);
    EXPECT_EQ(log, std::vector<std::string>{NotStored(4712)});
    owner.Stored();
    EXPECT_FALSE(fs::exists(document::ServedMarkFile()));
}

// Neither spool can take the marks: said once, not for every vehicle, and said again after the marks
// could be kept for a while and then could not.
TEST_F(ServedVehicleTest, MarksThatCannotBeKeptAreSaidOncePerChange) {
    const fs::path spool = document::SpoolFolderOf(databasePath);
    const fs::path state = home / "state";
    fs::remove_all(state);
    std::ofstream(state) << "not a folder\n";
    const auto block = [&] { std::ofstream(spool) << "not a folder\n"; };
    const auto failures = [&] {
        return std::count_if(log.begin(), log.end(), [](const std::string& line) {
            return line.find("The vehicles being scanned cannot be kept on disk") != std::string::npos;
        });
    };
    block();
    for (int32_t cid : {4711, 4712, 4713}) {
        document::ServedVehicle v = document::ServedVehicle::BeginRead(Log());
        v.Served(cid);
        v.Stored();
    }
    EXPECT_EQ(failures(), 1);
    fs::remove(spool);
    {
        document::ServedVehicle v = document::ServedVehicle::BeginRead(Log());
        v.Served(4714);
        EXPECT_TRUE(MarkedOnDisk(4714));
        v.Stored();
    }
    EXPECT_EQ(failures(), 1);
    fs::remove_all(spool);
    block();
    for (int32_t cid : {4715, 4716}) {
        document::ServedVehicle v = document::ServedVehicle::BeginRead(Log());
        v.Served(cid);
        v.Stored();
    }
    EXPECT_EQ(failures(), 2);
    fs::remove(spool);
}

} // namespace
} // namespace document_test
