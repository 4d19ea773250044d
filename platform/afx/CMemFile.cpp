#include "afx/CMemFile.h"

#include <algorithm>
#include <cstring>

CMemFile::CMemFile(const void* data, std::size_t size)
    : bytes_(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + size) {}

BOOL CMemFile::Open(const CString&, UINT, CFileException* error) {
    if (error)
        *error = CFileException(CFileException::generic);
    return FALSE;
}

UINT CMemFile::Read(void* buffer, UINT count) {
    const std::size_t available = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
    const std::size_t n = std::min<std::size_t>(count, available);
    if (n > 0)
        std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return static_cast<UINT>(n);
}

void CMemFile::Write(const void* buffer, UINT count) {
    if (count == 0)
        return;
    if (position_ + count > bytes_.size())
        bytes_.resize(position_ + count);
    std::memcpy(bytes_.data() + position_, buffer, count);
    position_ += count;
}

std::uint64_t CMemFile::Seek(std::int64_t offset, UINT from) {
    const std::int64_t base = from == end       ? static_cast<std::int64_t>(bytes_.size())
                              : from == current ? static_cast<std::int64_t>(position_)
                                                : 0;
    const std::int64_t at = base + offset;
    if (at < 0)
        throw CFileException(CFileException::badSeek, 0, path_);
    position_ = static_cast<std::size_t>(at);
    return position_;
}

void CMemFile::SetLength(std::uint64_t length) {
    bytes_.resize(length);
    position_ = std::min<std::size_t>(position_, bytes_.size());
}
