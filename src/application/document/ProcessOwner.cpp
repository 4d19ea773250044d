#include "document/ProcessOwner.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace document {

namespace {

// The start time of a process in clock ticks after the boot: field 22 of /proc/<pid>/stat, counted after
// the command's closing parenthesis, which the command itself may contain.
std::string StartTicks(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return {};
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    for (int n = 3; n <= 22 && fields >> field; ++n)
        if (n == 22)
            return field;
    return {};
}

std::string Boot() {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(in, id);
    std::string out;
    for (char c : id)
        if (c != '-' && out.size() < 8)
            out += c;
    return out.empty() ? "0" : out;
}

} // namespace

std::string ProcessTag(long pid) {
    const std::string ticks = StartTicks(pid);
    return ticks.empty() ? std::string() : std::to_string(pid) + "-" + ticks + "-" + Boot();
}

const std::string& OwnProcessTag() {
    static const std::string tag = ProcessTag(static_cast<long>(::getpid()));
    return tag;
}

bool ProcessOfTagRuns(const std::string& tag) {
    long pid = 0;
    int used = 0;
    if (std::sscanf(tag.c_str(), "%ld-%n", &pid, &used) != 1 || used == 0 || pid <= 0)
        return false;
    return ProcessTag(pid) == tag;
}

} // namespace document
