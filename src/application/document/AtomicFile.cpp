#include "document/AtomicFile.h"

#include "afx/CFile.h"
#include "afx/Exceptions.h"
#include "afx/NativePath.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace document {

namespace {

constexpr const char* kTemporaryMark = ".saving-";
constexpr size_t kTemporarySuffix = 6;

// Closes the descriptor, and with it the save's lock on its temporary file, when the save ends.
struct Descriptor {
    explicit Descriptor(int descriptor = -1) : fd(descriptor) {}
    Descriptor(Descriptor&& other) noexcept : fd(other.fd) { other.fd = -1; }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&&) = delete;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
    int fd;
};

// Removes the temporary files that earlier saves of target left behind when they were killed. A save
// holds a lock on its temporary file until it ends, so a file whose lock can be taken is no save's.
void RemoveStaleTemporaries(const std::string& target) {
    namespace fs = std::filesystem;
    const fs::path path(target);
    const std::string prefix = path.filename().string() + kTemporaryMark;
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() != prefix.size() + kTemporarySuffix || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        Descriptor stale{::open(it->path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)};
        struct stat st {};
        if (stale.fd >= 0 && ::fstat(stale.fd, &st) == 0 && S_ISREG(st.st_mode) &&
            ::flock(stale.fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(it->path().c_str());
    }
}

[[noreturn]] void ThrowOsError(int error, const CString& path) {
    throw CFileException(CFileException::OsErrorToCause(error), error, path);
}

// Makes and locks a new temporary file beside target, named target.saving-XXXXXX. It gets the mode of
// the file modeOf when there is one, else of the file it will replace, else what the process's umask
// leaves of newFileMode.
Descriptor MakeTemporary(const std::string& target, std::string& temporary, const CString& path,
                         unsigned newFileMode, const std::string& modeOf) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<size_t> letter(0, sizeof kLetters - 2);
    Descriptor made;
    for (int attempt = 0; attempt < 100 && made.fd < 0; ++attempt) {
        temporary = target + kTemporaryMark;
        for (size_t i = 0; i < kTemporarySuffix; ++i)
            temporary += kLetters[letter(random)];
        made.fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, newFileMode);
        if (made.fd < 0 && errno != EEXIST)
            break;
    }
    if (made.fd < 0)
        ThrowOsError(errno, path);
    // Without its lock the file could be taken for a killed save's and removed under this one.
    struct stat st {};
    const bool modeFound =
        (!modeOf.empty() && ::stat(modeOf.c_str(), &st) == 0) || ::stat(target.c_str(), &st) == 0;
    if (::flock(made.fd, LOCK_EX) != 0 || (modeFound && ::fchmod(made.fd, st.st_mode & 07777) != 0)) {
        const int error = errno;
        ::unlink(temporary.c_str());
        ThrowOsError(error, path);
    }
    return made;
}

// The rename is durable once the folder that holds the file is written out.
void SyncFolderOf(const std::string& target, const CString& path) {
    const std::filesystem::path file(target);
    const std::string folder = file.has_parent_path() ? file.parent_path().string() : std::string(".");
    const Descriptor dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd < 0)
        ThrowOsError(errno, path);
    if (::fsync(dir.fd) != 0 && errno != EINVAL && errno != EROFS)
        ThrowOsError(errno, path);
}

} // namespace

bool WriteFileAtomically(const CString& path, const std::function<bool(CFile&)>& write, unsigned newFileMode,
                         const std::string& modeOf) {
    const std::string target = afx::NativePath(path).str();
    RemoveStaleTemporaries(target);
    std::string temporary;
    const Descriptor lock = MakeTemporary(target, temporary, path, newFileMode, modeOf);

    try {
        CFile file(temporary.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
        bool written = false;
        try {
            written = write(file);
            if (written) {
                file.Flush();
                file.Close();
            } else {
                file.Abort();
            }
        } catch (...) {
            file.Abort();
            throw;
        }
        if (!written) {
            ::unlink(temporary.c_str());
            return false;
        }
        CFile::Rename(temporary.c_str(), target.c_str());
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    SyncFolderOf(target, path);
    return true;
}

} // namespace document
