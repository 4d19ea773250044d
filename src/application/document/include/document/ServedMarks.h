#pragma once
// The text of a program's marks of vehicles in flight (see VehiclesInFlight.h): a header line, then one
// line a mark, its CID (0 while the PLC read runs) and the read's start, followed by words for the reader.

#include <cstdint>
#include <string>
#include <vector>

namespace document {

struct ServedMark {
    uint64_t mark = 0;
    int32_t cid = 0;       // 0 while the PLC read runs
    long long started = 0; // the read's start, seconds since the epoch; 0 when not known
    bool operator==(const ServedMark&) const = default;
};

// Seconds since the epoch as local time, in strftime's format (at most 31 characters).
std::string LocalTimeText(long long seconds, const char* format);

std::string FormatServedMarks(const std::vector<ServedMark>& marks);
// The marks of a text; false when it is not a whole text of this form (a torn or damaged file), marks then
// holding the lines that could be read.
bool ParseServedMarks(const std::string& text, std::vector<ServedMark>& marks);

} // namespace document
