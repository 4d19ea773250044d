// Fuzz target: the reply of the IGES read's helper process, as the program reads it. Byte 0 is the size of
// the chunks the bytes come in (255: all at once), byte 1 the read's allowance (0 to 127: 2^(8 + byte % 24)
// bytes; else the default 8 GB); the rest is the reply. A result that reads is written again: the bytes
// written must read again and give the same bytes, and every object is deleted.

#include "kit/IwGfx.h"
#include "kit/IwIgesReply.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

namespace {
void Quiet(char*, void*) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 2)
        return 0;
    iwgfx_SetDebugPrintCallBack(&Quiet, nullptr);
    const size_t chunk = bytes[0] == 255 ? size : size_t{1} + bytes[0];
    const uint64_t allowance = bytes[1] < 128 ? uint64_t{1} << (8 + bytes[1] % 24) : uint64_t{8} << 30;
    const char* reply = reinterpret_cast<const char*>(bytes + 2);
    const size_t length = size - 2;

    IwIgesReplyReader reader(allowance);
    size_t at = 0;
    while (reader.Reading() && at < length) {
        const std::span<char> room = reader.Room();
        // The reader takes no more room than a chunk, what of the message came, or its buffer has.
        if (room.empty() || room.size() > 2 * at + (size_t{1} << 16))
            std::abort();
        const size_t count = std::min({room.size(), chunk, length - at});
        std::memcpy(room.data(), reply + at, count);
        at += count;
        reader.Took(count);
    }
    if (reader.Answered() != reader.Refusal().empty() && !reader.Reading())
        std::abort();
    if (!reader.Answered())
        return 0;

    IwContext context;
    {
        IwIgesOutcome outcome;
        std::string why;
        if (iwiges_ReadOutcome(context, reader.Result(), outcome, why)) {
            std::string written;
            if (!iwiges_WriteOutcome(written, context, outcome))
                std::abort();
            IwIgesOutcome again;
            std::string rewritten;
            if (!iwiges_ReadOutcome(context, written, again, why) ||
                !iwiges_WriteOutcome(rewritten, context, again) || rewritten != written)
                std::abort();
        } else if (why.empty() || outcome.breps.GetSize() + outcome.surfaces.GetSize() != 0) {
            std::abort();
        }
    }
    if (context.GetObjectCount() != 0)
        std::abort();
    return 0;
}
