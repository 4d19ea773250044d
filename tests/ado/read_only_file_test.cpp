// A database file that could only be read while one connection opened it: once it can be written again,
// another connection of the process stores into it, and its locks still keep other programs out.
#include "ado/ado_error.h"
#include "ado/connection.h"
#include "ado/file_guard.h"
#include "ado/recordset.h"
#include "support/LockProbe.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kSkipped = 77;

// Runs body in a child process; its text is the failure ("skip: ..." when the child lacks what the
// case needs), empty when all went well.
struct ChildRun {
    bool skipped = false;
    std::string failure;
};

ChildRun RunInChild(const std::function<std::string()>& body) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {false, std::string("no pipe: ") + std::strerror(errno)};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        std::string text;
        try {
            text = body();
        } catch (const std::exception& e) {
            text = e.what();
        }
        const ssize_t ignored = ::write(pipeFds[1], text.data(), text.size());
        (void)ignored;
        _exit(text.empty() ? 0 : text.rfind("skip: ", 0) == 0 ? kSkipped : 1);
    }
    ::close(pipeFds[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return {false, "the child process did not end normally: " + text};
    if (WEXITSTATUS(status) == kSkipped)
        return {true, text};
    return {false, WEXITSTATUS(status) == 0 ? std::string() : text};
}

int64_t ItemCount(ado::Connection& cnn) {
    ado::Recordset rs;
    rs.OpenQuery(cnn, "SELECT count(*) AS n FROM Items;", {});
    return rs.Field("n").AsLong();
}

// Exit status of the sqlite3 shell running sql on the file without waiting for a lock.
int OutsideWrite(const std::string& path) {
    const std::string command = "sqlite3 -cmd '.timeout 0' '" + path +
                                "' \"INSERT INTO Items (Name) VALUES ('outside');\" >/dev/null 2>&1";
    return std::system(command.c_str());
}

// A lock that some process holds on a file, as the kernel lists it.
struct HeldLock {
    off_t start;
    off_t length; // 0 to the end of the file
    bool write;
};

// The record locks held on the file, by any process (the child running a case is the only one here).
std::vector<HeldLock> LocksOn(const std::string& path) {
    std::vector<HeldLock> out;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return out;
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        // "1: OFDLCK  ADVISORY  READ  -1 00:2a:1234 1073741826 1073742335"; the end may be "EOF".
        char kind[16], mode[16], access[16], end[32];
        long pid = 0;
        unsigned devMajor = 0, devMinor = 0;
        unsigned long inode = 0;
        long long start = 0;
        if (std::sscanf(line.c_str(), "%*[^:]: %15s %15s %15s %ld %x:%x:%lu %lld %31s", kind, mode, access,
                        &pid, &devMajor, &devMinor, &inode, &start, end) != 9)
            continue;
        if (devMajor != major(st.st_dev) || devMinor != minor(st.st_dev) || inode != st.st_ino)
            continue;
        const off_t length = std::string(end) == "EOF" ? 0 : std::atoll(end) - start + 1;
        out.push_back({static_cast<off_t>(start), length, std::string(access) == "WRITE"});
    }
    return out;
}

// Why one of the locks no longer keeps a second process from taking a conflicting one; empty when each
// still does.
std::string LocksStillHeld(const std::string& path, const std::vector<HeldLock>& locks) {
    for (const HeldLock& lock : locks) {
        const std::optional<bool> held =
            test_support::LockedForOthers(path, lock.start, lock.length, lock.write ? F_RDLCK : F_WRLCK);
        if (!held.has_value())
            return "a second process could not look at the file's locks";
        if (!*held)
            return "the " + std::string(lock.write ? "write" : "read") + " lock on bytes from " +
                   std::to_string(lock.start) + " held before the write no longer keeps another program out";
    }
    return {};
}

// The record view opens the file while it can only be read; the file becomes writable and the store,
// a second connection, writes. What went wrong, empty when nothing did.
std::string StoreAfterReadOnlyView(const std::string& path,
                                   const std::function<std::string(bool)>& writable) {
    ado::GuardSqliteFiles();
    {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, "unix");
        const int rc =
            sqlite3_exec(db,
                         "CREATE TABLE Items (ItemID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT);"
                         "INSERT INTO Items (Name) VALUES ('first');",
                         nullptr, nullptr, nullptr);
        sqlite3_close(db);
        if (rc != SQLITE_OK)
            return "cannot make the database";
    }
    if (std::string why = writable(false); !why.empty())
        return why;
    if (const int fd = ::open(path.c_str(), O_RDWR); fd >= 0) {
        ::close(fd);
        return "skip: this process still writes the file it made read-only";
    }
    ado::Connection view;
    view.Open(path);
    if (sqlite3_db_readonly(view.Handle(), "main") != 1)
        return "the view's connection can write";
    if (ItemCount(view) != 1)
        return "the view reads no row";
    if (std::string why = writable(true); !why.empty())
        return why;

    // The view reads in a transaction: the program holds the file's shared lock, on the descriptor that
    // the view opened while the file could only be read.
    if (sqlite3_exec(view.Handle(), "BEGIN; SELECT count(*) FROM Items;", nullptr, nullptr, nullptr) !=
        SQLITE_OK)
        return "the view cannot read in a transaction";
    const std::vector<HeldLock> before = LocksOn(path);
    if (before.empty())
        return "the view's transaction holds no lock";

    ado::Connection store;
    store.Open(path);
    try {
        // The store's write lock needs a descriptor opened for writing, which takes over every lock that
        // the program holds.
        store.BeginTrans();
        if (std::string why = LocksStillHeld(path, before); !why.empty())
            return why;
        if (sqlite3_exec(view.Handle(), "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK)
            return "the view's transaction does not end";
        store.Execute("INSERT INTO Items (Name) VALUES ('stored');");
        // Its write lock keeps other programs out until the commit.
        if (OutsideWrite(path) == 0)
            return "another program wrote during the store's transaction";
        store.CommitTrans();
    } catch (const ado::Error& e) {
        return "the store failed: " + e.description();
    }
    if (ItemCount(view) != 2)
        return "the view does not see the stored row";
    if (OutsideWrite(path) != 0)
        return "another program cannot write after the store";
    return {};
}

class ReadOnlyFile : public ::testing::Test {
protected:
    test_support::TempDir tmp{"ado-read-only"};
    std::string path = tmp.File("vehicles.sqlite");
};

// The file made read-only by its mode, as a user without root's override sees it (root runs the case
// as nobody).
TEST_F(ReadOnlyFile, StoreSucceedsOnceTheModeAllowsWriting) {
    const passwd* nobody = ::getpwnam("nobody");
    if (::geteuid() == 0) {
        ASSERT_NE(nobody, nullptr) << "root runs this case as nobody, who is missing";
        ASSERT_EQ(::chown(tmp.Path().c_str(), nobody->pw_uid, nobody->pw_gid), 0) << std::strerror(errno);
    }
    const ChildRun run = RunInChild([&]() -> std::string {
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0))
            return std::string("cannot become nobody: ") + std::strerror(errno);
        return StoreAfterReadOnlyView(path, [&](bool writable) -> std::string {
            if (::chmod(path.c_str(), writable ? 0644 : 0444) != 0)
                return std::string("chmod: ") + std::strerror(errno);
            return {};
        });
    });
    if (run.skipped)
        GTEST_SKIP() << run.failure;
    EXPECT_EQ(run.failure, "");
}

// The folder remounted read-only, as an error remount of the file system would make it, and read-write
// again; in a mount namespace of the child's own.
TEST_F(ReadOnlyFile, StoreSucceedsOnceAReadOnlyMountIsWritableAgain) {
    const std::string folder = tmp.Path().string();
    const ChildRun run = RunInChild([&]() -> std::string {
        if (::unshare(CLONE_NEWNS) != 0)
            return std::string("skip: this process cannot make a mount namespace (") + std::strerror(errno) +
                   "); the read-only mount needs one";
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return std::string("skip: this process cannot bind-mount (") + std::strerror(errno) + ")";
        return StoreAfterReadOnlyView(path, [&](bool writable) -> std::string {
            const unsigned long flags = MS_REMOUNT | MS_BIND | (writable ? 0 : MS_RDONLY);
            if (::mount(nullptr, folder.c_str(), nullptr, flags, nullptr) != 0)
                return std::string("remount: ") + std::strerror(errno);
            return {};
        });
    });
    if (run.skipped)
        GTEST_SKIP() << run.failure;
    EXPECT_EQ(run.failure, "");
}

} // namespace
