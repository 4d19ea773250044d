// Replies of an inspection system to region requests, with an edge where a test wants it.
#pragma once

#include "support/RoiReply.h"

#include <string>

namespace document_test {

using test_support::RoiReply;

constexpr int kSide = 30; // every fiducial here has a 30 x 30 image

// Edge at column `edge`: the pipeline's result (x) is edge - 1.
inline std::string ColumnEdge(int edge) {
    return RoiReply(kSide, kSide, [edge](int i, int) { return i >= edge ? 3000u : 200u; });
}
// Edge at image row `edge`: the vertical pipeline's result (y) is edge - 1. The inspection system
// sends the region's top row first, and the image's row 0 is its bottom row.
inline std::string RowEdge(int edge) {
    return RoiReply(kSide, kSide, [edge](int, int j) { return kSide - 1 - j >= edge ? 3000u : 200u; });
}
// No edge at all: the result is 0.
inline std::string Flat() {
    return RoiReply(kSide, kSide, [](int, int) { return 1000u; });
}

} // namespace document_test
