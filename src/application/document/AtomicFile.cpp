#include "document/AtomicFile.h"

#include "afx/CFile.h"
#include "afx/Exceptions.h"
#include "afx/NativePath.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace document {

namespace {

// The mode a new file gets: the existing target's, else what the process's umask leaves of rw-rw-rw-.
mode_t NewFileMode(const std::string& target) {
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0)
        return st.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

bool WriteFileAtomically(const CString& path, const std::function<bool(CFile&)>& write) {
    const std::string target = afx::NativePath(path).str();
    std::string temporary = target + ".saving-XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        throw CFileException(CFileException::OsErrorToCause(errno), errno, path);
    ::fchmod(fd, NewFileMode(target));
    ::close(fd);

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
    return true;
}

} // namespace document
