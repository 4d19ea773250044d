#pragma once
// Framework exceptions: thrown by value, caught by reference (catch (const CException& e)).

#include "afx/CString.h"

#include <exception>

class CException : public std::exception {
public:
    ~CException() override = default;
    // A text for the operator, e.g. "Unable to read from \"x.psr\", end of file reached."
    virtual CString GetErrorMessage() const = 0;
    const char* what() const noexcept override;

protected:
    mutable CString whatText_;
};

class CFileException : public CException {
public:
    enum Cause {
        none,
        generic,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile
    };

    CFileException(int cause = none, int osError = 0, const CString& fileName = CString())
        : m_cause(cause), m_lOsError(osError), m_strFileName(fileName) {}

    CString GetErrorMessage() const override;
    // The cause that matches an errno value.
    static int OsErrorToCause(int osError);

    int m_cause;
    int m_lOsError;
    CString m_strFileName;
};

class CArchiveException : public CException {
public:
    enum Cause { none, generic, readOnly, endOfFile, writeOnly, badIndex, badClass, badSchema };

    explicit CArchiveException(int cause = none, const CString& fileName = CString())
        : m_cause(cause), m_strFileName(fileName) {}

    CString GetErrorMessage() const override;

    int m_cause;
    CString m_strFileName;
};
