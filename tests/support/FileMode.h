// The permission bits of files, and the process's umask held at a value for a test.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace test_support {

// The permission bits of the file at path, or -1 when it does not exist.
inline int FileMode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// Sets the process's umask for its lifetime.
class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : previous_(::umask(mask)) {}
    ~UmaskScope() { ::umask(previous_); }
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    mode_t previous_;
};

} // namespace test_support
