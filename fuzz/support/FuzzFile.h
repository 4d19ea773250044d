#pragma once
// An input handed to readers that take a file name: the bytes in an anonymous in-memory file, named
// through /proc/self/fd, so that no run leaves files behind.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace fuzzing {

class MemoryFile {
public:
    MemoryFile(const uint8_t* data, size_t size) : fd_(::memfd_create("fuzz-input", MFD_CLOEXEC)) {
        if (fd_ < 0)
            std::abort();
        while (size > 0) {
            const ssize_t n = ::write(fd_, data, size);
            if (n <= 0)
                std::abort();
            data += n;
            size -= static_cast<size_t>(n);
        }
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~MemoryFile() { ::close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    const std::string& Path() const { return path_; }
    int Descriptor() const { return fd_; }

private:
    int fd_;
    std::string path_;
};

} // namespace fuzzing
