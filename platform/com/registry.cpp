#include "com/registry.h"

#include "com/error.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace com {

namespace {

constexpr std::string_view kSection = "[CLSID]";

std::string Trim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r");
    return std::string(s.substr(b, e - b + 1));
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool IsSection(const std::string& line) {
    const std::string t = Trim(line);
    return !t.empty() && t.front() == '[';
}

// Index of the line holding clsid's entry in the [CLSID] section, or -1.
long FindEntry(const std::vector<std::string>& lines, const CLSID& clsid, long* sectionLine) {
    *sectionLine = -1;
    bool inSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string t = Trim(lines[i]);
        if (IsSection(t)) {
            inSection = t == kSection;
            if (inSection && *sectionLine < 0)
                *sectionLine = long(i);
            continue;
        }
        if (!inSection || t.empty() || t.front() == ';' || t.front() == '#')
            continue;
        const auto eq = t.find('=');
        if (eq == std::string::npos)
            continue;
        const auto key = GuidFromString(Trim(std::string_view(t).substr(0, eq)));
        if (key && *key == clsid)
            return long(i);
    }
    return -1;
}

HRESULT WriteLines(const std::vector<std::string>& lines) {
    const fs::path path = RegistryPath();
    std::error_code ec;
    if (path.has_parent_path())
        fs::create_directories(path.parent_path(), ec);
    const fs::path temp = path.string() + ".tmp." + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::trunc);
        for (const auto& line : lines)
            out << line << '\n';
        out.flush();
        if (!out)
            return ReportError(REGDB_E_WRITEREGDB, "Cannot write the class registry file " + temp.string());
    }
    fs::rename(temp, path, ec);
    if (ec) {
        fs::remove(temp, ec);
        return ReportError(REGDB_E_WRITEREGDB, "Cannot replace the class registry file " + path.string());
    }
    return S_OK;
}

} // namespace

std::string RegistryPath() {
    if (const char* p = std::getenv("VARNOLUX_COM_REGISTRY"); p && *p)
        return p;
    fs::path base;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
        base = x;
    else if (const char* h = std::getenv("HOME"); h && *h)
        base = fs::path(h) / ".config";
    else
        base = ".config";
    return (base / "Varnolux" / "com-classes.ini").string();
}

std::optional<std::string> LookupClass(const CLSID& clsid) {
    const auto lines = ReadLines(RegistryPath());
    long section = -1;
    const long i = FindEntry(lines, clsid, &section);
    if (i < 0)
        return std::nullopt;
    const std::string& line = lines[size_t(i)];
    return Trim(std::string_view(line).substr(line.find('=') + 1));
}

HRESULT RegisterClass(const CLSID& clsid, const std::string& libraryPath) {
    auto lines = ReadLines(RegistryPath());
    long section = -1;
    const long i = FindEntry(lines, clsid, &section);
    const std::string entry = GuidToString(clsid) + "=" + libraryPath;
    if (i >= 0) {
        lines[size_t(i)] = entry;
    } else if (section >= 0) {
        lines.insert(lines.begin() + section + 1, entry);
    } else {
        lines.emplace_back(kSection);
        lines.push_back(entry);
    }
    return WriteLines(lines);
}

HRESULT RegisterClassOfModule(const CLSID& clsid, const void* addressInModule) {
    Dl_info info{};
    if (!dladdr(addressInModule, &info) || !info.dli_fname)
        return ReportError(SELFREG_E_CLASS, "Cannot find the file of the component library");
    std::error_code ec;
    const fs::path path = fs::canonical(info.dli_fname, ec);
    if (ec)
        return ReportError(SELFREG_E_CLASS,
                           std::string("Cannot resolve the component library path ") + info.dli_fname);
    return RegisterClass(clsid, path.string());
}

HRESULT UnregisterClass(const CLSID& clsid) {
    auto lines = ReadLines(RegistryPath());
    long section = -1;
    const long i = FindEntry(lines, clsid, &section);
    if (i < 0)
        return S_OK;
    lines.erase(lines.begin() + i);
    return WriteLines(lines);
}

} // namespace com
