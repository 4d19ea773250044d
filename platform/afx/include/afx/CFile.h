#pragma once
// CFile: an unbuffered binary file on a POSIX descriptor. Failures raise CFileException
// carrying the path; reading at the end returns fewer bytes than asked (0 at the end).
// Positions and lengths are 64-bit.

#include "afx/CString.h"
#include "afx/Exceptions.h"
#include "afx/Types.h"

#include <cstdint>

class CFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000
    };
    enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };

    CFile() = default;
    // Opens or throws CFileException.
    CFile(const CString& path, UINT openFlags);
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    virtual ~CFile();

    // '\' in the path is taken as '/'. Share flags are accepted and ignored. modeCreate truncates
    // unless modeNoTruncate is given. On failure returns FALSE and fills *error when given.
    virtual BOOL Open(const CString& path, UINT openFlags, CFileException* error = nullptr);
    virtual UINT Read(void* buffer, UINT count);
    virtual void Write(const void* buffer, UINT count);
    virtual std::uint64_t Seek(std::int64_t offset, UINT from);
    void SeekToBegin() { Seek(0, begin); }
    std::uint64_t SeekToEnd() { return Seek(0, end); }
    virtual std::uint64_t GetPosition() const;
    virtual std::uint64_t GetLength() const;
    virtual void SetLength(std::uint64_t length);
    virtual void Flush();
    // Close raises on failure; Abort closes and ignores failures.
    virtual void Close();
    virtual void Abort();
    virtual bool IsOpen() const { return fd_ >= 0; }

    // The path as given to Open, and its last component.
    const CString& GetFilePath() const { return path_; }
    CString GetFileName() const;

    static void Remove(const CString& path);
    static void Rename(const CString& oldPath, const CString& newPath);

protected:
    [[noreturn]] void ThrowOsError(int osError) const;

    int fd_ = -1;
    CString path_;
};
