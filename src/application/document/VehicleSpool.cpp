#include "document/VehicleSpool.h"

#include "document/AtomicFile.h"
#include "document/ProcessOwner.h"
#include "document/ProgramSettings.h"

#include "afx/CFile.h"
#include "afx/Exceptions.h"
#include "afx/FileCreation.h"
#include "afx/NativePath.h"
#include "afx/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <sstream>
#include <system_error>

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace document {

namespace fs = std::filesystem;

namespace {

constexpr const char* kHeader = "varnolux waiting vehicle 1";
constexpr const char* kExtension = ".vehicle";
// A file that is not a whole vehicle file is set aside under its name with this ending.
constexpr const char* kDamaged = ".damaged";
// The defects a file may hold, and the longest line of one: two 32-bit integers and ten doubles in their
// shortest form, with the spaces and the newline between them. No whole file is larger than its head and
// as many of those lines.
constexpr size_t kMaxDefects = 100000;
constexpr uint64_t kLongestDefectLine = 2 * 11 + 10 * 24 + 12;
constexpr uint64_t kMaxFileBytes = 1024 + kMaxDefects * kLongestDefectLine;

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

// "<owner tag>-<sequence>.vehicle"; files of earlier versions are named by the sequence alone.
std::string FileName(uint64_t sequence) {
    char name[32];
    std::snprintf(name, sizeof name, "%012llu", static_cast<unsigned long long>(sequence));
    return OwnProcessTag() + "-" + name + kExtension;
}

// The owner tag of a file name; empty for a name without one.
std::string OwnerOf(const fs::path& file) {
    const std::string stem = file.stem().string();
    const size_t dash = stem.rfind('-');
    return dash == std::string::npos ? std::string() : stem.substr(0, dash);
}

uint64_t SequenceInName(const fs::path& file) {
    const std::string stem = file.stem().string();
    const size_t dash = stem.rfind('-');
    uint64_t sequence = 0;
    const char* from = stem.data() + (dash == std::string::npos ? 0 : dash + 1);
    std::from_chars(from, stem.data() + stem.size(), sequence);
    return sequence;
}

// The CID a file that is not whole still names in its head; 0 when that is damaged too.
int32_t CidNamedIn(const std::string& text) {
    std::istringstream in(text);
    std::string line, key;
    uint64_t sequence = 0;
    int32_t cid = 0;
    if (std::getline(in, line) && line == kHeader && in >> key && key == "sequence" && Take(in, sequence) &&
        Field(in, "cid", cid))
        return cid;
    return 0;
}

enum class FileState { Whole, NotOpened, Damaged };

// Reads a vehicle file as the program's other files are read (afx/RegularFile.h). NotOpened, with why,
// when it cannot be opened or read. Damaged, with why, for anything else that is not a whole vehicle
// file: a FIFO, a folder, a file larger than any whole one, or a damaged text, whose CID is then in cid
// when its head still names it (else 0).
FileState ReadVehicleFile(const fs::path& p, SpooledVehicle& v, std::string& why, int32_t& cid) {
    cid = 0;
    std::string text;
    switch (afx::ReadRegularFile(p.string(), kMaxFileBytes, text, why)) {
    case afx::FileRead::Read:
        break;
    case afx::FileRead::Refused:
        return FileState::Damaged;
    case afx::FileRead::NotOpened:
    case afx::FileRead::Failed:
        return FileState::NotOpened;
    }
    if (ParseSpooledVehicle(text, v))
        return FileState::Whole;
    why = "not a whole waiting-vehicle file";
    cid = CidNamedIn(text);
    return FileState::Damaged;
}

// Renames from to to unless to exists; errno set on failure.
bool RenameNoReplace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a hard link cannot replace either.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    if (::unlink(from.c_str()) != 0) {
        const int e = errno;
        ::unlink(to.c_str());
        errno = e;
        return false;
    }
    return true;
}

// Sets a file that is not a whole vehicle file aside under its name with kDamaged, so that it is named
// once, and names it in refused with the CID it still names. In a folder that cannot be written it stays
// where it lies and is named again by the next start; a file another program took first is not named.
void SetAside(const fs::path& p, const std::string& why, int32_t cid,
              std::vector<RefusedSpoolFile>& refused) {
    const fs::path aside = p.string() + kDamaged;
    const bool keptAside = RenameNoReplace(p, aside);
    if (!keptAside && errno == ENOENT)
        return;
    std::string said = p.string() + ": " + why;
    if (keptAside)
        said += "; the file is kept as " + aside.string();
    if (cid != 0)
        said += (keptAside ? ", and vehicle CID " : "; vehicle CID ") + std::to_string(cid) +
                " in it is not stored";
    refused.push_back({said, cid});
}

uint64_t Fnv1a(const std::string& text) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

std::string StateHome() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/')
        return state;
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        const passwd* pw = ::getpwuid(::getuid());
        home = pw && pw->pw_dir ? pw->pw_dir : "/tmp";
    }
    return (fs::path(home) / ".local" / "state").string();
}

} // namespace

std::string SpoolFolderOf(const std::string& databasePath) {
    fs::path p(databasePath);
    p.replace_extension(".spool");
    return p.string();
}

std::string SecondSpoolFolderOf(const std::string& databasePath) {
    std::error_code ec;
    fs::path full = fs::weakly_canonical(fs::absolute(databasePath, ec), ec);
    if (ec)
        full = fs::absolute(databasePath, ec).lexically_normal();
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Fnv1a(full.string())));
    return (fs::path(StateHome()) / "varnolux" / "spool" / (full.stem().string() + "-" + hash)).string();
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
    if (!(in >> key) || key != "defects" || !Take(in, count) || count > kMaxDefects)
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
        error = "cannot make the folder " + folder + ": " +
                (ec ? ec.message() : std::generic_category().message(ENOTDIR));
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
            afx::kGroupReadableFileMode, afx::NativePath(VehicleDatabasePath()).str());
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

bool VehicleSpool::Rewrite(const SpooledVehicle& v, std::string& error) {
    return WriteSpoolFile(v.file, FormatSpooledVehicle(v), error);
}

bool VehicleSpool::Remove(const SpooledVehicle& v) {
    if (v.file.empty())
        return true;
    std::error_code ec;
    fs::remove(v.file, ec);
    return !fs::exists(v.file, ec);
}

std::vector<SpooledVehicle> VehicleSpool::Load(std::vector<RefusedSpoolFile>& refused,
                                               uint64_t& nextSequence) const {
    std::vector<SpooledVehicle> out;
    std::vector<SpooledVehicle> orphans;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder_, ec)) {
        const fs::path& p = entry.path();
        if (p.extension() != kExtension)
            continue;
        const std::string owner = OwnerOf(p);
        const bool own = owner == OwnProcessTag();
        if (!own && ProcessOfTagRuns(owner))
            continue; // another program's
        SpooledVehicle v;
        std::string why;
        int32_t cid = 0;
        const FileState state = ReadVehicleFile(p, v, why, cid);
        if (state == FileState::NotOpened && !fs::exists(p, ec))
            continue; // gone meanwhile
        if (state != FileState::Whole) {
            SetAside(p, why, cid, refused);
            continue;
        }
        v.file = p.string();
        v.mayBeStored = true;
        if (own) {
            v.sequence = SequenceInName(p);
            nextSequence = std::max(nextSequence, v.sequence + 1);
            out.push_back(std::move(v));
        } else {
            orphans.push_back(std::move(v));
        }
    }
    // Those of ended programs in their own line order, after this program's.
    std::stable_sort(orphans.begin(), orphans.end(), [](const SpooledVehicle& a, const SpooledVehicle& b) {
        return a.sequence != b.sequence ? a.sequence < b.sequence : a.file < b.file;
    });
    for (SpooledVehicle& v : orphans) {
        const uint64_t sequence = nextSequence++;
        const fs::path claimed = fs::path(folder_) / FileName(sequence);
        if (RenameNoReplace(v.file, claimed)) {
            v.file = claimed.string();
        } else if (errno != EROFS && errno != EACCES && errno != EPERM) {
            continue; // claimed by another program first, or gone
        }
        v.sequence = sequence;
        out.push_back(std::move(v));
    }
    std::sort(out.begin(), out.end(),
              [](const SpooledVehicle& a, const SpooledVehicle& b) { return a.sequence < b.sequence; });
    return out;
}

std::vector<int32_t> VehicleSpool::Cids() const {
    std::vector<int32_t> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder_, ec)) {
        if (entry.path().extension() != kExtension)
            continue;
        SpooledVehicle v;
        std::string why;
        int32_t cid = 0;
        // A damaged file's CID is named when a start sets the file aside.
        switch (ReadVehicleFile(entry.path(), v, why, cid)) {
        case FileState::Whole:
            out.push_back(v.cid);
            break;
        case FileState::Damaged:
            if (cid != 0)
                out.push_back(cid);
            break;
        case FileState::NotOpened:
            break;
        }
    }
    return out;
}

} // namespace document
