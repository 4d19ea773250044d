#include "document/PaintColors.h"

#include <array>

namespace {

struct PaintColor {
    const char* code;
    const char* name;
};

// Row i holds colour number i + 1.
constexpr std::array<PaintColor, 11> ColorTable{{
    {"WA", "WHITE"},
    {"BK", "BLACK"},
    {"SM", "SILVER METALLIC"},
    {"GM", "GRAY METALLIC"},
    {"RD", "RED"},
    {"DB", "DARK BLUE"},
    {"BM", "BLUE METALLIC"},
    {"GR", "GREEN"},
    {"CH", "CHAMPAGNE"},
    {"MR", "MAROON"},
    {"YL", "YELLOW"},
}};

} // namespace

void ColorCodeToName(const CString& code, int* number, CString* name) {
    *name = "UNKNOWN";
    *number = -1;
    for (size_t row = 0; row < ColorTable.size(); ++row)
        if (code.str() == ColorTable[row].code) {
            *name = ColorTable[row].name;
            *number = static_cast<int>(row) + 1;
        }
}

void ColorNumberToName(int number, CString* name) {
    if (number >= 1 && number <= static_cast<int>(ColorTable.size()))
        *name = ColorTable[static_cast<size_t>(number - 1)].name;
    else
        *name = "UNKNOWN";
}
