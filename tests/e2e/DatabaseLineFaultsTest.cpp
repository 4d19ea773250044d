// Faults of the vehicle database made for real while the operator program runs the demo line unattended
// on a virtual display: the file replaced by a restored backup or by a new file of kortabase-newdb, and an
// outside tool holding a read transaction. Each test counts the vehicles the PLC served against the
// vehicles stored in the file now at the path plus the vehicles the log names as not in it.
#include "DemoLineEnvironment.h"
#include "DemoLineRun.h"
#include "LineProcesses.h"

#include "demo/DemoInstallation.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "support/BuildPaths.h"
#include "support/XdndDrop.h"

#include <X11/Xlib.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

namespace {

using namespace line_test;
using namespace std::chrono_literals;

const std::string kVarnolux = test_support::BuildPath("src/application/ui/varnolux");

struct VehicleRow {
    int id;
    int cid;
    int archivePosition;
    int defectsCounted; // the vehicle's own counts
    int defectRows;
};

// The vehicles of a database file, read as another program would.
std::vector<VehicleRow> VehicleRows(const fs::path& file) {
    std::vector<VehicleRow> out;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, "unix"), SQLITE_OK) << file;
    // The program's commit locks the file for a moment; a reader waits for it.
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(
        sqlite3_prepare_v2(db,
                           "SELECT VehicleID, CID, FiducialsArchivePosition, NumRepairableDefects + "
                           "NumNonRepairableDefects, (SELECT COUNT(*) FROM Defects d WHERE d.VehicleID = "
                           "v.VehicleID) FROM Vehicles v ORDER BY VehicleID",
                           -1, &s, nullptr),
        SQLITE_OK)
        << sqlite3_errmsg(db);
    while (sqlite3_step(s) == SQLITE_ROW)
        out.push_back({sqlite3_column_int(s, 0), sqlite3_column_int(s, 1), sqlite3_column_int(s, 2),
                       sqlite3_column_int(s, 3), sqlite3_column_int(s, 4)});
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
}

// The ids of texts such as "IDs 1-3, 7" or "ID 4".
std::set<int> IdsOfText(const std::string& text) {
    std::set<int> ids;
    const std::regex range("(\\d+)(-(\\d+))?");
    for (std::sregex_iterator m(text.begin(), text.end(), range), end; m != end; ++m) {
        const int first = std::stoi((*m)[1].str());
        const int last = (*m)[3].matched ? std::stoi((*m)[3].str()) : first;
        for (int id = first; id <= last; ++id)
            ids.insert(id);
    }
    return ids;
}

class DatabaseLineFaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        work = fs::path(test_support::BuildPath()) / "tests" / "e2e" / "database-line-faults" / name;
        ASSERT_NO_FATAL_FAILURE(MakeDemoLine(work, layout, line));
    }
    void TearDown() override {
        for (pid_t* started : {&program, &qvtSim, &plcSim})
            KillStarted(*started);
    }

    // The simulators and the program: the inspection system scans on its own once armed, each scan taking
    // scanMs.
    void StartLine(int scans, int scanMs = 300) {
        std::vector<std::string> plc = {test_support::BuildPath("tools/plc-sim/plc-sim"), "--port",
                                        line.plcPort};
        for (const std::string& vehicle : line.vehicles)
            plc.insert(plc.end(), {"--vehicle", vehicle});
        plcSim = Spawn(plc, work / "plc-sim.txt");
        ASSERT_GT(plcSim, 0);
        qvtSim = Spawn({test_support::BuildPath("tools/qvt-sim/qvt-sim"), "--port", line.qvtPort, "--demo",
                        "--image-file", layout.SensorImage().string(), "--defect-area",
                        layout.DefectArea().string(), "--defects", "4,16", "--start-ms", "100", "--scan-ms",
                        std::to_string(scanMs), "--seed", "1"},
                       work / "qvt-sim.txt");
        ASSERT_GT(qvtSim, 0);
        for (const char* output : {"plc-sim.txt", "qvt-sim.txt"})
            ASSERT_TRUE(WaitUntil(
                [&] { return ReadFile(work / output).find("listening") != std::string::npos; }, 5s));
        program =
            Spawn({kVarnolux, "--process=" + layout.Document().string(), "--scans=" + std::to_string(scans)},
                  work / "varnolux.txt");
        ASSERT_GT(program, 0);
    }
    Finished WaitForProgram() { return WaitForExit(program, work / "varnolux.txt", 300s); }
    bool WaitForStored(size_t count) {
        return WaitUntil([&] { return VehicleRows(layout.Database()).size() >= count; }, 240s);
    }

    // The CIDs the PLC handed out, in order.
    std::vector<int> Served() const { return ServedCids(work / "plc-sim.txt", line.vehicles); }
    std::string Log() const { return ProgramLog(layout); }
    // The CIDs the log reports as lost on the line.
    std::vector<int> ReportedLost() const { return ReportedLostCids(Log()); }
    // The ids the log names as stored by the program in a file deleted or replaced, and not in the file
    // now at the path.
    std::set<int> NamedNotInTheDatabase() const {
        std::set<int> ids;
        const std::string log = Log();
        const std::regex named("not in the database now at its path[^:]*: (IDs? [0-9, -]+)");
        for (std::sregex_iterator m(log.begin(), log.end(), named), end; m != end; ++m)
            for (int id : IdsOfText((*m)[1].str()))
                ids.insert(id);
        return ids;
    }

    fs::path work;
    demo::DemoLayout layout;
    DemoLineEnvironment line;
    pid_t program = -1, qvtSim = -1, plcSim = -1;
};

enum class Replacement { RestoredBackup, NewFileOfKortabaseNewdb };

class DatabaseReplacedTest : public DatabaseLineFaultsTest,
                             public ::testing::WithParamInterface<Replacement> {};

// The database file is replaced while the line runs; afterwards no id names two vehicles across the
// file and its lost copies, the log names exactly the vehicles of the old file that the new one lacks,
// and every served vehicle is stored in the file or named.
TEST_P(DatabaseReplacedTest, NoIdNamesTwoVehiclesAndTheLogNamesWhatTheNewFileLacks) {
    const fs::path database = layout.Database();
    const fs::path backup = layout.StartupFolder() / "backup.sqlite";
    // Scans of 2 s: the replacement comes while vehicles are still to be stored, however long the backup
    // takes on a loaded machine.
    StartLine(12, 2000);
    ASSERT_TRUE(WaitForStored(2)) << ReadFile(work / "varnolux.txt");
    // The administrator's backup, taken as a reader would, between two vehicles (a vehicle's row and
    // its defects are two commits).
    auto complete = [](const std::vector<VehicleRow>& rows) {
        return !rows.empty() && std::all_of(rows.begin(), rows.end(), [](const VehicleRow& v) {
            return v.defectRows == v.defectsCounted;
        });
    };
    ASSERT_TRUE(WaitUntil(
        [&] {
            fs::remove(backup);
            sqlite3* from = nullptr;
            sqlite3* to = nullptr;
            sqlite3_open_v2(database.c_str(), &from, SQLITE_OPEN_READONLY, "unix");
            sqlite3_open_v2(backup.c_str(), &to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, "unix");
            sqlite3_busy_timeout(from, 10000);
            if (sqlite3_backup* copy = sqlite3_backup_init(to, "main", from, "main")) {
                sqlite3_backup_step(copy, -1);
                sqlite3_backup_finish(copy);
            }
            sqlite3_close(to);
            sqlite3_close(from);
            return complete(VehicleRows(backup));
        },
        60s));
    const size_t inBackup = VehicleRows(backup).size();
    ASSERT_TRUE(WaitForStored(inBackup + 2)) << ReadFile(work / "varnolux.txt");
    if (GetParam() == Replacement::RestoredBackup) {
        fs::rename(backup, database); // mv backup DefectiveVehicles.sqlite
    } else {
        const fs::path fresh = layout.StartupFolder() / "fresh.sqlite";
        const Finished made =
            RunCaptured({test_support::BuildPath("tools/kortabase-newdb/kortabase-newdb"), fresh.string()},
                        work / "newdb.txt");
        ASSERT_EQ(made.status, 0) << made.output;
        fs::rename(fresh, database);
    }
    const Finished run = WaitForProgram();
    EXPECT_EQ(run.status, 0) << run.output;
    const std::string log = Log();
    EXPECT_NE(log.find("was deleted or replaced while the program ran"), std::string::npos) << log;

    const std::vector<VehicleRow> now = VehicleRows(database);
    std::map<int, VehicleRow> lost; // id: the vehicle of a lost copy
    for (const auto& entry : fs::directory_iterator(layout.StartupFolder()))
        if (entry.path().filename().string().rfind("DefectiveVehicles-lost-", 0) == 0)
            for (const VehicleRow& v : VehicleRows(entry.path())) {
                const auto [at, added] = lost.emplace(v.id, v);
                EXPECT_TRUE(added ||
                            (at->second.cid == v.cid && at->second.archivePosition == v.archivePosition))
                    << "ID " << v.id << " names two vehicles in the lost copies";
            }
    ASSERT_FALSE(lost.empty());

    // No id names two vehicles across the file and its lost copies.
    std::set<int> heldNow;
    for (const VehicleRow& v : now) {
        EXPECT_EQ(v.defectRows, v.defectsCounted) << "vehicle " << v.cid;
        const auto it = lost.find(v.id);
        if (it != lost.end()) {
            EXPECT_TRUE(it->second.cid == v.cid && it->second.archivePosition == v.archivePosition)
                << "ID " << v.id << " names CID " << v.cid << " in the file and CID " << it->second.cid
                << " in a lost copy";
        }
        heldNow.insert(v.id);
    }
    // The log names the vehicles of the old file that the new one lacks, and only those. (A store whose
    // commit went into the old file just as it was replaced is stored again in the new one.)
    std::set<std::pair<int, int>> vehiclesNow;
    for (const VehicleRow& v : now)
        vehiclesNow.emplace(v.cid, v.archivePosition);
    std::set<int> lacking;
    for (const auto& [id, v] : lost)
        if (!heldNow.count(id) && !vehiclesNow.count({v.cid, v.archivePosition}))
            lacking.insert(id);
    const std::set<int> named = NamedNotInTheDatabase();
    EXPECT_EQ(named, lacking) << log;

    // Every served vehicle: in the file now at the path, or named (kept in a lost copy), or reported lost.
    std::multiset<int> accounted;
    for (const VehicleRow& v : now)
        accounted.insert(v.cid);
    for (int id : named)
        if (lost.count(id))
            accounted.insert(lost.at(id).cid);
    for (int cid : ReportedLost())
        accounted.insert(cid);
    const std::vector<int> served = Served();
    EXPECT_EQ(accounted, std::multiset<int>(served.begin(), served.end()))
        << "served " << served.size() << ", in the file " << now.size() << ", named " << named.size();
}

INSTANTIATE_TEST_SUITE_P(Replacements, DatabaseReplacedTest,
                         ::testing::Values(Replacement::RestoredBackup, Replacement::NewFileOfKortabaseNewdb),
                         [](const ::testing::TestParamInfo<Replacement>& replacement) {
                             return replacement.param == Replacement::RestoredBackup
                                        ? "RestoredBackup"
                                        : "NewFileOfKortabaseNewdb";
                         });

// How long the program's screen thread takes to answer the window manager's pings (_NET_WM_PING, which
// the toolkit answers from that thread), pinged one after another from a thread of the test.
class ScreenPinger {
public:
    explicit ScreenPinger(Window window) : window_(window), thread_([this] { Run(); }) {}
    ~ScreenPinger() {
        done_ = true;
        thread_.join();
    }
    ScreenPinger(const ScreenPinger&) = delete;
    ScreenPinger& operator=(const ScreenPinger&) = delete;

    // The longest wait for an answer since the last call; a ping still unanswered counts until now.
    std::chrono::milliseconds TakeLongestWait() {
        std::lock_guard<std::mutex> lock(mutex_);
        auto longest = longest_;
        if (waiting_)
            longest = std::max(longest, std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now() - sent_));
        longest_ = {};
        return longest;
    }
    int Answered() const { return answered_; }

private:
    void Run() {
        std::unique_ptr<Display, int (*)(Display*)> x(XOpenDisplay(nullptr), XCloseDisplay);
        if (!x)
            return;
        XSetErrorHandler(test_support::IgnoreXError);
        const Window root = DefaultRootWindow(x.get());
        const Atom protocols = XInternAtom(x.get(), "WM_PROTOCOLS", False);
        const Atom ping = XInternAtom(x.get(), "_NET_WM_PING", False);
        // The answer goes to the root window, to clients that watch its structure (the window manager's
        // eyes); the test watches too.
        XSelectInput(x.get(), root, StructureNotifyMask);
        for (long serial = 1; !done_; ++serial) {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = window_;
            event.xclient.message_type = protocols;
            event.xclient.format = 32;
            event.xclient.data.l[0] = static_cast<long>(ping);
            event.xclient.data.l[1] = serial;
            event.xclient.data.l[2] = static_cast<long>(window_);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                sent_ = std::chrono::steady_clock::now();
                waiting_ = true;
            }
            XSendEvent(x.get(), window_, False, NoEventMask, &event);
            XFlush(x.get());
            bool answered = false;
            while (!answered && !done_) {
                while (!answered && XPending(x.get()) > 0) {
                    XEvent reply;
                    XNextEvent(x.get(), &reply);
                    answered = reply.type == ClientMessage && reply.xclient.message_type == protocols &&
                               static_cast<Atom>(reply.xclient.data.l[0]) == ping &&
                               reply.xclient.data.l[1] == serial;
                }
                if (!answered)
                    std::this_thread::sleep_for(5ms);
            }
            if (answered) {
                std::lock_guard<std::mutex> lock(mutex_);
                longest_ = std::max(longest_, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  std::chrono::steady_clock::now() - sent_));
                waiting_ = false;
                ++answered_;
            }
            std::this_thread::sleep_for(20ms);
        }
    }

    Window window_;
    std::atomic<bool> done_{false};
    std::atomic<int> answered_{0};
    std::mutex mutex_;
    std::chrono::steady_clock::time_point sent_;
    bool waiting_ = false;
    std::chrono::milliseconds longest_{};
    std::thread thread_;
};

// An outside tool holds a read transaction on the database while the line runs: the vehicles wait in
// the spool, the screen keeps answering as it did before the hold, and once the tool lets go every
// vehicle is stored.
TEST_F(DatabaseLineFaultsTest, AnOutsideReaderNeitherFreezesTheScreenNorLosesAVehicle) {
    // The line runs as long with the database free as with it held: while the PLC serves this many
    // vehicles each time.
    constexpr size_t kVehiclesPerWindow = 4;
    constexpr int kScans = 30;
    StartLine(kScans);
    std::unique_ptr<Display, int (*)(Display*)> x(XOpenDisplay(nullptr), XCloseDisplay);
    ASSERT_NE(x, nullptr);
    Window frame = 0;
    ASSERT_TRUE(WaitUntil(
        [&] { return (frame = test_support::FindDropWindowOfProcess(x.get(), program)) != 0; }, 30s));
    ASSERT_TRUE(WaitForStored(2)) << ReadFile(work / "varnolux.txt");
    ScreenPinger pinger(frame);
    ASSERT_TRUE(WaitUntil([&] { return pinger.Answered() >= 3; }, 30s)) << "the screen answers no ping";

    // The screen's longest wait while the line runs and stores as usual: what this machine's load adds
    // to the program's own work, measured in this run.
    pinger.TakeLongestWait();
    const size_t servedBefore = Served().size();
    ASSERT_TRUE(WaitUntil([&] { return Served().size() >= servedBefore + kVehiclesPerWindow; }, 120s));
    const std::chrono::milliseconds before = pinger.TakeLongestWait();

    // The sqlite3 shell's BEGIN and SELECT, held.
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open_v2(layout.Database().c_str(), &reader, SQLITE_OPEN_READONLY, "unix"), SQLITE_OK);
    sqlite3_busy_timeout(reader, 10000);
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM Vehicles;", nullptr, nullptr, nullptr),
              SQLITE_OK);
    const size_t servedAtHold = Served().size();
    const size_t storedAtHold = [&] {
        size_t n = 0;
        sqlite3_exec(
            reader, "SELECT count(*) FROM Vehicles;",
            [](void* count, int, char** values, char**) {
                *static_cast<size_t*>(count) = std::stoul(values[0]);
                return 0;
            },
            &n, nullptr);
        return n;
    }();
    const bool heldWhileServing =
        WaitUntil([&] { return Served().size() >= servedAtHold + kVehiclesPerWindow; }, 120s);
    const std::chrono::milliseconds during = pinger.TakeLongestWait();
    sqlite3_exec(reader, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(reader);

    ASSERT_TRUE(heldWhileServing) << "the line served no " << kVehiclesPerWindow
                                  << " vehicles while the database was held";
    std::printf("The screen's longest wait for an answer: %lld ms before the hold, %lld ms during it\n",
                static_cast<long long>(before.count()), static_cast<long long>(during.count()));
    const Finished run = WaitForProgram();
    EXPECT_EQ(run.status, 0) << run.output;
    const std::string log = Log();
    // The hold met stores: vehicles waited, and were stored after it.
    EXPECT_NE(log.find("to be stored in the database; "), std::string::npos) << log;
    // A store that waits out the database's lock wait holds the screen for those 2 s on top of its own
    // work: every store during the hold does. A store that gives up after a tenth of that adds little.
    // Judged against the same program's longest wait with the database free, so that what the
    // machine's load adds to both windows is not taken for the fault.
    EXPECT_LT(during, before + 1000ms)
        << "the screen did not answer for " << during.count() << " ms while the database was held, against "
        << before.count() << " ms before";

    const std::vector<VehicleRow> stored = VehicleRows(layout.Database());
    EXPECT_GT(stored.size(), storedAtHold);
    std::multiset<int> accounted;
    for (const VehicleRow& v : stored) {
        accounted.insert(v.cid);
        EXPECT_EQ(v.defectRows, v.defectsCounted) << "vehicle " << v.cid;
    }
    for (int cid : ReportedLost())
        accounted.insert(cid);
    const std::vector<int> served = Served();
    EXPECT_EQ(served.size(), static_cast<size_t>(kScans));
    EXPECT_EQ(accounted, std::multiset<int>(served.begin(), served.end()))
        << "served " << served.size() << ", stored " << stored.size();
}

} // namespace
