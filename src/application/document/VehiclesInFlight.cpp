#include "document/VehiclesInFlight.h"

#include "document/ProgramSettings.h"

#include "afx/NativePath.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace document {

namespace fs = std::filesystem;

namespace {

constexpr const char* kHeader = "varnolux vehicles in flight 1";
constexpr const char* kFileName = "in-flight";

struct Served {
    uint64_t mark = 0;
    int32_t cid = 0;
};

struct Marks {
    std::vector<Served> served;
    std::string folder; // the spool folder whose file holds them; empty before the first use
    uint64_t next = 1;
};

Marks& TheMarks() {
    static Marks marks;
    return marks;
}

std::string CurrentFolder() {
    return SpoolFolderOf(afx::NativePath(VehicleDatabasePath()).str());
}

std::string FileIn(const std::string& folder) {
    return (fs::path(folder) / kFileName).string();
}

// The marks of a file; those that cannot be read are left out.
std::vector<Served> Read(const std::string& path) {
    std::vector<Served> out;
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line) || line != kHeader)
        return out;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        Served s;
        if (words >> s.mark >> s.cid)
            out.push_back(s);
    }
    return out;
}

bool SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    ::close(fd);
    return synced;
}

// Writes the marks to the file of their folder, or removes it when none is left.
bool Keep(const Marks& marks, std::string& error) {
    const std::string path = FileIn(marks.folder);
    if (marks.served.empty()) {
        std::error_code ec;
        if (!fs::remove(path, ec) && ec) {
            error = ec.message();
            return false;
        }
        return SyncFolder(marks.folder);
    }
    std::string text = std::string(kHeader) + "\n";
    for (const Served& s : marks.served)
        text += std::to_string(s.mark) + " " + std::to_string(s.cid) + "\n";
    return MakeSpoolFolder(marks.folder, error) && WriteSpoolFile(path, text, error);
}

void LogNotStored(int32_t cid, const LogLine& log) {
    CString line;
    line.Format("***** Error: Vehicle CID %d was served by the PLC but neither stored nor spooled. *****",
                cid);
    log(line);
}

void LogKeepFailure(const Marks& marks, const std::string& error, const LogLine& log) {
    CString line;
    line.Format("***** Error: The vehicles being scanned cannot be kept in %s (%s) *****",
                FileIn(marks.folder).c_str(), error.c_str());
    log(line);
}

// Takes the marks an earlier run left in the current folder: named in the log and forgotten. Marks of
// this run move with the database to its folder.
void EnsureLoaded(Marks& marks, const LogLine& log) {
    const std::string folder = CurrentFolder();
    if (marks.folder == folder)
        return;
    const std::string previous = marks.folder;
    marks.folder = folder;
    std::vector<Served> earlier = Read(FileIn(folder));
    for (const Served& s : earlier) {
        marks.next = std::max(marks.next, s.mark + 1);
        LogNotStored(s.cid, log);
    }
    std::string error;
    if (!earlier.empty() || !marks.served.empty()) {
        if (!Keep(marks, error))
            LogKeepFailure(marks, error, log);
    }
    if (!previous.empty()) {
        std::error_code ec;
        fs::remove(FileIn(previous), ec);
    }
}

} // namespace

uint64_t MarkServedVehicle(int32_t cid, const LogLine& log) {
    Marks& marks = TheMarks();
    EnsureLoaded(marks, log);
    const uint64_t mark = marks.next++;
    marks.served.push_back({mark, cid});
    std::string error;
    if (!Keep(marks, error)) {
        LogKeepFailure(marks, error, log);
        marks.served.pop_back();
        return 0;
    }
    return mark;
}

void ClearServedMark(uint64_t mark) {
    Marks& marks = TheMarks();
    const auto at = std::find_if(marks.served.begin(), marks.served.end(),
                                 [mark](const Served& s) { return s.mark == mark; });
    if (mark == 0 || at == marks.served.end())
        return;
    marks.served.erase(at);
    std::string ignored;
    Keep(marks, ignored);
}

void ReportVehiclesOfEarlierRun(const LogLine& log) {
    EnsureLoaded(TheMarks(), log);
}

void ReportVehicleNotStored(uint64_t mark, int32_t cid, const LogLine& log) {
    LogNotStored(cid, log);
    ClearServedMark(mark);
}

std::string ServedMarkFile() {
    const Marks& marks = TheMarks();
    return FileIn(marks.folder.empty() ? CurrentFolder() : marks.folder);
}

void ForgetServedMarks() {
    TheMarks() = Marks{};
}

} // namespace document
