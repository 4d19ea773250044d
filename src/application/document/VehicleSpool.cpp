#include "document/VehicleSpool.h"

#include "document/AtomicFile.h"

#include "afx/CFile.h"
#include "afx/Exceptions.h"
#include "afx/FileCreation.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <sys/stat.h>

namespace document {

namespace fs = std::filesystem;

namespace {

constexpr const char* kHeader = "varnolux waiting vehicle 1";
constexpr const char* kExtension = ".vehicle";

void Put(std::string& out, double v) {
    char text[32];
    const auto r = std::to_chars(text, text + sizeof text, v);
    out.append(text, r.ptr);
}

template <class T>
bool Take(std::istringstream& in, T& v) {
    std::string word;
    if (!(in >> word))
        return false;
    const auto r = std::from_chars(word.data(), word.data() + word.size(), v);
    return r.ec == std::errc() && r.ptr == word.data() + word.size();
}

bool Field(std::istringstream& in, const char* name, int32_t& v) {
    std::string key;
    return in >> key && key == name && Take(in, v);
}

std::string FileName(uint64_t sequence) {
    char name[32];
    std::snprintf(name, sizeof name, "%012llu", static_cast<unsigned long long>(sequence));
    return name + std::string(kExtension);
}

} // namespace

std::string SpoolFolderOf(const std::string& databasePath) {
    fs::path p(databasePath);
    p.replace_extension(".spool");
    return p.string();
}

std::string FormatSpooledVehicle(const SpooledVehicle& v) {
    std::string out = kHeader;
    out += "\nsequence " + std::to_string(v.sequence);
    for (auto [name, value] : {std::pair{"cid", v.cid},
                               {"color", v.color},
                               {"style", v.style},
                               {"repairable", v.repairable},
                               {"notrepairable", v.notRepairable},
                               {"archive", v.archivePosition},
                               {"vehicleid", v.vehicleId}})
        out += std::string("\n") + name + " " + std::to_string(value);
    out += "\ndefects " + std::to_string(v.defects.size());
    for (const SpooledDefect& d : v.defects) {
        out += "\n" + std::to_string(d.repairType) + " ";
        Put(out, d.area);
        out += " " + std::to_string(d.zone);
        for (double c : {d.x, d.y, d.z, d.i, d.j, d.k, d.mx, d.my, d.mz}) {
            out += ' ';
            Put(out, c);
        }
    }
    out += "\nend\n";
    return out;
}

bool ParseSpooledVehicle(const std::string& text, SpooledVehicle& v) {
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kHeader)
        return false;
    std::string key;
    SpooledVehicle r;
    size_t count = 0;
    if (!(in >> key) || key != "sequence" || !Take(in, r.sequence))
        return false;
    if (!Field(in, "cid", r.cid) || !Field(in, "color", r.color) || !Field(in, "style", r.style) ||
        !Field(in, "repairable", r.repairable) || !Field(in, "notrepairable", r.notRepairable) ||
        !Field(in, "archive", r.archivePosition) || !Field(in, "vehicleid", r.vehicleId))
        return false;
    if (!(in >> key) || key != "defects" || !Take(in, count) || count > 100000)
        return false;
    r.defects.resize(count);
    for (SpooledDefect& d : r.defects) {
        if (!Take(in, d.repairType) || !Take(in, d.area) || !Take(in, d.zone))
            return false;
        for (double* c : {&d.x, &d.y, &d.z, &d.i, &d.j, &d.k, &d.mx, &d.my, &d.mz})
            if (!Take(in, *c))
                return false;
    }
    if (!(in >> key) || key != "end")
        return false;
    v = std::move(r);
    return true;
}

bool MakeSpoolFolder(const std::string& folder, std::string& error) {
    // As private as the database beside it: owner and group, less what the umask takes away.
    const fs::path path(folder);
    std::error_code ec;
    if (path.has_parent_path())
        fs::create_directories(path.parent_path(), ec);
    if (::mkdir(folder.c_str(), kSpoolFolderMode) != 0 && errno != EEXIST) {
        error = "cannot make the folder " + folder + ": " + std::generic_category().message(errno);
        return false;
    }
    if (!fs::is_directory(path, ec)) {
        error = "cannot make the folder " + folder + ": " + (ec ? ec.message() : "not a folder");
        return false;
    }
    return true;
}

bool WriteSpoolFile(const std::string& path, const std::string& text, std::string& error) {
    try {
        WriteFileAtomically(
            CString(path.c_str()),
            [&](CFile& file) {
                file.Write(text.data(), static_cast<UINT>(text.size()));
                return true;
            },
            afx::kGroupReadableFileMode);
    } catch (const CException& e) {
        error = e.GetErrorMessage().GetString();
        return false;
    }
    return true;
}

bool VehicleSpool::Write(SpooledVehicle& v, std::string& error) const {
    if (!MakeSpoolFolder(folder_, error))
        return false;
    const std::string path = (fs::path(folder_) / FileName(v.sequence)).string();
    if (!WriteSpoolFile(path, FormatSpooledVehicle(v), error))
        return false;
    v.file = path;
    return true;
}

bool VehicleSpool::Remove(const SpooledVehicle& v) {
    if (v.file.empty())
        return true;
    std::error_code ec;
    fs::remove(v.file, ec);
    return !fs::exists(v.file, ec);
}

std::vector<SpooledVehicle> VehicleSpool::Load(std::vector<std::string>& refused) const {
    std::vector<SpooledVehicle> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder_, ec)) {
        const fs::path& p = entry.path();
        if (p.extension() != kExtension)
            continue;
        std::ifstream in(p, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        SpooledVehicle v;
        if (!in || !ParseSpooledVehicle(text.str(), v)) {
            refused.push_back(p.string() + ": not a whole waiting-vehicle file");
            continue;
        }
        v.file = p.string();
        v.mayBeStored = true;
        out.push_back(std::move(v));
    }
    std::sort(out.begin(), out.end(),
              [](const SpooledVehicle& a, const SpooledVehicle& b) { return a.sequence < b.sequence; });
    return out;
}

} // namespace document
