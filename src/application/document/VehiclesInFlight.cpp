#include "document/VehiclesInFlight.h"

#include "document/ProcessOwner.h"
#include "document/ProgramSettings.h"
#include "document/ServedMarks.h"
#include "document/VehiclesNotStored.h"

#include "ado/ado_error.h"
#include "ado/connection.h"
#include "ado/recordset.h"
#include "afx/NativePath.h"
#include "afx/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace document {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPrefix = "in-flight";
// A marks file that could not be read whole is kept under its name with this ending.
constexpr const char* kDamaged = ".damaged";
// A marks file holds a line for each vehicle between its PLC read and its store, a few lines: one larger
// than this is no marks file and is not read.
constexpr uint64_t kMaxMarksFileBytes = 1 << 20;

using Served = ServedMark;

struct Marks {
    std::vector<Served> served;
    std::string database; // the database whose spool folders are used; empty before the first use
    std::string folder;   // the folder of the file holding them; empty while none does
    uint64_t next = 1;
    int claims = 0;
    std::string keepFailure; // the failure to keep them said last; empty once they are kept again
};

Marks& TheMarks() {
    static Marks marks;
    return marks;
}

std::string CurrentDatabase() {
    return afx::NativePath(VehicleDatabasePath()).str();
}

std::string OwnFileName() {
    return std::string(kPrefix) + "-" + OwnProcessTag();
}

std::string FileIn(const std::string& folder) {
    return (fs::path(folder) / OwnFileName()).string();
}

// The owner tag of a marks file: "in-flight-<tag>" and its claimed form "in-flight-<tag>.claimed<n>";
// empty for the file of earlier versions, "in-flight".
std::string OwnerOf(const std::string& name) {
    const std::string head = std::string(kPrefix) + "-";
    if (name.rfind(head, 0) != 0)
        return {};
    const std::string rest = name.substr(head.size());
    return rest.substr(0, rest.find('.'));
}

// Marks files, not the temporary files of their saves nor the damaged files kept aside.
bool IsMarksFile(const std::string& name) {
    return name.find(".saving-") == std::string::npos && !name.ends_with(kDamaged) &&
           (name == kPrefix || name.rfind(std::string(kPrefix) + "-", 0) == 0);
}

// The marks of a file; false when it is not whole, out then holding the lines that could be read, and
// why saying why none could when the file was refused (a FIFO, a folder, a file far too large for marks).
bool Read(const std::string& path, std::vector<Served>& out, std::string& why) {
    out.clear();
    std::string text;
    if (afx::ReadRegularFile(path, kMaxMarksFileBytes, text, why) != afx::FileRead::Read)
        return false;
    return ParseServedMarks(text, out);
}

bool SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    ::close(fd);
    return synced;
}

bool RemoveFile(const std::string& path) {
    std::error_code ec;
    if (!fs::remove(path, ec) && ec)
        return false;
    return SyncFolder(fs::path(path).parent_path().string());
}

// Writes the marks to this program's file, beside the database or else in the second spool, or removes
// it when none is left.
bool Keep(Marks& marks, std::string& error) {
    if (marks.served.empty()) {
        if (marks.folder.empty())
            return true;
        if (!RemoveFile(FileIn(marks.folder))) {
            error = "cannot remove " + FileIn(marks.folder);
            return false;
        }
        marks.folder.clear();
        return true;
    }
    const std::string text = FormatServedMarks(marks.served);
    for (const std::string& folder : {SpoolFolderOf(marks.database), SecondSpoolFolderOf(marks.database)}) {
        std::string why;
        if (MakeSpoolFolder(folder, why) && WriteSpoolFile(FileIn(folder), text, why)) {
            if (!marks.folder.empty() && marks.folder != folder)
                RemoveFile(FileIn(marks.folder));
            marks.folder = folder;
            marks.keepFailure.clear();
            return true;
        }
        error += (error.empty() ? "" : "; ") + FileIn(folder) + ": " + why;
    }
    return false;
}

void LogDamaged(const std::string& file, const std::string& why, const std::string& kept,
                const LogLine& log) {
    const std::string reason = why.empty() ? std::string() : " (" + why + ")";
    CString line;
    line.Format(
        "***** Error: The vehicles an earlier run was scanning cannot all be read from %s%s; the file is "
        "kept as %s *****",
        file.c_str(), reason.c_str(), kept.c_str());
    log(line);
}

// Said once for each change of the failure, not for every vehicle.
void LogKeepFailure(Marks& marks, const std::string& error, const LogLine& log) {
    if (marks.keepFailure == error)
        return;
    marks.keepFailure = error;
    CString line;
    line.Format("***** Error: The vehicles being scanned cannot be kept on disk (%s) *****", error.c_str());
    log(line);
}

// True when the database holds a vehicle of the CID scanned at or after the time; false also when the
// database cannot be asked.
bool InDatabaseSince(const std::string& database, int32_t cid, long long since) {
    if (::access(database.c_str(), F_OK) != 0)
        return false;
    try {
        ado::Connection cnn;
        cnn.Open(database);
        ado::Recordset rs;
        rs.OpenQuery(cnn, "SELECT COUNT(*) AS n FROM Vehicles WHERE CID = ? AND DateScanned >= ?;",
                     {cid, LocalTimeText(since, "%Y-%m-%d %H:%M:%S")});
        return rs.Field("n").AsLong() > 0;
    } catch (const ado::Error&) {
        return false;
    }
}

// Names the marks of a file an ended program left: the reads it left unfinished, and the vehicles found
// neither in a spool nor in the database. A file left where it lies (its folder cannot be written) may
// hold marks its program could not clear after it had named their vehicles; its lines say so.
void NameLeftMarks(const std::vector<Served>& left, const std::string& database, bool leftWhereItLies,
                   const LogLine& log) {
    const char* maybeNamed = leftWhereItLies ? "; a run before may have named it already" : "";
    std::vector<int32_t> spooled;
    for (const std::string& folder : {SpoolFolderOf(database), SecondSpoolFolderOf(database)}) {
        const std::vector<int32_t> cids = VehicleSpool(folder).Cids();
        spooled.insert(spooled.end(), cids.begin(), cids.end());
    }
    for (const Served& s : left) {
        if (s.cid == 0) {
            CString line;
            line.Format(
                "***** Error: The program ended during the PLC read at %s; that vehicle is unknown to "
                "the database%s. *****",
                s.started != 0 ? LocalTimeText(s.started, "%H:%M:%S").c_str() : "an unknown time",
                maybeNamed);
            NameVehicleNotStored(line, log);
            continue;
        }
        if (std::find(spooled.begin(), spooled.end(), s.cid) != spooled.end())
            continue;
        if (s.started != 0 && InDatabaseSince(database, s.cid, s.started))
            continue;
        NameVehicleNotStored(VehicleNotStoredLine(s.cid, maybeNamed), log);
    }
}

// Takes the marks files of ended programs in the folder: each claimed by renaming it, named and removed.
void ReportLeftIn(Marks& marks, const std::string& folder, const LogLine& log) {
    std::error_code ec;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (!IsMarksFile(name))
            continue;
        const std::string owner = OwnerOf(name);
        if (owner == OwnProcessTag() || ProcessOfTagRuns(owner))
            continue;
        files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        const fs::path claimed =
            fs::path(folder) / (OwnFileName() + ".claimed" + std::to_string(++marks.claims));
        std::vector<Served> left;
        std::string why;
        if (::rename(file.c_str(), claimed.c_str()) != 0) {
            if (errno == ENOENT)
                continue; // another program took it
            // A folder that cannot be written: named where it lies, and named again by the next start.
            if (!Read(file.string(), left, why))
                LogDamaged(file.string(), why, file.string(), log);
            NameLeftMarks(left, marks.database, true, log);
            continue;
        }
        if (Read(claimed.string(), left, why)) {
            NameLeftMarks(left, marks.database, false, log);
            RemoveFile(claimed.string());
            continue;
        }
        // What could be read is named; the file is kept aside for a person to read.
        const std::string aside = claimed.string() + kDamaged;
        LogDamaged(file.string(), why,
                   ::rename(claimed.c_str(), aside.c_str()) == 0 ? aside : claimed.string(), log);
        NameLeftMarks(left, marks.database, false, log);
    }
}

// The marks of ended programs on the current database are named once; marks of this run move with
// the database to its folder.
void EnsureLoaded(Marks& marks, const LogLine& log) {
    const std::string database = CurrentDatabase();
    if (marks.database == database)
        return;
    const std::string previousFolder = marks.folder;
    marks.database = database;
    for (const std::string& folder : {SpoolFolderOf(database), SecondSpoolFolderOf(database)})
        ReportLeftIn(marks, folder, log);
    if (!previousFolder.empty()) {
        marks.folder.clear();
        RemoveFile(FileIn(previousFolder));
    }
    std::string error;
    if (!marks.served.empty() && !Keep(marks, error))
        LogKeepFailure(marks, error, log);
}

} // namespace

uint64_t MarkPlcRead(const LogLine& log) {
    Marks& marks = TheMarks();
    EnsureLoaded(marks, log);
    const uint64_t mark = marks.next++;
    marks.served.push_back({mark, 0, static_cast<long long>(std::time(nullptr))});
    std::string error;
    if (!Keep(marks, error)) {
        LogKeepFailure(marks, error, log);
        marks.served.pop_back();
        return 0;
    }
    return mark;
}

bool MarkServedVehicle(uint64_t mark, int32_t cid, const LogLine& log) {
    Marks& marks = TheMarks();
    const auto at = std::find_if(marks.served.begin(), marks.served.end(),
                                 [mark](const Served& s) { return s.mark == mark; });
    if (mark == 0 || at == marks.served.end())
        return false;
    at->cid = cid;
    std::string error;
    if (!Keep(marks, error)) {
        LogKeepFailure(marks, error, log);
        return false;
    }
    return true;
}

void ClearServedMark(uint64_t mark) {
    Marks& marks = TheMarks();
    const auto at = std::find_if(marks.served.begin(), marks.served.end(),
                                 [mark](const Served& s) { return s.mark == mark; });
    if (mark == 0 || at == marks.served.end())
        return;
    marks.served.erase(at);
    // A file that cannot be rewritten keeps the mark: the next start names the vehicle again, which is
    // the safe side of a vehicle already named.
    std::string ignored;
    Keep(marks, ignored);
}

void ReportVehiclesOfEarlierRun(const LogLine& log) {
    EnsureLoaded(TheMarks(), log);
}

CString VehicleNotStoredLine(int32_t cid, const char* more) {
    CString line;
    line.Format("***** Error: Vehicle CID %d was served by the PLC but neither stored nor spooled%s. *****",
                cid, more);
    return line;
}

std::string ServedMarkFile() {
    const Marks& marks = TheMarks();
    if (!marks.folder.empty())
        return FileIn(marks.folder);
    return FileIn(SpoolFolderOf(marks.database.empty() ? CurrentDatabase() : marks.database));
}

void ForgetServedMarks() {
    TheMarks() = Marks{};
}

} // namespace document
