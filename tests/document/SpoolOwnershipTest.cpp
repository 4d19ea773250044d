// The files a program keeps beside the vehicle database belong to it: another program's spool files
// and marks are left alone while it runs and claimed once it has ended, and the marks an ended program
// left name only the vehicles that are neither in the database nor in a spool.
#include "DocumentFixture.h"

#include "document/ComponentObjects.h"
#include "document/ProcessOwner.h"
#include "document/VehicleSpool.h"
#include "document/VehiclesInFlight.h"
#include "document/WaitingVehicles.h"
#include "kortabase/new_database.h"
#include "temp_database.h"

#include "support/BuildPaths.h"
#include "support/RunProgram.h"

#include <algorithm>
#include <csignal>
#include <ctime>
#include <fstream>
#include <iterator>
#include <set>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace document_test {
namespace {

using kortabase_test::RawDb;

// A process that stands for another program on the same database while it lives.
class OtherProgram {
public:
    OtherProgram() {
        char sleep[] = "/bin/sleep", forever[] = "600";
        char* argv[] = {sleep, forever, nullptr};
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv, environ) != 0)
            pid_ = -1;
    }
    ~OtherProgram() { End(); }
    std::string Tag() const { return document::ProcessTag(pid_); }
    void End() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0); // reaped: a zombie still has its /proc entry
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
};

// A tag of the form programs use, of a process that does not run (ids stop below 2^22).
const std::string kEndedTag = "4194999-12345-0badc0de";

document::SpooledVehicle Vehicle(int32_t cid, uint64_t sequence) {
    document::SpooledVehicle v;
    v.sequence = sequence;
    v.cid = cid;
    v.style = 1;
    v.repairable = 1;
    v.archivePosition = -1;
    v.defects.push_back({4, 6.0, 1, 1, 2, 3, 0, 0, 1, 99999, 99999, 99999});
    return v;
}

void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::multiset<int32_t> Cids(const std::vector<document::SpooledVehicle>& vehicles) {
    std::multiset<int32_t> out;
    for (const auto& v : vehicles)
        out.insert(v.cid);
    return out;
}

class SpoolOwnershipTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        databasePath = (home / "line" / "vehicles.sqlite").string();
        fs::create_directories(home / "line");
        profile->WriteProfileString(afx::kProfileSection, "VEHICLE_DATABASE", databasePath.c_str());
        spool = document::SpoolFolderOf(databasePath);
    }
    void TearDown() override {
        document::ReleaseComponentObjects();
        DocumentTest::TearDown();
    }

    std::string databasePath;
    fs::path spool;
};

// A running program's file is neither taken nor overwritten; an ended program's and one of an earlier
// version are claimed, each under a name of this program, and the running one's once it has ended.
TEST_F(SpoolOwnershipTest, OnlyFilesOfEndedProgramsAreClaimed) {
    OtherProgram other;
    ASSERT_FALSE(other.Tag().empty());
    const fs::path running = spool / (other.Tag() + "-000000000001.vehicle");
    WriteText(running, document::FormatSpooledVehicle(Vehicle(101, 1)));
    WriteText(spool / (kEndedTag + "-000000000001.vehicle"), document::FormatSpooledVehicle(Vehicle(102, 1)));
    WriteText(spool / "000000000002.vehicle", document::FormatSpooledVehicle(Vehicle(103, 2)));

    // This program's own first vehicle has the same sequence as the running program's.
    document::SpooledVehicle own = Vehicle(104, 1);
    std::string error;
    ASSERT_TRUE(document::VehicleSpool(spool.string()).Write(own, error)) << error;
    EXPECT_EQ(test_support::ReadText(running), document::FormatSpooledVehicle(Vehicle(101, 1)));

    std::vector<std::string> refused;
    uint64_t next = 2;
    const auto loaded = document::VehicleSpool(spool.string()).Load(refused, next);
    EXPECT_TRUE(refused.empty());
    EXPECT_EQ(Cids(loaded), (std::multiset<int32_t>{102, 103, 104}));
    std::set<uint64_t> sequences;
    for (const auto& v : loaded) {
        EXPECT_EQ(fs::path(v.file).filename().string().rfind(document::OwnProcessTag() + "-", 0), 0u)
            << v.file;
        EXPECT_TRUE(fs::exists(v.file)) << v.file;
        sequences.insert(v.sequence);
    }
    EXPECT_EQ(sequences.size(), 3u) << "each vehicle has its own place in the line";
    EXPECT_TRUE(fs::exists(running));

    other.End();
    const auto later = document::VehicleSpool(spool.string()).Load(refused, next);
    EXPECT_EQ(Cids(later), (std::multiset<int32_t>{101, 102, 103, 104}));
    EXPECT_FALSE(fs::exists(running)) << "claimed under this program's name";
}

// The marks an ended program left, against what the database and the spools hold.
TEST_F(SpoolOwnershipTest, MarksOfAnEndedProgramNameOnlyVehiclesNeitherStoredNorSpooled) {
    kortabase::CreateDatabaseFile(databasePath);
    const std::time_t now = std::time(nullptr);
    const std::time_t hourAgo = now - 3600;
    auto stamp = [](std::time_t t, const char* format) {
        std::tm local{};
        localtime_r(&t, &local);
        char text[32];
        std::strftime(text, sizeof text, format, &local);
        return std::string(text);
    };
    // 4712 stored after its read; 4714 stored once before, on an earlier pass of the line.
    RawDb db(databasePath);
    for (const auto& [cid, when] : {std::pair{4712, now}, std::pair{4714, hourAgo - 86400}})
        db.Exec("INSERT INTO Vehicles (CID, DateScanned) VALUES (" + std::to_string(cid) + ", '" +
                stamp(when, "%Y-%m-%d %H:%M:%S") + "');");
    // 4711 in the second spool, renamed there before its mark went.
    WriteText(fs::path(document::SecondSpoolFolderOf(databasePath)) / (kEndedTag + "-000000000003.vehicle"),
              document::FormatSpooledVehicle(Vehicle(4711, 3)));
    const std::string t = std::to_string(hourAgo);
    WriteText(spool / ("in-flight-" + kEndedTag), "varnolux vehicles in flight 2\n1 4711 " + t + "\n2 4712 " +
                                                      t + "\n3 4713 " + t + "\n4 4714 " + t + "\n5 0 " + t +
                                                      " PLC read in progress\n");
    OtherProgram other;
    const fs::path runningMarks = spool / ("in-flight-" + other.Tag());
    WriteText(runningMarks, "varnolux vehicles in flight 2\n1 4715 " + t + "\n");

    std::vector<std::string> log;
    document::ReportVehiclesOfEarlierRun([&](const CString& line) { log.push_back(line.GetString()); });
    EXPECT_EQ(log,
              (std::vector<std::string>{
                  "***** Error: Vehicle CID 4713 was served by the PLC but neither stored nor spooled. *****",
                  "***** Error: Vehicle CID 4714 was served by the PLC but neither stored nor spooled. *****",
                  "***** Error: The program ended during the PLC read at " + stamp(hourAgo, "%H:%M:%S") +
                      "; that vehicle is unknown to the database. *****"}));
    EXPECT_TRUE(fs::exists(runningMarks)) << "a running program's marks stay";
    for (const auto& entry : fs::directory_iterator(spool))
        EXPECT_EQ(entry.path().filename().string().find(kEndedTag), std::string::npos) << entry.path();

    // The next start names nothing again.
    document::ForgetServedMarks();
    log.clear();
    document::ReportVehiclesOfEarlierRun([&](const CString& line) { log.push_back(line.GetString()); });
    EXPECT_TRUE(log.empty());
}

// A marks file torn by a power cut: what can be read of it is named, the file itself is named and kept
// aside for a person to read, and the next start takes it no more.
TEST_F(SpoolOwnershipTest, ATornMarksFileIsNamedAndKeptAside) {
    kortabase::CreateDatabaseFile(databasePath);
    const std::string t = std::to_string(std::time(nullptr) - 3600);
    const fs::path torn = spool / ("in-flight-" + kEndedTag);
    WriteText(torn, "varnolux vehicles in flight 2\n1 4713 " + t + "\n2 47");
    std::vector<std::string> log;
    document::ReportVehiclesOfEarlierRun([&](const CString& line) { log.push_back(line.GetString()); });
    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(spool))
        if (entry.path().filename().string().ends_with(".damaged"))
            aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(
        log,
        (std::vector<std::string>{
            "***** Error: The vehicles an earlier run was scanning cannot all be read from " + torn.string() +
                "; the file is kept as " + aside[0].string() + " *****",
            "***** Error: Vehicle CID 4713 was served by the PLC but neither stored nor spooled. *****"}));
    std::ifstream in(aside[0], std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
              "varnolux vehicles in flight 2\n1 4713 " + t + "\n2 47");

    document::ForgetServedMarks();
    log.clear();
    document::ReportVehiclesOfEarlierRun([&](const CString& line) { log.push_back(line.GetString()); });
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(fs::exists(aside[0]));
}

// This program's marks go to a file of its own, and to the second spool when the spool beside the
// database cannot be made; a read's mark carries the CID once the PLC has answered.
TEST_F(SpoolOwnershipTest, MarksAreKeptInAFileOfTheirOwnAndCompletedAfterTheRead) {
    OtherProgram other;
    const fs::path otherMarks = spool / ("in-flight-" + other.Tag());
    WriteText(otherMarks, "varnolux vehicles in flight 2\n1 4715 0\n");
    for (const bool spoolBlocked : {false, true}) {
        SCOPED_TRACE(spoolBlocked ? "a file where the spool folder should be" : "the spool folder");
        document::ForgetServedMarks();
        if (spoolBlocked) {
            fs::remove_all(spool);
            WriteText(spool, "not a folder");
        }
        const auto log = [](const CString& line) { ADD_FAILURE() << line.GetString(); };
        const uint64_t mark = document::MarkPlcRead(log);
        ASSERT_NE(mark, 0u);
        const fs::path file = document::ServedMarkFile();
        EXPECT_EQ(file.parent_path().string(),
                  spoolBlocked ? document::SecondSpoolFolderOf(databasePath) : spool.string());
        EXPECT_NE(test_support::ReadText(file).find(" 0 "), std::string::npos) << "a read in progress";
        ASSERT_TRUE(document::MarkServedVehicle(mark, 4716, log));
        EXPECT_NE(test_support::ReadText(file).find(" 4716 "), std::string::npos);
        document::ClearServedMark(mark);
        EXPECT_FALSE(fs::exists(file));
        if (!spoolBlocked) {
            EXPECT_EQ(test_support::ReadText(otherMarks), "varnolux vehicles in flight 2\n1 4715 0\n");
        }
    }
}

} // namespace
} // namespace document_test
