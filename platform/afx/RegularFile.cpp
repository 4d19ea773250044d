#include "afx/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace afx {

namespace {

std::string SystemReason(const char* what, int error) {
    return std::string(what) + " (" + std::strerror(error) + ")";
}

// The descriptor of a regular file opened for reading, -1 with why; refused tells a file that is
// there but not regular from one that cannot be opened.
int Open(const std::string& path, std::string& why, bool& refused, struct stat& status) {
    refused = false;
    int error = 0;
    const int fd = OpenWithoutWaiting(path, O_RDONLY, status, error, why);
    if (fd >= 0 && !S_ISREG(status.st_mode)) {
        why = "it is not a regular file";
        refused = true;
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

int OpenWithoutWaiting(const std::string& path, int flags, struct stat& status, int& error,
                       std::string& why) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = errno;
        // A FIFO opened for writing without a reader.
        why = error == ENXIO ? "it is a FIFO that no process reads"
                             : SystemReason("it cannot be opened", error);
        return -1;
    }
    const int mode = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &status) != 0 || mode < 0 || ::fcntl(fd, F_SETFL, mode & ~O_NONBLOCK) != 0) {
        error = errno;
        why = SystemReason("it cannot be opened", error);
        ::close(fd);
        return -1;
    }
    return fd;
}

int OpenRegularFile(const std::string& path, std::string& why) {
    bool refused = false;
    struct stat status {};
    return Open(path, why, refused, status);
}

FileRead ReadRegularFile(const std::string& path, std::uint64_t maxBytes, std::string& text,
                         std::string& why) {
    text.clear();
    bool refused = false;
    struct stat status {};
    const int fd = Open(path, why, refused, status);
    if (fd < 0)
        return refused ? FileRead::Refused : FileRead::NotOpened;
    const std::uint64_t size = static_cast<std::uint64_t>(status.st_size);
    const auto tooLarge = [maxBytes] { return "it is larger than " + std::to_string(maxBytes) + " bytes"; };
    if (size > maxBytes) {
        ::close(fd);
        why = tooLarge();
        return FileRead::Refused;
    }
    FileRead result = FileRead::Read;
    // Read to the end, not to the size seen: a file that grew since is still refused beyond maxBytes.
    std::string read(static_cast<size_t>(size + 1), '\0');
    size_t done = 0;
    while (result == FileRead::Read) {
        if (done > maxBytes) {
            why = tooLarge();
            result = FileRead::Refused;
            break;
        }
        if (done == read.size())
            read.resize(static_cast<size_t>(std::min<std::uint64_t>(maxBytes + 1, 2 * read.size())));
        const ssize_t n = ::read(fd, read.data() + done, read.size() - done);
        if (n < 0 && errno != EINTR) {
            why = SystemReason("it cannot be read", errno);
            result = FileRead::Failed;
        } else if (n == 0) {
            break;
        } else if (n > 0) {
            done += static_cast<size_t>(n);
        }
    }
    ::close(fd);
    if (result == FileRead::Read) {
        read.resize(done);
        text = std::move(read);
        why.clear();
    }
    return result;
}

} // namespace afx
