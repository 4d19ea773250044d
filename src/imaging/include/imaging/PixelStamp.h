#pragma once
// The state of a bitmap's pixels: two equal stamps of a CDib mean that nothing can have written its
// pixels in between.

#include <cstdint>

namespace imaging {

struct PixelStamp {
    // The bitmap object, unique within the program: a bitmap made where another was has another.
    uint64_t bitmap = 0;
    // Counts the bitmap's writes: every member that writes its pixels and every taking of its writable
    // pixels.
    uint64_t writes = 0;
    bool operator==(const PixelStamp&) const = default;
};

} // namespace imaging
