#include "afx/CArchive.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

CArchive::CArchive(CFile* file, UINT mode, int bufferSize)
    : file_(file), loading_((mode & load) != 0), noFlushOnDelete_((mode & bNoFlushOnDelete) != 0),
      buffer_(static_cast<size_t>(std::max(bufferSize, 64))) {
    loadArray_.push_back(LoadEntry{}); // index 0 is the null reference
}

CArchive::~CArchive() {
    if (!file_)
        return;
    if (noFlushOnDelete_) {
        Abort();
        return;
    }
    try {
        Close();
    } catch (...) {
        Abort();
    }
}

void CArchive::Fail(int cause) const {
    throw CArchiveException(cause, file_ ? file_->GetFilePath() : CString());
}

void CArchive::CheckStoring() const {
    if (!file_)
        Fail(CArchiveException::generic);
    if (loading_)
        Fail(CArchiveException::readOnly);
}

void CArchive::CheckLoading() const {
    if (!file_)
        Fail(CArchiveException::generic);
    if (!loading_)
        Fail(CArchiveException::writeOnly);
}

CFile* CArchive::GetFile() {
    Flush();
    return file_;
}

void CArchive::Flush() {
    if (!file_)
        return;
    if (loading_) {
        if (max_ > cur_)
            file_->Seek(-static_cast<std::int64_t>(max_ - cur_), CFile::current);
        cur_ = max_ = 0;
    } else {
        if (cur_ > 0)
            file_->Write(buffer_.data(), static_cast<UINT>(cur_));
        cur_ = 0;
    }
}

void CArchive::Close() {
    Flush();
    file_ = nullptr;
}

void CArchive::Abort() {
    file_ = nullptr;
    cur_ = max_ = 0;
}

void CArchive::Write(const void* buffer, UINT count) {
    CheckStoring();
    if (count == 0)
        return; // buffer may be null (an empty column, say)
    const auto* in = static_cast<const BYTE*>(buffer);
    if (count <= buffer_.size() - cur_) {
        std::memcpy(buffer_.data() + cur_, in, count);
        cur_ += count;
        return;
    }
    Flush();
    if (count >= buffer_.size()) {
        file_->Write(in, count);
        return;
    }
    std::memcpy(buffer_.data(), in, count);
    cur_ = count;
}

void CArchive::FillBuffer() {
    // Keep the unread tail, then read what the buffer can hold.
    if (cur_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + cur_, max_ - cur_);
        max_ -= cur_;
        cur_ = 0;
    }
    max_ += file_->Read(buffer_.data() + max_, static_cast<UINT>(buffer_.size() - max_));
}

UINT CArchive::Read(void* buffer, UINT count) {
    CheckLoading();
    if (count == 0)
        return 0; // buffer may be null
    auto* out = static_cast<BYTE*>(buffer);
    UINT done = 0;
    while (done < count) {
        if (cur_ == max_) {
            const UINT left = count - done;
            if (left >= buffer_.size()) {
                cur_ = max_ = 0;
                done += file_->Read(out + done, left);
                return done;
            }
            FillBuffer();
            if (cur_ == max_)
                return done;
        }
        const size_t n = std::min<size_t>(count - done, max_ - cur_);
        std::memcpy(out + done, buffer_.data() + cur_, n);
        cur_ += n;
        done += static_cast<UINT>(n);
    }
    return done;
}

void CArchive::ReadExact(void* buffer, UINT count) {
    if (count == 0) {
        CheckLoading();
        return; // buffer may be null (an empty column, say)
    }
    if (loading_ && file_ && count <= max_ - cur_) {
        std::memcpy(buffer, buffer_.data() + cur_, count);
        cur_ += count;
        return;
    }
    if (Read(buffer, count) != count)
        Fail(CArchiveException::endOfFile);
}

std::uint64_t CArchive::BytesRemaining() {
    CheckLoading();
    const std::uint64_t length = file_->GetLength();
    const std::uint64_t position = file_->GetPosition();
    return (max_ - cur_) + (length > position ? length - position : 0);
}

void CArchive::WriteCount(DWORD count) {
    if (count < 0xFFFF) {
        *this << static_cast<WORD>(count);
    } else {
        *this << static_cast<WORD>(0xFFFF);
        *this << count;
    }
}

DWORD CArchive::ReadCount() {
    WORD small;
    *this >> small;
    if (small != 0xFFFF)
        return small;
    DWORD big;
    *this >> big;
    return big;
}

CArchive& CArchive::operator<<(float v) {
    return PutLE(std::bit_cast<std::uint32_t>(v));
}
CArchive& CArchive::operator<<(double v) {
    return PutLE(std::bit_cast<std::uint64_t>(v));
}

CArchive& CArchive::operator>>(char& v) {
    BYTE b;
    GetLE(b);
    v = static_cast<char>(b);
    return *this;
}

CArchive& CArchive::operator>>(std::int16_t& v) {
    WORD w;
    GetLE(w);
    v = static_cast<std::int16_t>(w);
    return *this;
}

CArchive& CArchive::operator>>(std::int32_t& v) {
    DWORD d;
    GetLE(d);
    v = static_cast<std::int32_t>(d);
    return *this;
}

CArchive& CArchive::operator>>(float& v) {
    std::uint32_t bits;
    GetLE(bits);
    v = std::bit_cast<float>(bits);
    return *this;
}

CArchive& CArchive::operator>>(double& v) {
    std::uint64_t bits;
    GetLE(bits);
    v = std::bit_cast<double>(bits);
    return *this;
}

CArchive& CArchive::operator<<(const CString& s) {
    const auto length = static_cast<DWORD>(s.GetLength());
    if (length < 255) {
        *this << static_cast<BYTE>(length);
    } else if (length < 0xFFFE) {
        *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(length);
    } else {
        *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFF) << length;
    }
    Write(s.GetString(), length);
    return *this;
}

CArchive& CArchive::operator>>(CString& s) {
    DWORD length;
    BYTE small;
    *this >> small;
    length = small;
    if (small == 0xFF) {
        WORD medium;
        *this >> medium;
        length = medium;
        if (medium == 0xFFFF)
            *this >> length;
    }
    if (length > max_ - cur_ && length > BytesRemaining())
        Fail(CArchiveException::endOfFile);
    if (length > static_cast<DWORD>(std::numeric_limits<int>::max()))
        Fail(CArchiveException::generic);
    CString text;
    ReadExact(text.GetBufferSetLength(static_cast<int>(length)), length);
    s = std::move(text);
    return *this;
}

DWORD CArchive::NextIndex() {
    if (mapCount_ >= kMaxMapCount)
        Fail(CArchiveException::badIndex);
    return mapCount_++;
}

void CArchive::WriteClass(const CRuntimeClass* runtimeClass) {
    CheckStoring();
    if (!runtimeClass->IsSerializable())
        Fail(CArchiveException::badClass);
    const auto known = storeMap_.find(runtimeClass);
    if (known != storeMap_.end()) {
        const DWORD index = known->second;
        if (index < kBigObjectTag) {
            *this << static_cast<WORD>(kClassTag | index);
        } else {
            *this << static_cast<WORD>(kBigObjectTag) << static_cast<DWORD>(kBigClassTag | index);
        }
        return;
    }
    const std::string_view name(runtimeClass->m_lpszClassName);
    *this << static_cast<WORD>(kNewClassTag) << runtimeClass->m_wSchema << static_cast<WORD>(name.size());
    Write(name.data(), static_cast<UINT>(name.size()));
    storeMap_[runtimeClass] = NextIndex();
}

void CArchive::WriteObject(const CObject* object) {
    CheckStoring();
    if (!object) {
        *this << static_cast<WORD>(kNullTag);
        return;
    }
    const auto known = storeMap_.find(object);
    if (known != storeMap_.end()) {
        const DWORD index = known->second;
        if (index < kBigObjectTag)
            *this << static_cast<WORD>(index);
        else
            *this << static_cast<WORD>(kBigObjectTag) << index;
        return;
    }
    WriteClass(object->GetRuntimeClass());
    storeMap_[object] = NextIndex();
    const_cast<CObject*>(object)->Serialize(*this);
}

// Reads one tag. For a class tag returns 0 and sets *runtimeClass (and *schema); for an object
// tag returns the object index (0 for null) and sets *runtimeClass to null.
DWORD CArchive::ReadTag(const CRuntimeClass* requested, const CRuntimeClass** runtimeClass, UINT* schema) {
    CheckLoading();
    WORD tag;
    *this >> tag;
    DWORD objectTag;
    if (tag == kBigObjectTag)
        *this >> objectTag;
    else
        objectTag = (static_cast<DWORD>(tag & kClassTag) << 16) | (tag & ~kClassTag);

    *runtimeClass = nullptr;
    if (!(objectTag & kBigClassTag))
        return objectTag;

    const CRuntimeClass* found;
    UINT foundSchema;
    if (tag == kNewClassTag) {
        WORD storedSchema, nameLength;
        *this >> storedSchema >> nameLength;
        if (nameLength >= 64)
            Fail(CArchiveException::badClass);
        char name[64];
        ReadExact(name, nameLength);
        found = CRuntimeClass::FromName(std::string_view(name, nameLength));
        if (!found || !found->IsSerializable())
            Fail(CArchiveException::badClass);
        if (found->m_wSchema != storedSchema)
            Fail(CArchiveException::badSchema);
        foundSchema = storedSchema;
        NextIndex();
        loadArray_.push_back(LoadEntry{found, nullptr});
    } else {
        const DWORD index = objectTag & ~kBigClassTag;
        if (index == 0 || index >= loadArray_.size() || !loadArray_[index].runtimeClass ||
            loadArray_[index].object)
            Fail(CArchiveException::badIndex);
        found = loadArray_[index].runtimeClass;
        foundSchema = found->m_wSchema;
    }
    if (requested && !found->IsDerivedFrom(requested))
        Fail(CArchiveException::badClass);
    *runtimeClass = found;
    if (schema)
        *schema = foundSchema;
    return 0;
}

const CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* requested, UINT* schema) {
    const CRuntimeClass* runtimeClass;
    ReadTag(requested, &runtimeClass, schema);
    if (!runtimeClass)
        Fail(CArchiveException::badClass);
    return runtimeClass;
}

void CArchive::SerializeClass(const CRuntimeClass* runtimeClass) {
    if (IsStoring())
        WriteClass(runtimeClass);
    else
        ReadClass(runtimeClass);
}

CObject* CArchive::ReadObject(const CRuntimeClass* requested) {
    const CRuntimeClass* runtimeClass;
    const DWORD index = ReadTag(requested, &runtimeClass, nullptr);
    if (!runtimeClass) {
        if (index == 0)
            return nullptr;
        if (index >= loadArray_.size() || !loadArray_[index].object)
            Fail(CArchiveException::badIndex);
        CObject* object = loadArray_[index].object;
        if (requested && !object->IsKindOf(requested))
            Fail(CArchiveException::badClass);
        return object;
    }
    CObject* object = runtimeClass->CreateObject();
    if (!object)
        Fail(CArchiveException::badClass);
    const size_t slot = loadArray_.size();
    NextIndex();
    loadArray_.push_back(LoadEntry{nullptr, object});
    try {
        object->Serialize(*this);
    } catch (...) {
        loadArray_[slot].object = nullptr;
        delete object;
        throw;
    }
    return object;
}
