#include "ado/file_guard.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ado {
namespace {

// The name of the guarded file system; finding it registered tells any module that the guards stand.
constexpr const char* kVfsName = "varnolux-guarded";

using FcntlCall = int (*)(int, int, ...);
using CloseCall = int (*)(int);

FcntlCall realFcntl = nullptr;
CloseCall realClose = nullptr;

// One file that SQLite locks: the descriptor that holds the locks, and SQLite's own descriptors of it.
struct LockedFile {
    dev_t device;
    ino_t inode;
    int holder;
    std::vector<int> descriptors;
};

std::mutex& FilesMutex() {
    static std::mutex m;
    return m;
}

std::vector<LockedFile>& Files() {
    static std::vector<LockedFile> files;
    return files;
}

// The descriptor that holds the locks of fd's file, opened the first time the file is locked. It shares
// nothing with descriptors that other code opens, so their close() leaves its locks alone.
int HolderOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return -1;
    std::lock_guard<std::mutex> lock(FilesMutex());
    auto& files = Files();
    // A descriptor number that SQLite reuses for another file leaves the entry of the file before.
    for (LockedFile& f : files)
        if (f.device != st.st_dev || f.inode != st.st_ino)
            f.descriptors.erase(std::remove(f.descriptors.begin(), f.descriptors.end(), fd),
                                f.descriptors.end());
    for (LockedFile& f : files) {
        if (f.device == st.st_dev && f.inode == st.st_ino) {
            if (std::find(f.descriptors.begin(), f.descriptors.end(), fd) == f.descriptors.end())
                f.descriptors.push_back(fd);
            return f.holder;
        }
    }
    int holder = -1;
    const int flags = realFcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_ACCMODE) == O_RDWR) {
        holder = realFcntl(fd, F_DUPFD_CLOEXEC, 0);
    } else {
        // Opened for writing where the file allows it, so that a later writer can lock through it.
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        holder = ::open(self.c_str(), O_RDWR | O_CLOEXEC);
        if (holder < 0)
            holder = realFcntl(fd, F_DUPFD_CLOEXEC, 0);
    }
    if (holder < 0)
        return -1;
    files.push_back(LockedFile{st.st_dev, st.st_ino, holder, {fd}});
    return holder;
}

// SQLite's fcntl: its record locks become open-file-description locks on the file's holder. Those
// conflict with other processes' ordinary record locks as these did, and one holder per file keeps
// the one owner per process that SQLite arbitrates its own connections for.
int GuardedFcntl(int fd, int command, ...) {
    va_list args;
    va_start(args, command);
    void* argument = va_arg(args, void*);
    va_end(args);
    int ofdCommand = 0;
    switch (command) {
    case F_SETLK:
        ofdCommand = F_OFD_SETLK;
        break;
    case F_SETLKW:
        ofdCommand = F_OFD_SETLKW;
        break;
    case F_GETLK:
        ofdCommand = F_OFD_GETLK;
        break;
    default:
        return realFcntl(fd, command, argument);
    }
    auto* request = static_cast<struct flock*>(argument);
    const int holder = HolderOf(fd);
    if (holder < 0)
        return -1;
    struct flock lock = *request;
    lock.l_pid = 0;
    const int r = ::fcntl(holder, ofdCommand, &lock);
    if (r == 0 && command == F_GETLK)
        *request = lock;
    return r;
}

// SQLite's close: the holder goes with the last of SQLite's descriptors of its file, whose locks SQLite
// has released by then.
int GuardedClose(int fd) {
    int holder = -1;
    {
        std::lock_guard<std::mutex> lock(FilesMutex());
        auto& files = Files();
        for (auto f = files.begin(); f != files.end(); ++f) {
            auto d = std::find(f->descriptors.begin(), f->descriptors.end(), fd);
            if (d == f->descriptors.end())
                continue;
            f->descriptors.erase(d);
            if (f->descriptors.empty()) {
                holder = f->holder;
                files.erase(f);
            }
            break;
        }
    }
    if (holder >= 0)
        realClose(holder);
    return realClose(fd);
}

// The file methods of the system's file system up to version 1: without the shared-memory methods SQLite
// never maps a write-ahead-log index, and without the fetch methods never maps the database.
struct MethodCopies {
    std::mutex mutex;
    std::array<std::pair<const sqlite3_io_methods*, sqlite3_io_methods>, 8> copies{};
    size_t count = 0;
};

MethodCopies& Copies() {
    static MethodCopies copies;
    return copies;
}

const sqlite3_io_methods* WithoutMappings(const sqlite3_io_methods* real) {
    MethodCopies& c = Copies();
    std::lock_guard<std::mutex> lock(c.mutex);
    for (size_t i = 0; i < c.count; ++i)
        if (c.copies[i].first == real)
            return &c.copies[i].second;
    if (c.count == c.copies.size())
        return nullptr;
    sqlite3_io_methods copy = *real;
    copy.iVersion = 1;
    copy.xShmMap = nullptr;
    copy.xShmLock = nullptr;
    copy.xShmBarrier = nullptr;
    copy.xShmUnmap = nullptr;
    copy.xFetch = nullptr;
    copy.xUnfetch = nullptr;
    c.copies[c.count] = {real, copy};
    return &c.copies[c.count++].second;
}

int GuardedOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* real = static_cast<sqlite3_vfs*>(vfs->pAppData);
    const int rc = real->xOpen(real, name, file, flags, outFlags);
    if (rc == SQLITE_OK && file->pMethods) {
        const sqlite3_io_methods* methods = WithoutMappings(file->pMethods);
        if (!methods) {
            file->pMethods->xClose(file);
            file->pMethods = nullptr;
            return SQLITE_CANTOPEN;
        }
        file->pMethods = methods;
    }
    return rc;
}

sqlite3_vfs guardedVfs;

void Install() {
    if (sqlite3_initialize() != SQLITE_OK)
        return;
    if (sqlite3_vfs_find(kVfsName))
        return; // another module of the process installed them
    sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
    if (!real || !real->xSetSystemCall || !real->xGetSystemCall)
        return;
    realFcntl = reinterpret_cast<FcntlCall>(real->xGetSystemCall(real, "fcntl"));
    realClose = reinterpret_cast<CloseCall>(real->xGetSystemCall(real, "close"));
    if (!realFcntl || !realClose)
        return;
    real->xSetSystemCall(real, "fcntl", reinterpret_cast<sqlite3_syscall_ptr>(&GuardedFcntl));
    real->xSetSystemCall(real, "close", reinterpret_cast<sqlite3_syscall_ptr>(&GuardedClose));
    guardedVfs = *real;
    guardedVfs.zName = kVfsName;
    guardedVfs.pAppData = real;
    guardedVfs.pNext = nullptr;
    guardedVfs.xOpen = &GuardedOpen;
    sqlite3_vfs_register(&guardedVfs, 1);
}

} // namespace

void GuardSqliteFiles() {
    static std::once_flag once;
    std::call_once(once, Install);
}

bool SqliteFilesGuarded() {
    return sqlite3_vfs_find(kVfsName) != nullptr;
}

} // namespace ado
