// Reads arbitrary bytes as a program's marks of vehicles in flight, as the next start reads the file an
// ended program left: a whole file's marks are written and read again and must come back the same; a torn
// or damaged file is told apart from a whole one.

#include "document/ServedMarks.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<document::ServedMark> marks;
    const bool whole = document::ParseServedMarks(text, marks);
    const std::string written = document::FormatServedMarks(marks);
    std::vector<document::ServedMark> again;
    // What was read, whole or not, is written as a whole file and read back as it was.
    if (!document::ParseServedMarks(written, again) || again != marks)
        std::abort();
    if (whole && text.back() != '\n')
        std::abort();
    return 0;
}
