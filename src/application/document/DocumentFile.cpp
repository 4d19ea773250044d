#include "document/DocumentFile.h"

#include "document/VarnoluxDoc.h"

#include "afx/CArchive.h"
#include "afx/CFile.h"
#include "afx/NativePath.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace document {

void ReadDocument(CVarnoluxDoc& doc, CFile& file) {
    if (file.GetLength() == 0)
        return; // an empty file opens as a new document
    CArchive ar(&file, CArchive::load | CArchive::bNoFlushOnDelete);
    doc.Serialize(ar);
    if (ar.BytesRemaining() != 0) {
        CString text;
        text.Format("\"%s\" is not a valid repair file: it holds data after the document.",
                    file.GetFilePath().GetString());
        throw DocumentFileError(text);
    }
    ar.Close();
}

void ReadDocumentFile(CVarnoluxDoc& doc, const CString& path) {
    CFile file(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary);
    ReadDocument(doc, file);
    file.Close();
}

void WriteDocument(CVarnoluxDoc& doc, CFile& file) {
    CArchive ar(&file, CArchive::store | CArchive::bNoFlushOnDelete);
    doc.Serialize(ar);
    ar.Close();
}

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

void WriteDocumentFile(CVarnoluxDoc& doc, const CString& path) {
    const std::string target = afx::NativePath(path).str();
    std::string temporary = target + ".saving-XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        throw CFileException(CFileException::OsErrorToCause(errno), errno, path);
    ::fchmod(fd, NewFileMode(target));
    ::close(fd);

    try {
        CFile file(temporary.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
        try {
            WriteDocument(doc, file);
            file.Flush();
            file.Close();
        } catch (...) {
            file.Abort();
            throw;
        }
        CFile::Rename(temporary.c_str(), target.c_str());
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
}

} // namespace document
