// The files a program keeps beside the vehicle database belong to it: another program's spool files
// and marks are left alone while it runs and claimed once it has ended, and the marks an ended program
// left name only the vehicles that are neither in the database nor in a spool.
#include "DocumentFixture.h"

#include "document/ComponentObjects.h"
#include "document/ProcessOwner.h"
#include "document/VehicleSpool.h"
#include "document/VehiclesInFlight.h"
#include "document/VehiclesNotStored.h"
#include "document/WaitingVehicles.h"
#include "kortabase/new_database.h"
#include "temp_database.h"

#include "support/BuildPaths.h"
#include "support/FileMode.h"
#include "support/RunProgram.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <ctime>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <set>
#include <thread>

#include <fcntl.h>
#include <linux/capability.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Runs work in a thread of its own that reads and writes files as their modes allow, as a user other than
// root does: a process run by root otherwise opens a file of mode 0 and writes in a folder of mode 0555.
void RunWithoutFileModeOverride(const std::function<void()>& work) {
    std::thread([&] {
        if (::geteuid() == 0) {
            // Capabilities belong to a thread: the test's other threads keep theirs.
            __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
            __user_cap_data_struct caps[2]{};
            ASSERT_EQ(::syscall(SYS_capget, &header, caps), 0);
            for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
                caps[cap / 32].effective &= ~(1u << (cap % 32));
            ASSERT_EQ(::syscall(SYS_capset, &header, caps), 0);
        }
        work();
    }).join();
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
        databasePath = UseLineDatabase();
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

    std::vector<document::RefusedSpoolFile> refused;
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
    const int namedBefore = document::VehiclesNamedNotStored();
    document::ReportVehiclesOfEarlierRun([&](const CString& line) { log.push_back(line.GetString()); });
    EXPECT_EQ(document::VehiclesNamedNotStored() - namedBefore, 3) << "each naming counts";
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

// Marks an ended program left in a folder that cannot be written cannot be cleared, by it or by a later
// start: each start names their vehicles, saying that a run before may have named them already.
TEST_F(SpoolOwnershipTest, MarksThatCannotBeClearedAreNamedAtEveryStartAsMaybeNamedBefore) {
    kortabase::CreateDatabaseFile(databasePath);
    const std::string t = std::to_string(std::time(nullptr) - 3600);
    WriteText(spool / ("in-flight-" + kEndedTag), "varnolux vehicles in flight 2\n1 4713 " + t + "\n");
    fs::permissions(spool, fs::perms::owner_read | fs::perms::owner_exec);
    for (const int start : {1, 2}) {
        SCOPED_TRACE(start);
        document::ForgetServedMarks();
        std::vector<std::string> log;
        const int namedBefore = document::VehiclesNamedNotStored();
        RunWithoutFileModeOverride([&] {
            document::ReportVehiclesOfEarlierRun(
                [&](const CString& line) { log.push_back(line.GetString()); });
        });
        EXPECT_EQ(log,
                  std::vector<std::string>{"***** Error: Vehicle CID 4713 was served by the PLC but neither "
                                           "stored nor spooled; a run before may have named it already. "
                                           "*****"});
        EXPECT_EQ(document::VehiclesNamedNotStored() - namedBefore, 1);
    }
    fs::permissions(spool, fs::perms::owner_all);
}

// The spool files take the database file's own mode, whatever the umask leaves: a private database
// keeps private spool files, and a file rewritten after the database's mode changed follows it.
TEST_F(SpoolOwnershipTest, SpoolFilesTakeTheModeOfTheDatabaseFile) {
    kortabase::CreateDatabaseFile(databasePath);
    const test_support::UmaskScope umask(022);
    const auto log = [](const CString& line) { ADD_FAILURE() << line.GetString(); };
    document::SpooledVehicle vehicle = Vehicle(4711, 1);
    const uint64_t mark = document::MarkPlcRead(log);
    ASSERT_NE(mark, 0u);
    for (const int mode : {0600, 0640, 0600}) {
        SCOPED_TRACE(mode);
        fs::permissions(databasePath, static_cast<fs::perms>(mode));
        std::string error;
        if (vehicle.file.empty())
            ASSERT_TRUE(document::VehicleSpool(spool.string()).Write(vehicle, error)) << error;
        else
            ASSERT_TRUE(document::VehicleSpool::Rewrite(vehicle, error)) << error;
        EXPECT_EQ(test_support::FileMode(vehicle.file), mode);
        ASSERT_TRUE(document::MarkServedVehicle(mark, 4711, log));
        EXPECT_EQ(test_support::FileMode(document::ServedMarkFile()), mode);
    }
    document::ClearServedMark(mark);
}

// A file that stands in the spool folder under the name of a vehicle file or a marks file but is none
// (a FIFO, a folder, a file far larger than any real one, a damaged one), of a program that has ended.
struct HostileSpoolFile {
    const char* name;
    // Makes it in the spool folder; the path the log names it by.
    std::function<fs::path(const fs::path& spool)> make;
    // The log line that names it, from that path and the name it is set aside under.
    std::function<std::string(const std::string& path, const std::string& aside)> said;
};

void PrintTo(const HostileSpoolFile& file, std::ostream* out) {
    *out << file.name;
}

fs::path MakeFifo(const fs::path& path) {
    fs::create_directories(path.parent_path());
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
    return path;
}

// Makes a file of text followed by a hole up to bytes: larger than any real file, with no room on disk.
fs::path MakeLarge(const fs::path& path, const std::string& text, std::uintmax_t bytes) {
    WriteText(path, text);
    fs::resize_file(path, bytes);
    return path;
}

std::string VehicleNotRead(const std::string& path, const std::string& why, const std::string& aside) {
    return "***** Error: A waiting vehicle cannot be read: " + path + ": " + why + "; the file is kept as " +
           aside + " *****";
}

std::string MarksNotRead(const std::string& path, const std::string& why, const std::string& aside) {
    return "***** Error: The vehicles an earlier run was scanning cannot all be read from " + path + " (" +
           why + "); the file is kept as " + aside + " *****";
}

const std::string kEndedVehicleName = kEndedTag + "-000000000001.vehicle";
constexpr std::uintmax_t kFarTooLarge = 64u << 20;

const HostileSpoolFile kHostileSpoolFiles[] = {
    {"FifoAsVehicleFile", [](const fs::path& spool) { return MakeFifo(spool / kEndedVehicleName); },
     [](const std::string& path, const std::string& aside) {
         return VehicleNotRead(path, "it is not a regular file", aside);
     }},
    {"FolderAsVehicleFile",
     [](const fs::path& spool) {
         fs::create_directories(spool / kEndedVehicleName);
         return spool / kEndedVehicleName;
     },
     [](const std::string& path, const std::string& aside) {
         return VehicleNotRead(path, "it is not a regular file", aside);
     }},
    {"OversizedVehicleFile",
     [](const fs::path& spool) {
         // Whole up to its end line, which the parser alone would take.
         return MakeLarge(spool / kEndedVehicleName, document::FormatSpooledVehicle(Vehicle(4718, 1)),
                          kFarTooLarge);
     },
     [](const std::string& path, const std::string& aside) {
         return VehicleNotRead(path, "it is larger than 27401024 bytes", aside);
     }},
    {"DamagedVehicleFile",
     [](const fs::path& spool) {
         const std::string whole = document::FormatSpooledVehicle(Vehicle(4717, 1));
         WriteText(spool / kEndedVehicleName, whole.substr(0, whole.find("defects 1\n") + 14));
         return spool / kEndedVehicleName;
     },
     [](const std::string& path, const std::string& aside) {
         return "***** Error: A waiting vehicle cannot be read: " + path +
                ": not a whole waiting-vehicle file; the file is kept as " + aside +
                ", and vehicle CID 4717 in it is not stored *****";
     }},
    {"VehicleFileDamagedInItsHead",
     [](const fs::path& spool) {
         WriteText(spool / kEndedVehicleName, "varnolux waiting vehicle 1\nsequence 1\nci");
         return spool / kEndedVehicleName;
     },
     [](const std::string& path, const std::string& aside) {
         return VehicleNotRead(path, "not a whole waiting-vehicle file", aside);
     }},
    {"UnreadableVehicleFile",
     [](const fs::path& spool) {
         WriteText(spool / kEndedVehicleName, document::FormatSpooledVehicle(Vehicle(4719, 1)));
         fs::permissions(spool / kEndedVehicleName, fs::perms::none);
         return spool / kEndedVehicleName;
     },
     [](const std::string& path, const std::string& aside) {
         return VehicleNotRead(path, "it cannot be opened (Permission denied)", aside);
     }},
    {"FifoAsMarksFile", [](const fs::path& spool) { return MakeFifo(spool / ("in-flight-" + kEndedTag)); },
     [](const std::string& path, const std::string& aside) {
         return MarksNotRead(path, "it is not a regular file", aside);
     }},
    {"FifoAsMarksFileAtItsClaimedName",
     [](const fs::path& spool) { return MakeFifo(spool / ("in-flight-" + kEndedTag + ".claimed1")); },
     [](const std::string& path, const std::string& aside) {
         return MarksNotRead(path, "it is not a regular file", aside);
     }},
    {"OversizedMarksFile",
     [](const fs::path& spool) {
         return MakeLarge(spool / ("in-flight-" + kEndedTag), "varnolux vehicles in flight 2\n1 4718 0\n",
                          kFarTooLarge);
     },
     [](const std::string& path, const std::string& aside) {
         return MarksNotRead(path, "it is larger than 1048576 bytes", aside);
     }},
};

// A start of the program with the database component registered: the marks earlier runs left, then the
// vehicles waiting in the spool, stored.
class SpoolFolderFilesTest : public SpoolOwnershipTest,
                             public ::testing::WithParamInterface<HostileSpoolFile> {
protected:
    void SetUp() override {
        SpoolOwnershipTest::SetUp();
        setenv("VARNOLUX_COM_REGISTRY", (home / "classes.ini").c_str(), 1);
        ASSERT_EQ(test_support::RunProgram(
                      {test_support::TargetFile("regsvr"), test_support::TargetFile("Kortabase")}),
                  0);
        kortabase::CreateDatabaseFile(databasePath);
    }
    void TearDown() override {
        SpoolOwnershipTest::TearDown();
        unsetenv("VARNOLUX_COM_REGISTRY");
    }

    // Runs a start in a thread of its own; false when it has not ended within a bound that no load
    // reaches. A start held by a FIFO is then let go by opening the FIFO for writing, so that the test
    // ends.
    bool StartEnds(const fs::path& fifo, std::vector<std::string>& log) {
        std::promise<void> ended;
        std::future<void> end = ended.get_future();
        // Files are opened as their modes allow, as the program's user opens them.
        std::thread start([&] {
            RunWithoutFileModeOverride([&] {
                const document::LogLine line = [&](const CString& text) { log.push_back(text.GetString()); };
                document::ReportVehiclesOfEarlierRun(line);
                document::StoreWaitingVehicles(line);
            });
            ended.set_value();
        });
        const bool inTime = end.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        while (end.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
            for (const auto& entry : fs::directory_iterator(fifo.parent_path()))
                if (entry.is_fifo())
                    if (const int fd = ::open(entry.path().c_str(), O_WRONLY | O_NONBLOCK); fd >= 0)
                        ::close(fd);
        start.join();
        return inTime;
    }
};

size_t LinesWith(const std::vector<std::string>& log, const std::string& part) {
    return static_cast<size_t>(std::count_if(log.begin(), log.end(), [&](const std::string& line) {
        return line.find(part) != std::string::npos;
    }));
}

// Each such file is refused at once and named, the start goes on with the files beside it, and the file
// is set aside so that the next start names it no more. A vehicle that a damaged file still names is
// named as not stored once, not again by the marks that also name it: with 4721, two vehicles named.
TEST_P(SpoolFolderFilesTest, IsRefusedByNameOnceAndTheStartGoesOn) {
    const HostileSpoolFile& file = GetParam();
    const fs::path hostile = file.make(spool);
    // Beside it, what another ended program left: a waiting vehicle, and its marks of 4721 (neither
    // stored nor spooled) and of 4717 (the damaged file's vehicle).
    const std::string otherEndedTag = "4194998-12345-0badc0de";
    WriteText(spool / (otherEndedTag + "-000000000002.vehicle"),
              document::FormatSpooledVehicle(Vehicle(4720, 2)));
    WriteText(spool / ("in-flight-" + otherEndedTag), "varnolux vehicles in flight 2\n1 4721 0\n2 4717 0\n");

    std::vector<std::string> log;
    const int namedBefore = document::VehiclesNamedNotStored();
    ASSERT_TRUE(StartEnds(hostile, log)) << "the start waited on " << hostile;
    EXPECT_EQ(document::VehiclesNamedNotStored() - namedBefore, 2) << ::testing::PrintToString(log);
    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(spool))
        if (entry.path().filename().string().ends_with(".damaged"))
            aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u) << ::testing::PrintToString(log);
    EXPECT_FALSE(fs::exists(fs::symlink_status(hostile)));
    EXPECT_EQ(LinesWith(log, file.said(hostile.string(), aside[0].string())), 1u)
        << ::testing::PrintToString(log);
    EXPECT_EQ(LinesWith(log, hostile.string()), 1u) << ::testing::PrintToString(log);
    EXPECT_EQ(LinesWith(log, "CID 4717"), 1u) << ::testing::PrintToString(log);
    EXPECT_EQ(LinesWith(log, "Vehicle CID 4721 was served by the PLC but neither stored nor spooled."), 1u)
        << ::testing::PrintToString(log);
    EXPECT_EQ(RawDb(databasePath).Int("SELECT COUNT(*) FROM Vehicles WHERE CID = 4720"), 1);
    EXPECT_EQ(RawDb(databasePath).Int("SELECT COUNT(*) FROM Vehicles WHERE CID <> 4720"), 0);

    document::ForgetServedMarks();
    document::ForgetWaitingVehicles();
    log.clear();
    const int namedAtTheFirstStart = document::VehiclesNamedNotStored();
    ASSERT_TRUE(StartEnds(hostile, log));
    EXPECT_TRUE(log.empty()) << ::testing::PrintToString(log);
    EXPECT_EQ(document::VehiclesNamedNotStored(), namedAtTheFirstStart);
    EXPECT_TRUE(fs::exists(fs::symlink_status(aside[0])));
}

INSTANTIATE_TEST_SUITE_P(HostileFiles, SpoolFolderFilesTest, ::testing::ValuesIn(kHostileSpoolFiles),
                         [](const ::testing::TestParamInfo<HostileSpoolFile>& file) {
                             return file.param.name;
                         });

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
