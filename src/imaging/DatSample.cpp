#include "imaging/DatSample.h"

#include <array>

namespace imaging {
namespace {

std::array<uint16_t, 4096> BuildTable() {
    std::array<uint16_t, 4096> table{};
    for (unsigned top = 0; top < 4096; ++top) {
        const unsigned word = top << 4;
        unsigned v = 0;
        for (unsigned i = 0; i < 12; ++i)
            if (word & (1u << (15 - i)))
                v |= 1u << i;
        table[top] = static_cast<uint16_t>(v);
    }
    return table;
}

} // namespace

const uint16_t* DatSampleTable() {
    static const std::array<uint16_t, 4096> table = BuildTable();
    return table.data();
}

unsigned short DecodeDatSample(unsigned short word) {
    return DatSampleTable()[word >> 4];
}

} // namespace imaging
