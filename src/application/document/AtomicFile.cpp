#include "document/AtomicFile.h"

#include "afx/CFile.h"
#include "afx/Exceptions.h"
#include "afx/NativePath.h"
#include "afx/ReplacingFile.h"

#include <string>

namespace document {

namespace {

[[noreturn]] void ThrowOsError(int error, const CString& path) {
    throw CFileException(CFileException::OsErrorToCause(error), error, path);
}

} // namespace

bool WriteFileAtomically(const CString& path, const std::function<bool(CFile&)>& write, unsigned newFileMode,
                         const std::string& modeOf) {
    afx::ReplacingFile replacing(afx::NativePath(path).str(), newFileMode, modeOf);
    if (replacing.Error() != 0)
        ThrowOsError(replacing.Error(), path);
    {
        CFile file(replacing.TemporaryPath().c_str(),
                   CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
        bool written = false;
        try {
            written = write(file);
            // The commit flushes the file to the disk before it takes the target's name.
            if (written) {
                file.Close();
            } else {
                file.Abort();
            }
        } catch (...) {
            file.Abort();
            throw;
        }
        if (!written)
            return false;
    }
    if (const int error = replacing.Commit(); error != 0)
        ThrowOsError(error, path);
    return true;
}

} // namespace document
