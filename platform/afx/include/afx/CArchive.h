#pragma once
// CArchive: the framework's binary archive over a CFile, byte for byte.
//
// Encoding (little-endian, no padding):
//   scalars     BYTE/char 1, WORD/short 2, int/LONG/DWORD/UINT/float 4, double 8 bytes
//   count       WORD when below 0xFFFF, else WORD 0xFFFF then DWORD
//   CString     length BYTE when below 255; else 0xFF and a WORD when below 0xFFFE;
//               else 0xFF, WORD 0xFFFF and a DWORD; then the bytes
//   CObject*    WORD 0 for null; a new class: WORD 0xFFFF, WORD schema, WORD name length, name,
//               then the object's Serialize; a class already stored: WORD 0x8000 | index;
//               an object already stored: WORD index. Classes and objects share one index
//               sequence starting at 1. Indexes from 0x7FFF up are written as WORD 0x7FFF and a
//               DWORD (with 0x80000000 set for a class).
//
// The archive buffers, but Flush() (and GetFile(), which flushes) leaves the file positioned at
// the archive's logical position: a storing archive writes out what it holds, a loading archive
// moves the file back to the first byte it has not handed out. An object may therefore write or
// read a raw block on GetFile() and the archive continues right after it.
//
// Reading never goes past the data: a short read raises CArchiveException(endOfFile) and no
// length read from the file allocates more than the bytes left. The host's `long` is refused
// at compile time: stored formats use 32-bit LONG.

#include "afx/CFile.h"
#include "afx/CObject.h"
#include "afx/CString.h"
#include "afx/Exceptions.h"
#include "afx/Types.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class CArchive {
public:
    enum Mode : UINT { store = 0, load = 1, bNoFlushOnDelete = 2 };

    CArchive(CFile* file, UINT mode, int bufferSize = 4096);
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;
    // Closes (flushes) unless Close or Abort was called or bNoFlushOnDelete was given;
    // failures here are swallowed, call Close to see them.
    ~CArchive();

    bool IsLoading() const { return loading_; }
    bool IsStoring() const { return !loading_; }
    // The underlying file, after Flush() so its position is the archive's.
    CFile* GetFile();
    void Flush();
    void Close();
    void Abort();

    // Raw bytes. Read returns how many it got (fewer only at the end of the file);
    // ReadExact raises endOfFile when the data run out.
    UINT Read(void* buffer, UINT count);
    void ReadExact(void* buffer, UINT count);
    void Write(const void* buffer, UINT count);
    // Loading: bytes left between the archive's position and the end of the file.
    std::uint64_t BytesRemaining();

    void WriteCount(DWORD count);
    DWORD ReadCount();

    CArchive& operator<<(BYTE v) { return PutLE(v); }
    CArchive& operator<<(char v) { return PutLE(static_cast<BYTE>(v)); }
    CArchive& operator<<(WORD v) { return PutLE(v); }
    CArchive& operator<<(std::int16_t v) { return PutLE(static_cast<WORD>(v)); }
    CArchive& operator<<(std::int32_t v) { return PutLE(static_cast<DWORD>(v)); }
    CArchive& operator<<(DWORD v) { return PutLE(v); }
    CArchive& operator<<(float v);
    CArchive& operator<<(double v);
    CArchive& operator<<(const CString& s);
    CArchive& operator<<(const char* s) { return *this << CString(s); }
    CArchive& operator<<(const CObject* object) {
        WriteObject(object);
        return *this;
    }
    CArchive& operator<<(long) = delete;
    CArchive& operator<<(unsigned long) = delete;
    CArchive& operator<<(long long) = delete;
    CArchive& operator<<(unsigned long long) = delete;

    CArchive& operator>>(BYTE& v) { return GetLE(v); }
    CArchive& operator>>(char& v);
    CArchive& operator>>(WORD& v) { return GetLE(v); }
    CArchive& operator>>(std::int16_t& v);
    CArchive& operator>>(std::int32_t& v);
    CArchive& operator>>(DWORD& v) { return GetLE(v); }
    CArchive& operator>>(float& v);
    CArchive& operator>>(double& v);
    CArchive& operator>>(CString& s);
    CArchive& operator>>(CObject*& object) {
        object = ReadObject(nullptr);
        return *this;
    }
    CArchive& operator>>(long&) = delete;
    CArchive& operator>>(unsigned long&) = delete;
    CArchive& operator>>(long long&) = delete;
    CArchive& operator>>(unsigned long long&) = delete;

    // Object references. A null class in ReadObject accepts any registered class. A stored class
    // that is not registered or not derived from the requested one raises badClass, a schema that
    // differs from the class's badSchema, a reference to an index not yet read badIndex. Each new
    // object read is the caller's; a back-reference returns the same pointer again. When an
    // object's Serialize throws during ReadObject the object is deleted.
    void WriteObject(const CObject* object);
    CObject* ReadObject(const CRuntimeClass* requested);

    // Class tags alone (no object): as above, with the schema read returned in *schema.
    void WriteClass(const CRuntimeClass* runtimeClass);
    const CRuntimeClass* ReadClass(const CRuntimeClass* requested = nullptr, UINT* schema = nullptr);
    void SerializeClass(const CRuntimeClass* runtimeClass);

    // Raises CArchiveException with this cause and the file's path.
    [[noreturn]] void Fail(int cause) const;

private:
    enum : WORD { kNullTag = 0, kNewClassTag = 0xFFFF, kClassTag = 0x8000, kBigObjectTag = 0x7FFF };
    static constexpr DWORD kBigClassTag = 0x80000000u;
    static constexpr DWORD kMaxMapCount = 0x3FFFFFFEu;

    struct LoadEntry {
        const CRuntimeClass* runtimeClass = nullptr;
        CObject* object = nullptr;
    };

    template <class T>
    CArchive& PutLE(T v) {
        BYTE bytes[sizeof(T)];
        for (size_t i = 0; i < sizeof(T); ++i)
            bytes[i] = static_cast<BYTE>(v >> (8 * i));
        Write(bytes, sizeof(T));
        return *this;
    }
    template <class T>
    CArchive& GetLE(T& v) {
        BYTE bytes[sizeof(T)];
        ReadExact(bytes, sizeof(T));
        T out = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            out = static_cast<T>(out | (static_cast<T>(bytes[i]) << (8 * i)));
        v = out;
        return *this;
    }

    void CheckStoring() const;
    void CheckLoading() const;
    void FillBuffer();
    DWORD ReadTag(const CRuntimeClass* requested, const CRuntimeClass** runtimeClass, UINT* schema);
    DWORD NextIndex();

    CFile* file_;
    bool loading_;
    bool noFlushOnDelete_;
    std::vector<BYTE> buffer_;
    size_t cur_ = 0; // next byte to hand out (loading) or next free byte (storing)
    size_t max_ = 0; // end of the valid bytes (loading)
    DWORD mapCount_ = 1;
    std::unordered_map<const void*, DWORD> storeMap_;
    std::vector<LoadEntry> loadArray_;
};
