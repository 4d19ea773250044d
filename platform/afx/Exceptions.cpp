#include "afx/Exceptions.h"

#include <cerrno>
#include <cstring>

const char* CException::what() const noexcept {
    try {
        whatText_ = GetErrorMessage();
    } catch (...) {
        return "framework exception";
    }
    return whatText_.GetString();
}

int CFileException::OsErrorToCause(int osError) {
    switch (osError) {
    case 0:
        return none;
    case ENOENT:
        return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return badPath;
    case EMFILE:
    case ENFILE:
        return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
        return accessDenied;
    case EBADF:
        return invalidFile;
    case ESPIPE:
    case EINVAL:
        return badSeek;
    case EIO:
        return hardIO;
    case EBUSY:
    case ETXTBSY:
        return sharingViolation;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
        return diskFull;
    default:
        return generic;
    }
}

CString CFileException::GetErrorMessage() const {
    const char* what = "An unexpected error occurred while accessing";
    switch (m_cause) {
    case none:
        what = "No error occurred while accessing";
        break;
    case fileNotFound:
        what = "Could not find";
        break;
    case badPath:
        what = "The path is invalid for";
        break;
    case tooManyOpenFiles:
        what = "Too many files are open to open";
        break;
    case accessDenied:
        what = "Access was denied to";
        break;
    case invalidFile:
        what = "An invalid file handle was used with";
        break;
    case badSeek:
        what = "An error occurred while setting the file position of";
        break;
    case hardIO:
        what = "A hardware error occurred while accessing";
        break;
    case sharingViolation:
    case lockViolation:
        what = "A sharing violation occurred while accessing";
        break;
    case diskFull:
        what = "The disk is full while writing";
        break;
    case endOfFile:
        what = "Attempted to access past the end of";
        break;
    default:
        break;
    }
    CString text;
    text.Format("%s \"%s\".", what, m_strFileName.GetString());
    if (m_lOsError != 0)
        text.AppendFormat(" (%s)", std::strerror(m_lOsError));
    return text;
}

CString CArchiveException::GetErrorMessage() const {
    const char* what = "An unexpected error occurred while reading or writing";
    switch (m_cause) {
    case none:
        what = "No error occurred while reading or writing";
        break;
    case readOnly:
        what = "Attempted to write to an archive opened for loading:";
        break;
    case endOfFile:
        what = "Unexpected end of file while reading";
        break;
    case writeOnly:
        what = "Attempted to read from an archive opened for storing:";
        break;
    case badIndex:
        what = "Invalid object reference in";
        break;
    case badClass:
        what = "Unexpected object class in";
        break;
    case badSchema:
        what = "Unexpected object version in";
        break;
    default:
        break;
    }
    CString text;
    text.Format("%s \"%s\".", what, m_strFileName.GetString());
    return text;
}
