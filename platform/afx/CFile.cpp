#include "afx/CFile.h"

#include "afx/NativePath.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CFile::CFile(const CString& path, UINT openFlags) {
    CFileException error;
    if (!Open(path, openFlags, &error))
        throw error;
}

CFile::~CFile() {
    Abort();
}

BOOL CFile::Open(const CString& path, UINT openFlags, CFileException* error) {
    Abort();
    int flags = O_CLOEXEC;
    switch (openFlags & 0x3) {
    case modeWrite:
        flags |= O_WRONLY;
        break;
    case modeReadWrite:
        flags |= O_RDWR;
        break;
    default:
        flags |= O_RDONLY;
        break;
    }
    if (openFlags & modeCreate) {
        flags |= O_CREAT;
        if (!(openFlags & modeNoTruncate))
            flags |= O_TRUNC;
    }
    const CString native = afx::NativePath(path);
    int fd;
    do {
        fd = ::open(native.GetString(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    int osError = fd < 0 ? errno : 0;
    if (fd >= 0) {
        struct stat st {};
        if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
            osError = S_ISDIR(st.st_mode) ? EISDIR : errno;
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0) {
        if (error) {
            error->m_cause = CFileException::OsErrorToCause(osError);
            error->m_lOsError = osError;
            error->m_strFileName = path;
        }
        return FALSE;
    }
    fd_ = fd;
    path_ = path;
    return TRUE;
}

void CFile::ThrowOsError(int osError) const {
    throw CFileException(CFileException::OsErrorToCause(osError), osError, path_);
}

UINT CFile::Read(void* buffer, UINT count) {
    if (fd_ < 0)
        throw CFileException(CFileException::invalidFile, EBADF, path_);
    auto* out = static_cast<char*>(buffer);
    UINT done = 0;
    while (done < count) {
        const ssize_t n = ::read(fd_, out + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowOsError(errno);
        }
        if (n == 0)
            break;
        done += static_cast<UINT>(n);
    }
    return done;
}

void CFile::Write(const void* buffer, UINT count) {
    if (fd_ < 0)
        throw CFileException(CFileException::invalidFile, EBADF, path_);
    const auto* in = static_cast<const char*>(buffer);
    UINT done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd_, in + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowOsError(errno);
        }
        if (n == 0)
            ThrowOsError(ENOSPC);
        done += static_cast<UINT>(n);
    }
}

std::uint64_t CFile::Seek(std::int64_t offset, UINT from) {
    if (fd_ < 0)
        throw CFileException(CFileException::invalidFile, EBADF, path_);
    const int whence = from == end ? SEEK_END : from == current ? SEEK_CUR : SEEK_SET;
    const off_t at = ::lseek(fd_, static_cast<off_t>(offset), whence);
    if (at < 0)
        ThrowOsError(errno);
    return static_cast<std::uint64_t>(at);
}

std::uint64_t CFile::GetPosition() const {
    if (fd_ < 0)
        throw CFileException(CFileException::invalidFile, EBADF, path_);
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    if (at < 0)
        ThrowOsError(errno);
    return static_cast<std::uint64_t>(at);
}

std::uint64_t CFile::GetLength() const {
    if (fd_ < 0)
        throw CFileException(CFileException::invalidFile, EBADF, path_);
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        ThrowOsError(errno);
    return static_cast<std::uint64_t>(st.st_size);
}

void CFile::SetLength(std::uint64_t length) {
    if (fd_ < 0)
        throw CFileException(CFileException::invalidFile, EBADF, path_);
    if (::ftruncate(fd_, static_cast<off_t>(length)) != 0)
        ThrowOsError(errno);
}

void CFile::Flush() {
    if (fd_ < 0)
        return;
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS)
        ThrowOsError(errno);
}

void CFile::Close() {
    if (fd_ < 0)
        return;
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR)
        ThrowOsError(errno);
}

void CFile::Abort() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

CString CFile::GetFileName() const {
    const CString native = afx::NativePath(path_);
    return native.Mid(native.ReverseFind('/') + 1);
}

void CFile::Remove(const CString& path) {
    if (std::remove(afx::NativePath(path).GetString()) != 0) {
        const int osError = errno;
        throw CFileException(CFileException::OsErrorToCause(osError), osError, path);
    }
}

void CFile::Rename(const CString& oldPath, const CString& newPath) {
    if (std::rename(afx::NativePath(oldPath).GetString(), afx::NativePath(newPath).GetString()) != 0) {
        const int osError = errno;
        throw CFileException(CFileException::OsErrorToCause(osError), osError, oldPath);
    }
}
