// SQLite's hold on its files against what other code of the process and other processes do to them:
// locks that a close() elsewhere cannot drop, and no mapping of a file that someone can cut short.
#include "ado/ado_error.h"
#include "ado/connection.h"
#include "ado/file_guard.h"
#include "ado/recordset.h"
#include "support/LockProbe.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// SQLite's lock bytes of a database file.
constexpr off_t kPendingByte = 0x40000000;
constexpr off_t kReservedByte = kPendingByte + 1;

// Whether another process sees a lock of this process on the byte that would keep it from taking
// one of the given type.
bool LockedForOthers(const std::string& path, off_t byte, short type) {
    const std::optional<bool> seen = test_support::LockedForOthers(path, byte, 1, type);
    EXPECT_TRUE(seen.has_value()) << "the child process could not look at " << path;
    return seen.value_or(false);
}

// Runs SQL in the sqlite3 shell, as an operator's tool would; its exit status.
int Shell(const std::string& path, const std::string& sql) {
    const std::string command = "sqlite3 -cmd '.timeout 0' '" + path + "' \"" + sql + "\" >/dev/null 2>&1";
    return std::system(command.c_str());
}

bool MapsFileNamed(const std::string& part) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

// A database made with the plain system file system, in the given journal mode, with one table of
// rows. In write-ahead-log mode the rows stay in the log and its index when the connection closes,
// as another program that ends without a checkpoint leaves them.
void MakeDatabase(const std::string& path, const char* journalMode, int rows) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, "unix"),
              SQLITE_OK);
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    const std::string sql = std::string("PRAGMA journal_mode=") + journalMode +
                            "; CREATE TABLE Items (ItemID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT);";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    for (int i = 0; i < rows; ++i)
        ASSERT_EQ(sqlite3_exec(db, "INSERT INTO Items (Name) VALUES ('x');", nullptr, nullptr, nullptr),
                  SQLITE_OK);
    sqlite3_close(db);
}

int64_t Count(ado::Connection& cnn) {
    ado::Recordset rs;
    rs.OpenQuery(cnn, "SELECT count(*) AS n FROM Items;", {});
    return rs.Field("n").AsLong();
}

class FileGuard : public ::testing::Test {
protected:
    void SetUp() override {
        ado::GuardSqliteFiles();
        path = tmp.File("guarded.sqlite");
    }
    test_support::TempDir tmp{"ado-guard"};
    std::string path;
};

// Any code of the process that opens the database file and closes it again (a file dialog probing it,
// a MIME-type sniff) leaves the store's locks in place: another program still cannot write, and cannot
// checkpoint or remove anything under it.
TEST_F(FileGuard, LocksOutliveACloseOfTheFileElsewhereInTheProcess) {
    MakeDatabase(path, "DELETE", 1);
    ado::Connection cnn;
    cnn.Open(path);
    cnn.BeginTrans();
    cnn.Execute("INSERT INTO Items (Name) VALUES ('held');");
    ASSERT_TRUE(LockedForOthers(path, kReservedByte, F_WRLCK));

    for (int i = 0; i < 3; ++i) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        char header[16];
        ASSERT_EQ(::read(fd, header, sizeof header), static_cast<ssize_t>(sizeof header));
        ::close(fd);
    }
    EXPECT_TRUE(LockedForOthers(path, kReservedByte, F_WRLCK));
    EXPECT_NE(Shell(path, "INSERT INTO Items (Name) VALUES ('outside');"), 0);

    cnn.CommitTrans();
    EXPECT_FALSE(LockedForOthers(path, kReservedByte, F_WRLCK));
    EXPECT_EQ(Shell(path, "INSERT INTO Items (Name) VALUES ('outside');"), 0);
    EXPECT_EQ(Count(cnn), 3);
    // The descriptor that held the locks goes with the connection.
    cnn.Close();
    int open = 0;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (fs::read_symlink(fd.path(), ec) == fs::path(path))
            ++open;
    }
    EXPECT_EQ(open, 0);
}

// A database that another program left in write-ahead-log mode is switched to a rollback journal when
// it is opened, with the rows of its log; its index file is never mapped, so whatever happens to that
// file afterwards cannot reach the process.
TEST_F(FileGuard, LogModeDatabaseIsSwitchedOverWithoutMappingItsIndex) {
    MakeDatabase(path, "WAL", 5);
    ASSERT_TRUE(fs::exists(path + "-wal"));
    ASSERT_GT(fs::file_size(path + "-wal"), 0u);

    ado::Connection cnn;
    cnn.Open(path);
    EXPECT_EQ(Count(cnn), 5);
    EXPECT_FALSE(fs::exists(path + "-wal"));
    EXPECT_FALSE(MapsFileNamed("guarded.sqlite"));
    {
        ado::Recordset rs;
        rs.OpenQuery(cnn, "PRAGMA journal_mode;", {});
        EXPECT_EQ(rs.Field("journal_mode").AsText(), "delete");
    }

    // The index file left behind is cut short again and again while rows are written and read.
    std::atomic<bool> done{false};
    std::thread cutter([&] {
        while (!done) {
            std::ofstream(path + "-shm", std::ios::trunc).close();
            fs::resize_file(path + "-shm", 32768);
            fs::resize_file(path + "-shm", 0);
        }
    });
    for (int i = 0; i < 200; ++i) {
        cnn.BeginTrans();
        cnn.Execute("INSERT INTO Items (Name) VALUES ('y');");
        cnn.CommitTrans();
    }
    done = true;
    cutter.join();
    EXPECT_EQ(Count(cnn), 205);
    EXPECT_FALSE(MapsFileNamed("guarded.sqlite"));
    // Other programs read the file as before.
    EXPECT_EQ(Shell(path, "SELECT count(*) FROM Items;"), 0);

    // Another program puts the file back into log mode: the connection refuses to read it through a
    // mapped index, and opened again it switches the file back.
    ASSERT_EQ(Shell(path, "PRAGMA journal_mode=WAL;"), 0);
    EXPECT_THROW(Count(cnn), ado::Error);
    EXPECT_FALSE(MapsFileNamed("guarded.sqlite"));
    cnn.ReopenBeforeNextUse();
    EXPECT_EQ(Count(cnn), 205);
    EXPECT_FALSE(MapsFileNamed("guarded.sqlite"));
}

// While another program has the database open in write-ahead-log mode the switch cannot be made: the
// open fails as a busy database, and succeeds once that program has let go.
TEST_F(FileGuard, SwitchWaitsForAnotherProgramInLogMode) {
    MakeDatabase(path, "WAL", 2);
    FILE* shell = ::popen(("sqlite3 '" + path + "' >/dev/null 2>&1").c_str(), "w");
    ASSERT_NE(shell, nullptr);
    std::fputs("SELECT count(*) FROM Items;\n", shell);
    std::fflush(shell);
    // The shell holds its read lock from its first read on.
    for (int i = 0; i < 100 && !LockedForOthers(path, 0x40000002, F_WRLCK); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

    ado::Connection cnn;
    try {
        cnn.Open(path);
        ADD_FAILURE() << "opened while another program holds the log";
    } catch (const ado::Error& e) {
        EXPECT_EQ(ado::SqlitePrimaryCode(e.number()), SQLITE_BUSY) << e.description();
    }
    EXPECT_FALSE(cnn.IsOpen());
    EXPECT_FALSE(MapsFileNamed("guarded.sqlite"));
    ::pclose(shell);
    cnn.Open(path);
    EXPECT_EQ(Count(cnn), 2);
}

// A database file deleted under an open connection is not followed silently: the next statement fails
// once and says so, what the file held is kept in a copy beside it, and a file made again at the path
// gives keys that go on from the old file's.
TEST_F(FileGuard, DeletedFileIsSaidKeptInACopyAndMadeAgainWithKeysGoingOn) {
    MakeDatabase(path, "DELETE", 4);
    ado::Connection cnn;
    cnn.Open(path);
    cnn.SetFileMaker([](const std::string& file) { MakeDatabase(file, "DELETE", 0); });
    ASSERT_EQ(Count(cnn), 4);
    fs::remove(path);

    try {
        Count(cnn);
        ADD_FAILURE() << "the deletion went unsaid";
    } catch (const ado::Error& e) {
        EXPECT_EQ(e.number(), ado::kErrFileReplaced);
        EXPECT_NE(e.description().find("was deleted or replaced"), std::string::npos) << e.description();
        EXPECT_NE(e.description().find("A new database was made"), std::string::npos) << e.description();
    }
    std::vector<fs::path> copies;
    for (const auto& f : fs::directory_iterator(tmp.Path()))
        if (f.path().filename().string().rfind("guarded-lost-", 0) == 0)
            copies.push_back(f.path());
    ASSERT_EQ(copies.size(), 1u);
    {
        ado::Connection copy;
        copy.Open(copies[0].string());
        EXPECT_EQ(Count(copy), 4);
    }
    EXPECT_EQ(Count(cnn), 0);
    cnn.BeginTrans();
    cnn.Execute("INSERT INTO Items (Name) VALUES ('after');");
    cnn.CommitTrans();
    ado::Recordset rs;
    rs.OpenQuery(cnn, "SELECT ItemID FROM Items;", {});
    EXPECT_EQ(rs.Field("ItemID").AsLong(), 5);
}

} // namespace
