#include "document/ServedMarks.h"

#include <ctime>
#include <sstream>

namespace document {

namespace {

constexpr const char* kHeader = "varnolux vehicles in flight 2";
constexpr const char* kOldHeader = "varnolux vehicles in flight 1";

} // namespace

std::string LocalTimeText(long long seconds, const char* format) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    char text[32] = {};
    std::strftime(text, sizeof text, format, &local);
    return text;
}

std::string FormatServedMarks(const std::vector<ServedMark>& marks) {
    std::string text = std::string(kHeader) + "\n";
    for (const ServedMark& s : marks) {
        text += std::to_string(s.mark) + " " + std::to_string(s.cid) + " " + std::to_string(s.started);
        text += s.cid == 0 ? " PLC read in progress since " + LocalTimeText(s.started, "%H:%M:%S")
                           : " served at " + LocalTimeText(s.started, "%Y-%m-%d %H:%M:%S");
        text += "\n";
    }
    return text;
}

bool ParseServedMarks(const std::string& text, std::vector<ServedMark>& marks) {
    marks.clear();
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || (line != kHeader && line != kOldHeader))
        return false;
    // Files are written whole, each line ended: a text that stops inside a line was torn, and its last
    // piece of a line (a CID cut short reads as another CID) is not taken.
    const bool whole = text.back() == '\n';
    bool allRead = true;
    while (std::getline(in, line)) {
        if (!whole && in.eof())
            break;
        std::istringstream words(line);
        ServedMark s;
        if (!(words >> s.mark >> s.cid)) {
            allRead = false;
            continue;
        }
        if (!(words >> s.started))
            s.started = 0;
        marks.push_back(s);
    }
    return whole && allRead;
}

} // namespace document
