// Reads arbitrary bytes as the shift report's name lists: byte 0 picks the body-style list or the
// zone list, the rest is the file.

#include "document/ReportNames.h"

#include "FuzzFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    fuzzing::MemoryFile file(data + 1, size - 1);
    const auto lines = document::ReadTextLines(file.Path().c_str());
    if (!lines)
        return 0;
    document::ReportNames names;
    if ((data[0] & 1) == 0)
        names.AddStyleLines(*lines);
    else
        names.AddZoneLines(*lines);
    size_t total = 0;
    for (const CString& name : names.styles)
        total += static_cast<size_t>(name.GetLength());
    for (const auto& zones : names.zones)
        for (const CString& name : zones)
            total += static_cast<size_t>(name.GetLength());
    if (total > size)
        std::abort(); // a name is a piece of one line
    return 0;
}
