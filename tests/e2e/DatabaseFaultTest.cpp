// Database faults while the line runs: qvt-sim and plc-sim on 127.0.0.1, the components made by
// class id, the vehicle database an SQLite file in a folder of the test's own. Each fault is made for
// real (a lock held by another process, a full or read-only file system mounted by the test, the
// file deleted or replaced, another program switching it to write-ahead-log mode and reading) and healed
// again; every vehicle the PLC served must then be stored once, in line order, with all its defects.
#include "CertifiedLineTest.h"

#include "document/VehiclesInFlight.h"
#include "document/WaitingVehicles.h"
#include "kortabase/new_database.h"
#include "qvtlink/QvtLink.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace document_test {
namespace {

using namespace std::chrono_literals;

// Stored defects of every vehicle (two in the tool area, one in the scanner band), and one that is not.
constexpr int kStoredDefects = 3;

// Environment of the child runs of this program: the kill point, and the folder of the database.
constexpr const char* kKillAtVariable = "VARNOLUX_TEST_KILL_AT";
constexpr const char* kDatabaseFolderVariable = "VARNOLUX_TEST_DATABASE_FOLDER";
constexpr const char* kLockVariable = "VARNOLUX_TEST_LOCK_DATABASE";

struct StoredVehicle {
    int vehicleId;
    int cid;
    int defects;
};

// What the database file holds, read as another program would.
std::vector<StoredVehicle> StoredVehicles(const std::string& path) {
    std::vector<StoredVehicle> out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << path;
        sqlite3_close(db);
        return out;
    }
    sqlite3_stmt* s = nullptr;
    const char* sql =
        "SELECT v.VehicleID, v.CID, (SELECT COUNT(*) FROM Defects d WHERE d.VehicleID = v.VehicleID) "
        "FROM Vehicles v ORDER BY v.VehicleID";
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK) {
        while (sqlite3_step(s) == SQLITE_ROW)
            out.push_back({sqlite3_column_int(s, 0), sqlite3_column_int(s, 1), sqlite3_column_int(s, 2)});
    } else {
        ADD_FAILURE() << sqlite3_errmsg(db);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
}

std::vector<int> Cids(const std::vector<StoredVehicle>& vehicles) {
    std::vector<int> out;
    for (const auto& v : vehicles)
        out.push_back(v.cid);
    return out;
}

// Mounts made by a test, taken away again at its end. Where the process may not mount, the test
// is skipped with the reason.
class Mounts {
public:
    ~Mounts() {
        for (auto it = made_.rbegin(); it != made_.rend(); ++it)
            ::umount2(it->c_str(), MNT_DETACH);
    }
    std::string Tmpfs(const fs::path& at, const char* size) {
        const std::string options = std::string("size=") + size;
        if (::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) != 0)
            return Reason("a tmpfs", errno);
        made_.push_back(at);
        return {};
    }
    // from seen again at to, read-only.
    std::string ReadOnlyBind(const fs::path& from, const fs::path& to) {
        if (::mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return Reason("a bind mount", errno);
        made_.push_back(to);
        if (::mount(nullptr, to.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            return Reason("a read-only bind mount", errno);
        return {};
    }
    void Unmount(const fs::path& at) {
        ASSERT_EQ(::umount2(at.c_str(), MNT_DETACH), 0) << std::strerror(errno);
        made_.erase(std::find(made_.begin(), made_.end(), at));
    }

private:
    static std::string Reason(const char* what, int error) {
        return std::string("this process cannot make ") + what + " (" + std::strerror(error) +
               "); the fault needs one";
    }
    std::vector<fs::path> made_;
};

// Starts this test program again to run one hidden test, with extra environment; returns its pid.
pid_t StartChild(const std::string& test, const std::vector<std::string>& environment) {
    std::vector<std::string> args = {"/proc/self/exe", "--gtest_filter=" + test,
                                     "--gtest_also_run_disabled_tests"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = environment;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    return pid;
}

class DatabaseFaultTest : public CertifiedLineTest {
protected:
    void SetUp() override {
        CertifiedLineTest::SetUp();
        if (const char* shared = std::getenv(kDatabaseFolderVariable)) {
            databaseFolder = shared;
        } else {
            databaseFolder = home / "db";
            fs::create_directories(databaseFolder);
            ASSERT_NO_FATAL_FAILURE(RegisterComponents());
        }
        databasePath = (databaseFolder / "DefectiveVehicles.sqlite").string();
        profile->WriteProfileString(afx::kProfileSection, "VEHICLE_DATABASE", databasePath.c_str());
        document::ForgetWaitingVehicles();
        document::ForgetServedMarks();
    }
    void TearDown() override {
        CertifiedLineTest::TearDown();
        document::ForgetWaitingVehicles();
        document::ForgetServedMarks();
    }

    // The database, the simulators and a certified document connected to the inspection system.
    void StartLine(bool makeDatabase = true) {
        if (makeDatabase)
            kortabase::CreateDatabaseFile(databasePath);
        ASSERT_NO_FATAL_FAILURE(StartSimulatorsAndDocument());
        doc->OnConnectAutoProcess();
        ASSERT_TRUE(QVTIsConnected());
    }

    // One vehicle through the line: the PLC serves it, the scan brings its defects.
    void Serve(int cid) {
        plc.LoadVehicle({cid, 1, "SM"});
        qvt.SetDefects({{20, 30, 2, 3, 6}, {60, 100, 2, 3, 6}, {150, 40, 2, 3, 6}, {250, 20, 2, 3, 6}});
        ASSERT_TRUE(messages.Notify(qvt, *doc, true));
        qvt.Disarm();
        ASSERT_TRUE(messages.Notify(qvt, *doc, false));
        served.push_back(cid);
    }
    void ServeSome(int count) {
        for (int i = 0; i < count; ++i)
            Serve(next++);
    }

    size_t LoggedCount(const std::string& part) const {
        const auto lines = LogLines(*doc);
        return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find(part) != std::string::npos;
        }));
    }
    // The copies kept of database files deleted or replaced under the program.
    std::vector<fs::path> LostCopies() const {
        std::vector<fs::path> out;
        for (const auto& f : fs::directory_iterator(databaseFolder))
            if (f.path().filename().string().rfind("DefectiveVehicles-lost-", 0) == 0)
                out.push_back(f.path());
        return out;
    }
    bool Logged(const std::string& part) const {
        const auto lines = LogLines(*doc);
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
    // The other program's sign that it holds what it was to hold.
    static bool WaitUntilExists(const fs::path& file) {
        for (int i = 0; i < 100 && !fs::exists(file); ++i)
            std::this_thread::sleep_for(100ms);
        return fs::exists(file);
    }
    void StoreWaiting() {
        document::StoreWaitingVehicles([this](const CString& line) { doc->AddToLog(line, 1); });
    }
    // The fault bit: vehicles wait, and the operator is told how many.
    void ExpectWaiting() {
        EXPECT_GT(document::WaitingVehicleCount(), 0);
        EXPECT_TRUE(Logged("to be stored in the database; "));
    }
    // Every vehicle served since `from` is in the file at path once, in order, with all its defects,
    // and none waits any longer.
    void ExpectAllStored(const std::string& path, size_t from = 0) {
        const auto stored = StoredVehicles(path);
        EXPECT_EQ(Cids(stored), std::vector<int>(served.begin() + static_cast<long>(from), served.end()));
        for (const auto& v : stored)
            EXPECT_EQ(v.defects, kStoredDefects) << "CID " << v.cid;
        EXPECT_EQ(document::WaitingVehicleCount(), 0);
        EXPECT_TRUE(!fs::exists(document::SpoolFolderOf(path)) ||
                    fs::is_empty(document::SpoolFolderOf(path)));
        EXPECT_EQ(doc->VehiclesProcessed, static_cast<int>(served.size()));
    }

    fs::path databaseFolder;
    std::string databasePath;
    std::vector<int> served;
    int next = 1001;
    Mounts mounts;
};

TEST_F(DatabaseFaultTest, LockedByAnotherProgramForAWhile) {
    StartLine();
    ServeSome(2);
    // Another program takes the database's write lock and keeps it for six seconds.
    const fs::path locked = home / "locked";
    const pid_t holder =
        StartChild("DatabaseFaultTest.DISABLED_HoldTheWriteLock",
                   {std::string(kLockVariable) + "=" + databasePath + "|" + locked.string()});
    ASSERT_GT(holder, 0);
    ASSERT_TRUE(WaitUntilExists(locked));
    ServeSome(2);
    ExpectWaiting();
    int status = 0;
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ServeSome(1); // the next store stores the waiting vehicles first
    ExpectAllStored(databasePath);
    EXPECT_TRUE(Logged("All waiting vehicles are stored in the database."));
}

TEST_F(DatabaseFaultTest, DISABLED_HoldTheWriteLock) {
    const std::string request = std::getenv(kLockVariable) ? std::getenv(kLockVariable) : "";
    const std::string path = request.substr(0, request.find('|'));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::ofstream(request.substr(request.find('|') + 1)) << "locked";
    std::this_thread::sleep_for(6s);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

TEST_F(DatabaseFaultTest, DiskFull) {
    if (const std::string why = mounts.Tmpfs(databaseFolder, "4m"); !why.empty())
        GTEST_SKIP() << why;
    StartLine();
    ServeSome(2);
    // Fill the file system to the last byte.
    const fs::path filler = databaseFolder / "filler";
    {
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        std::vector<char> block(4096, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        while (::write(fd, block.data(), 1) > 0) {
        }
        ::close(fd);
    }
    ServeSome(3);
    ExpectWaiting();
    fs::remove(filler);
    StoreWaiting(); // the timer's attempt
    ServeSome(1);
    ExpectAllStored(databasePath);
}

TEST_F(DatabaseFaultTest, ReadOnlyFileSystem) {
    StartLine();
    ServeSome(2);
    // The folder is seen read-only from now on; the next database object opens the file through it.
    if (const std::string why = mounts.ReadOnlyBind(databaseFolder, databaseFolder); !why.empty())
        GTEST_SKIP() << why;
    document::ReleaseComponentObjects();
    ServeSome(2);
    ExpectWaiting();
    EXPECT_FALSE(fs::exists(document::SpoolFolderOf(databasePath)) &&
                 !fs::is_empty(document::SpoolFolderOf(databasePath)))
        << "nothing can be written beside the database: the vehicles wait in memory";
    mounts.Unmount(databaseFolder);
    ServeSome(1);
    ExpectAllStored(databasePath);
}

// The database file deleted while the line runs: the next store says so as an error, names the
// vehicles stored in the deleted file and keeps a copy of it, and the file made again gives ids that go
// on from the old ones, so that no id in the log names two vehicles.
TEST_F(DatabaseFaultTest, FileDeletedIsSaidAndKeptInACopyAndIdsGoOn) {
    StartLine();
    ServeSome(2);
    fs::remove(databasePath);
    const size_t afterDeletion = served.size();
    ServeSome(3);
    ExpectAllStored(databasePath, afterDeletion);
    const auto stored = StoredVehicles(databasePath);
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored.front().vehicleId, 3);

    EXPECT_TRUE(Logged("was deleted or replaced while the program ran"));
    EXPECT_TRUE(Logged("A new database was made at its path"));
    EXPECT_TRUE(Logged("The 2 vehicles this program had stored in that file since it started are not in the "
                       "database now at its path: IDs 1, 2"));
    EXPECT_NE(document::DatabaseNotice().find("deleted or replaced"), std::string::npos);
    for (int id = 1; id <= 5; ++id)
        EXPECT_EQ(LoggedCount("ID: " + std::to_string(id) + "    CID"), 1) << "ID " << id;

    const std::vector<fs::path> copies = LostCopies();
    ASSERT_EQ(copies.size(), 1u);
    const auto kept = StoredVehicles(copies[0].string());
    EXPECT_EQ(Cids(kept), std::vector<int>(served.begin(), served.begin() + 2));
    for (const auto& v : kept)
        EXPECT_EQ(v.defects, kStoredDefects);
}

TEST_F(DatabaseFaultTest, FileReplacedIsSaidAndTheOldFileGetsNothing) {
    StartLine();
    ServeSome(2);
    // The old file stays readable under a second name; a new database takes its place.
    const std::string old = (databaseFolder / "old.sqlite").string();
    fs::create_hard_link(databasePath, old);
    const std::string fresh = (databaseFolder / "fresh.sqlite").string();
    kortabase::CreateDatabaseFile(fresh);
    fs::rename(fresh, databasePath);
    const size_t afterReplacement = served.size();
    ServeSome(3);
    ExpectAllStored(databasePath, afterReplacement);
    EXPECT_EQ(Cids(StoredVehicles(old)), std::vector<int>(served.begin(), served.begin() + 2));
    EXPECT_TRUE(Logged("was deleted or replaced while the program ran"));
    EXPECT_TRUE(Logged("The program now uses the file at its path."));
    EXPECT_TRUE(Logged("are not in the database now at its path: IDs 1, 2"));
    EXPECT_FALSE(document::DatabaseNotice().empty());
}

// Another program switches the database to write-ahead-log mode while the line runs and holds a read
// transaction open in it for a while, then ends: every vehicle served meanwhile and after is stored.
TEST_F(DatabaseFaultTest, AnotherProgramSwitchingToWalAndReadingLosesNothing) {
    StartLine();
    ServeSome(2);
    const fs::path reading = home / "reading";
    const pid_t reader =
        StartChild("DatabaseFaultTest.DISABLED_SwitchToWalAndRead",
                   {std::string(kLockVariable) + "=" + databasePath + "|" + reading.string()});
    ASSERT_GT(reader, 0);
    ASSERT_TRUE(WaitUntilExists(reading));
    ServeSome(3);
    int status = 0;
    ASSERT_EQ(waitpid(reader, &status, 0), reader);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other program could not do its part";
    ServeSome(2);
    StoreWaiting(); // the timer's attempt
    ExpectAllStored(databasePath);
}

// The other program: the file in write-ahead-log mode, and a read transaction kept for five seconds.
TEST_F(DatabaseFaultTest, DISABLED_SwitchToWalAndRead) {
    const std::string request = std::getenv(kLockVariable) ? std::getenv(kLockVariable) : "";
    const std::string path = request.substr(0, request.find('|'));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt* mode = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode=WAL", -1, &mode, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(mode), SQLITE_ROW);
    ASSERT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(mode, 0)), "wal");
    sqlite3_finalize(mode);
    ASSERT_EQ(sqlite3_exec(db, "BEGIN; SELECT count(*) FROM Vehicles;", nullptr, nullptr, nullptr),
              SQLITE_OK);
    std::ofstream(request.substr(request.find('|') + 1)) << "reading";
    std::this_thread::sleep_for(5s);
    ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// The program is killed at a chosen point of a store (a run of this test program on the same
// database, with simulators of its own); its next start completes the vehicle from the spool.
TEST_F(DatabaseFaultTest, KilledInTheStoreIsCompletedAtTheNextStart) {
    struct Case {
        const char* point;
        bool forgetTheMark;  // killed between the vehicle's commit and the file's note of its row
        bool vehicleRowLeft; // the killed store left the row without defects
    };
    const Case cases[] = {{"vehicle", false, true},
                          {"vehicle", true, true},
                          {"defects", false, true},
                          {"stored", false, false}};
    kortabase::CreateDatabaseFile(databasePath);
    int cid = 5001;
    std::vector<int> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.point) + (c.forgetTheMark ? " before the mark" : ""));
        const pid_t child =
            StartChild("DatabaseFaultTest.DISABLED_KilledAt",
                       {std::string(kKillAtVariable) + "=" + c.point + ":" + std::to_string(cid),
                        std::string(kDatabaseFolderVariable) + "=" + databaseFolder.string(),
                        "TMPDIR=" + home.string()});
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
        expected.push_back(cid);

        auto stored = StoredVehicles(databasePath);
        ASSERT_FALSE(stored.empty());
        EXPECT_EQ(stored.back().cid, cid);
        EXPECT_EQ(stored.back().defects, c.vehicleRowLeft ? 0 : kStoredDefects);
        const fs::path spool = document::SpoolFolderOf(databasePath);
        if (c.forgetTheMark) {
            for (const auto& entry : fs::directory_iterator(spool)) {
                std::string text = ReadText(entry.path());
                const size_t at = text.find("\nvehicleid ");
                ASSERT_NE(at, std::string::npos);
                text.replace(at, text.find('\n', at + 1) - at, "\nvehicleid 0");
                std::ofstream(entry.path(), std::ios::binary | std::ios::trunc) << text;
            }
        }

        // The next start: new objects, nothing in memory, the spool read from disk.
        document::ReleaseComponentObjects();
        document::ForgetWaitingVehicles();
        document::ForgetServedMarks();
        std::vector<std::string> log;
        EXPECT_TRUE(
            document::StoreWaitingVehicles([&](const CString& line) { log.push_back(line.GetString()); }));
        stored = StoredVehicles(databasePath);
        EXPECT_EQ(Cids(stored), expected);
        for (const auto& v : stored)
            EXPECT_EQ(v.defects, kStoredDefects) << "CID " << v.cid;
        EXPECT_TRUE(!fs::exists(spool) || fs::is_empty(spool));
        ++cid;
    }
}

TEST_F(DatabaseFaultTest, DISABLED_KilledAt) {
    const std::string request = std::getenv(kKillAtVariable) ? std::getenv(kKillAtVariable) : "";
    const std::string point = request.substr(0, request.find(':'));
    const int cid = std::stoi(request.substr(request.find(':') + 1));
    StartLine(false);
    int pumpsInTheStore = 0;
    auto deliverOrDie = [&] {
        if (doc->StoringDefects()) {
            ++pumpsInTheStore;
            // The first pump comes right after the vehicle's commit, the last with every defect buffered.
            if ((point == "vehicle" && pumpsInTheStore == 1) ||
                (point == "defects" && pumpsInTheStore == kStoredDefects))
                ::kill(::getpid(), SIGKILL);
        } else if (point == "stored" && Logged("defects were stored into the database")) {
            ::kill(::getpid(), SIGKILL); // the next wait after the store, while the line is re-armed
        }
        messages.Deliver(*doc);
    };
    ui->OnPump(deliverOrDie);
    ui->OnSleep([&](unsigned) { deliverOrDie(); });
    Serve(cid);
    FAIL() << "not killed at " << point;
}

} // namespace
} // namespace document_test
