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

// A byte range locked through a holder; end -1 reaches to the end of the file.
struct HeldRange {
    off_t start;
    off_t end;
    short type;
};

// One file that SQLite locks: the descriptor that holds the locks, whether it was opened for writing,
// the ranges it holds, and SQLite's own descriptors of the file.
struct LockedFile {
    dev_t device;
    ino_t inode;
    int holder;
    bool writable;
    std::vector<HeldRange> held;
    std::vector<int> descriptors;
};

// The table of locked files and its mutex are never destroyed: a connection may still close during
// the process's static destruction (a global that holds one), after function-local statics are gone.
std::mutex& FilesMutex() {
    static auto* m = new std::mutex;
    return *m;
}

std::vector<LockedFile>& Files() {
    static auto* files = new std::vector<LockedFile>;
    return *files;
}

bool OpenedForWriting(int fd) {
    const int flags = realFcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) == O_RDWR;
}

// A new descriptor of fd's file for holding its locks: fd's own open file when that was opened for
// writing, else a new one opened for writing where the file allows it now; -1 when neither.
int WritableHolderFor(int fd) {
    if (OpenedForWriting(fd))
        return realFcntl(fd, F_DUPFD_CLOEXEC, 0);
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::open(self.c_str(), O_RDWR | O_CLOEXEC);
}

// Notes a lock request that succeeded on the file's holder: the range now holds type, or nothing.
void NoteHeld(LockedFile& f, const struct flock& lock) {
    if (lock.l_whence != SEEK_SET || lock.l_len < 0)
        return;
    const off_t start = lock.l_start;
    const off_t end = lock.l_len == 0 ? -1 : lock.l_start + lock.l_len;
    auto before = [](off_t a, off_t b) { return b == -1 || (a != -1 && a < b); }; // a < b, -1 the largest
    std::vector<HeldRange> kept;
    for (const HeldRange& r : f.held) {
        if (!before(r.start, end) || !before(start, r.end)) {
            kept.push_back(r); // no overlap
            continue;
        }
        if (r.start < start)
            kept.push_back({r.start, start, r.type});
        if (end != -1 && before(end, r.end))
            kept.push_back({end, r.end, r.type});
    }
    if (lock.l_type != F_UNLCK)
        kept.push_back({start, end, lock.l_type});
    f.held = std::move(kept);
}

// The file's holder was opened while the file could only be read, so it holds read locks only and
// cannot take a write lock. A holder opened for writing takes over its locks, once the file can be
// written again; false when it cannot be written yet.
bool MakeHolderWritable(LockedFile& f, int fd) {
    const int holder = WritableHolderFor(fd);
    if (holder < 0)
        return false;
    for (const HeldRange& r : f.held) {
        struct flock lock {};
        lock.l_type = r.type;
        lock.l_whence = SEEK_SET;
        lock.l_start = r.start;
        lock.l_len = r.end == -1 ? 0 : r.end - r.start;
        if (::fcntl(holder, F_OFD_SETLK, &lock) != 0) {
            realClose(holder);
            return false;
        }
    }
    // The old holder may share its open file with one of SQLite's descriptors: its locks are let go
    // before it is closed.
    struct flock all {};
    all.l_type = F_UNLCK;
    all.l_whence = SEEK_SET;
    ::fcntl(f.holder, F_OFD_SETLK, &all);
    realClose(f.holder);
    f.holder = holder;
    f.writable = true;
    return true;
}

LockedFile* FindFile(dev_t device, ino_t inode) {
    for (LockedFile& f : Files())
        if (f.device == device && f.inode == inode)
            return &f;
    return nullptr;
}

// The descriptor that holds the locks of fd's file, opened the first time the file is locked. It shares
// nothing with descriptors that other code opens, so their close() leaves its locks alone. A request for
// a write lock gets a holder opened for writing.
int HolderOf(int fd, const struct stat& st, bool forWriting) {
    auto& files = Files();
    // A descriptor number that SQLite reuses for another file leaves the entry of the file before.
    for (LockedFile& f : files)
        if (f.device != st.st_dev || f.inode != st.st_ino)
            f.descriptors.erase(std::remove(f.descriptors.begin(), f.descriptors.end(), fd),
                                f.descriptors.end());
    if (LockedFile* f = FindFile(st.st_dev, st.st_ino)) {
        if (std::find(f->descriptors.begin(), f->descriptors.end(), fd) == f->descriptors.end())
            f->descriptors.push_back(fd);
        if (forWriting && !f->writable)
            MakeHolderWritable(*f, fd);
        return f->holder;
    }
    // Opened for writing where the file allows it, so that a later writer can lock through it.
    int holder = WritableHolderFor(fd);
    const bool writable = holder >= 0;
    if (holder < 0)
        holder = realFcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (holder < 0)
        return -1;
    files.push_back(LockedFile{st.st_dev, st.st_ino, holder, writable, {}, {fd}});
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
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return -1;
    const bool setting = command != F_GETLK;
    int holder;
    {
        std::lock_guard<std::mutex> lock(FilesMutex());
        holder = HolderOf(fd, st, setting && request->l_type == F_WRLCK);
    }
    if (holder < 0)
        return -1;
    struct flock lock = *request;
    lock.l_pid = 0;
    // SQLite serializes the lock calls of one file, so the holder stays the same until they are noted.
    const int r = ::fcntl(holder, ofdCommand, &lock);
    if (r == 0 && !setting)
        *request = lock;
    if (r == 0 && setting) {
        const int saved = errno;
        std::lock_guard<std::mutex> guard(FilesMutex());
        if (LockedFile* f = FindFile(st.st_dev, st.st_ino))
            NoteHeld(*f, *request);
        errno = saved;
    }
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
    static auto* copies = new MethodCopies; // used by files that close during static destruction
    return *copies;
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
