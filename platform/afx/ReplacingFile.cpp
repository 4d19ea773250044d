#include "afx/ReplacingFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace afx {

namespace {

constexpr const char* kTemporaryMark = ".saving-";
constexpr size_t kTemporarySuffix = 6;

std::filesystem::path FolderOf(const std::string& target) {
    const std::filesystem::path path(target);
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

// Removes the temporary files that earlier writes of target left behind when they were killed. A write
// holds a lock on its temporary file until it ends, so a file whose lock can be taken is no write's.
void RemoveStaleTemporaries(const std::string& target) {
    namespace fs = std::filesystem;
    const std::string prefix = fs::path(target).filename().string() + kTemporaryMark;
    std::error_code error;
    for (fs::directory_iterator it(FolderOf(target), error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() != prefix.size() + kTemporarySuffix || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const int stale = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (stale < 0)
            continue;
        struct stat st {};
        if (::fstat(stale, &st) == 0 && S_ISREG(st.st_mode) && ::flock(stale, LOCK_EX | LOCK_NB) == 0)
            ::unlink(it->path().c_str());
        ::close(stale);
    }
}

// fsync of an open file or folder: 0, or its error; none where the file system cannot flush (EINVAL,
// EROFS), which then holds nothing to flush.
int Sync(int descriptor) {
    return ::fsync(descriptor) != 0 && errno != EINVAL && errno != EROFS ? errno : 0;
}

} // namespace

ReplacingFile::ReplacingFile(std::string target, unsigned newFileMode, const std::string& modeOf)
    : m_target(std::move(target)) {
    RemoveStaleTemporaries(m_target);
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<size_t> letter(0, sizeof kLetters - 2);
    std::string temporary;
    for (int attempt = 0; attempt < 100 && m_lock < 0; ++attempt) {
        temporary = m_target + kTemporaryMark;
        for (size_t i = 0; i < kTemporarySuffix; ++i)
            temporary += kLetters[letter(random)];
        m_lock = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, newFileMode);
        if (m_lock < 0 && errno != EEXIST)
            break;
    }
    if (m_lock < 0) {
        m_error = errno;
        return;
    }
    // Without its lock the file could be taken for a killed write's and removed under this one.
    struct stat st {};
    const bool modeFound =
        (!modeOf.empty() && ::stat(modeOf.c_str(), &st) == 0) || ::stat(m_target.c_str(), &st) == 0;
    if (::flock(m_lock, LOCK_EX) != 0 || (modeFound && ::fchmod(m_lock, st.st_mode & 07777) != 0)) {
        m_error = errno;
        ::unlink(temporary.c_str());
        ::close(m_lock);
        m_lock = -1;
        return;
    }
    m_temporary = std::move(temporary);
}

ReplacingFile::~ReplacingFile() {
    if (!m_committed && !m_temporary.empty())
        ::unlink(m_temporary.c_str());
    if (m_lock >= 0)
        ::close(m_lock);
}

int ReplacingFile::Commit() {
    if (m_temporary.empty())
        return m_error != 0 ? m_error : EBADF;
    // The content reaches the disk before the name does: otherwise a crash could leave the target empty.
    // The lock's descriptor is one of the file's own, and a sync flushes the file whichever wrote it.
    if (const int error = Sync(m_lock); error != 0)
        return error;
    if (std::rename(m_temporary.c_str(), m_target.c_str()) != 0)
        return errno;
    m_committed = true;
    const int folder = ::open(FolderOf(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return errno;
    const int error = Sync(folder);
    ::close(folder);
    return error;
}

} // namespace afx
