#include "imaging/ByteStream.h"

#include <algorithm>
#include <cstring>

namespace imaging {

size_t MemorySource::Read(void* buffer, size_t n) {
    const size_t count = std::min(n, size_ - pos_);
    if (count)
        std::memcpy(buffer, data_ + pos_, count);
    pos_ += count;
    return count;
}

bool MemorySink::Write(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + n);
    return true;
}

uint64_t StdioSource::Remaining() {
    const long here = std::ftell(f_);
    if (here < 0 || std::fseek(f_, 0, SEEK_END) != 0)
        return 0;
    const long end = std::ftell(f_);
    std::fseek(f_, here, SEEK_SET);
    return end > here ? static_cast<uint64_t>(end - here) : 0;
}

} // namespace imaging
