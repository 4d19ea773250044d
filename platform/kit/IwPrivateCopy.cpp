#include "IwPrivateCopy.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/mman.h>
#include <unistd.h>

namespace {

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

} // namespace

IwPrivateCopy::~IwPrivateCopy() {
    Close();
}

void IwPrivateCopy::Close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_onDisk) {
        ::unlink(m_path.c_str());
        m_onDisk = false;
    }
    m_path.clear();
}

bool IwPrivateCopy::Create(std::string_view bytes) {
    Close();
    // In memory, named in no folder: opened through the process's own descriptor.
    m_fd = ::memfd_create("varnolux-iges", MFD_CLOEXEC);
    if (m_fd >= 0) {
        m_path = "/proc/self/fd/" + std::to_string(m_fd);
        if (WriteAll(m_fd, bytes) && ::access(m_path.c_str(), R_OK) == 0) {
            return true;
        }
        Close();
    }
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "varnolux-iges-XXXXXX").string();
    if (error) {
        return false;
    }
    m_fd = ::mkostemp(pattern.data(), O_CLOEXEC); // created for its owner alone
    if (m_fd < 0) {
        return false;
    }
    m_path = pattern;
    m_onDisk = true;
    if (!WriteAll(m_fd, bytes)) {
        Close();
        return false;
    }
    return true;
}
