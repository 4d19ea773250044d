#pragma once
// Byte sources and sinks the bitmap readers and writers work on: a file on disk or a buffer in memory.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace imaging {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to n bytes; returns how many were read (fewer only at the end of the data or on an error).
    virtual size_t Read(void* buffer, size_t n) = 0;
    // Bytes left between the current position and the end of the data.
    virtual uint64_t Remaining() = 0;
};

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Writes n bytes; false on a write error.
    virtual bool Write(const void* data, size_t n) = 0;
};

class MemorySource final : public ByteSource {
public:
    MemorySource(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
    size_t Read(void* buffer, size_t n) override;
    uint64_t Remaining() override { return size_ - pos_; }
    size_t Position() const { return pos_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

class MemorySink final : public ByteSink {
public:
    bool Write(const void* data, size_t n) override;
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// A stdio stream; the stream is not owned.
class StdioSource final : public ByteSource {
public:
    explicit StdioSource(std::FILE* f) : f_(f) {}
    size_t Read(void* buffer, size_t n) override { return std::fread(buffer, 1, n, f_); }
    uint64_t Remaining() override;

private:
    std::FILE* f_;
};

class StdioSink final : public ByteSink {
public:
    explicit StdioSink(std::FILE* f) : f_(f) {}
    bool Write(const void* data, size_t n) override { return std::fwrite(data, 1, n, f_) == n; }

private:
    std::FILE* f_;
};

// Little-endian field access on byte buffers.
inline uint16_t GetLe16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t GetLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void PutLe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace imaging
