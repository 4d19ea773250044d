// PCCC frame parsing on bytes from the peer: replies (client side) and requests (simulator side).
#include "plc/frames.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    if (const auto reply = plc::ParsePcccReplyBody(bytes); reply && reply->words.size() > size / 2)
        __builtin_trap();
    if (const auto request = plc::ParsePcccRequestBody(bytes); request && request->words.size() > size / 2)
        __builtin_trap();
    if (size >= plc::kHeaderSize)
        plc::ParseHeader(std::span<const uint8_t, plc::kHeaderSize>(data, plc::kHeaderSize));
    return 0;
}
