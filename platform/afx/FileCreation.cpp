#include "afx/FileCreation.h"

#include "afx/NativePath.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace afx {

bool CreateFileIfAbsent(const CString& path, unsigned mode) {
    const CString native = NativePath(path);
    int fd;
    do {
        fd = ::open(native.GetString(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    struct stat st {};
    return errno == EEXIST && ::stat(native.GetString(), &st) == 0;
}

} // namespace afx
