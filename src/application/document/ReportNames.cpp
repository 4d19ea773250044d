#include "document/ReportNames.h"

#include "afx/NativePath.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace document {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// A decimal number read as scanf's "%d" reads it (leading white space skipped); advances p.
bool ReadNumber(const char*& p, int& value) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(p, &end, 10);
    if (end == p || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return false;
    value = static_cast<int>(v);
    p = end;
    return true;
}

// The name after the numbers: the rest of the line once the spaces and tabs are skipped.
CString NameAfter(const char* p) {
    while (IsBlank(*p))
        ++p;
    return CString(p);
}

} // namespace

std::optional<std::vector<CString>> ReadTextLines(const CString& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(afx::NativePath(path).GetString(), "rb"),
                                                         &std::fclose);
    if (!file)
        return std::nullopt;
    std::string text;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0)
        text.append(chunk, n);
    if (std::ferror(file.get()))
        return std::nullopt;

    std::vector<CString> lines;
    size_t start = 0;
    while (true) {
        const size_t feed = text.find('\n', start);
        const size_t stop = feed == std::string::npos ? text.size() : feed;
        std::string line = text.substr(start, stop - start);
        const size_t cr = line.find('\r');
        if (cr != std::string::npos)
            line.resize(cr);
        lines.emplace_back(std::move(line));
        if (feed == std::string::npos || feed + 1 == text.size())
            break;
        start = feed + 1;
    }
    return lines;
}

void ReportNames::AddStyleLines(const std::vector<CString>& lines) {
    for (const CString& line : lines) {
        const char* p = line.GetString();
        int style = 0;
        if (*p == '#' || !ReadNumber(p, style) || style < 1 || style > kReportStyles)
            continue;
        CString name = NameAfter(p);
        if (!name.IsEmpty())
            styles[style - 1] = std::move(name);
    }
}

void ReportNames::AddZoneLines(const std::vector<CString>& lines) {
    for (const CString& line : lines) {
        const char* p = line.GetString();
        int style = 0, zone = 0;
        if (*p == '#' || !ReadNumber(p, style) || !ReadNumber(p, zone))
            continue;
        if (style < 1 || style > kReportStyles || zone < 1 || zone > kReportZones)
            continue;
        CString name = NameAfter(p);
        if (!name.IsEmpty())
            zones[style - 1][zone - 1] = std::move(name);
    }
}

} // namespace document
