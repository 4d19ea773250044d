#include "document/WaitingVehicles.h"

#include "document/ComponentObjects.h"
#include "document/VarnoluxDoc.h"
#include "document/VehicleIdRanges.h"
#include "document/VehiclesInFlight.h"
#include "document/VehiclesNotStored.h"

#include "ado/ado_error.h"
#include "ado/connection.h"
#include "ado/recordset.h"
#include "afx/NativePath.h"
#include "afx/ScopeExit.h"
#include "afx/UiServices.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <deque>
#include <filesystem>
#include <map>
#include <unistd.h>
#include <utility>
#include <vector>

namespace document {

namespace {

// The component keeps no more than this many defects of one commit.
constexpr size_t kCommittedDefects = 499;
// Stores run on the screen's thread: a database that another program holds locked (a reader's long
// transaction) fails a store after this wait, instead of freezing the screen, and the vehicle waits in
// the spool for the next store or the timer's attempt.
constexpr std::chrono::milliseconds kStoreBusyWait{100};

struct Line {
    std::deque<SpooledVehicle> waiting; // in line order; references stay valid while vehicles join
    // The owners of the waiting vehicles that no file holds yet, by sequence.
    std::map<uint64_t, ServedVehicle> inMemory;
    std::string loadedFolder; // the spool folder whose files are among the waiting vehicles
    std::string secondFolder; // the spool in the state folder for that database
    uint64_t nextSequence = 1;
    bool storing = false;
    std::string lastReported; // the failure a retry logged last
    // The vehicles stored in the database file now at the path, since the program started.
    VehicleIdRanges stored;
    std::string notice; // the last deletion or replacement of the database file, for the status pane
    // Which spool the last vehicle's file could not be written in, said once until that changes.
    enum class SpoolTrouble { None, FirstSpool, BothSpools } spoolTrouble = SpoolTrouble::None;
};

Line& TheLine() {
    static Line line;
    return line;
}

std::string DatabaseFile() {
    return afx::NativePath(VehicleDatabasePath()).str();
}

void EnsureLoaded(Line& line, const std::string& databasePath, const LogLine& log) {
    const std::string folder = SpoolFolderOf(databasePath);
    if (line.loadedFolder == folder)
        return;
    line.loadedFolder = folder;
    line.secondFolder = SecondSpoolFolderOf(databasePath);
    line.spoolTrouble = Line::SpoolTrouble::None; // said again for these folders
    std::vector<RefusedSpoolFile> refused;
    for (const std::string& f : {line.loadedFolder, line.secondFolder})
        for (SpooledVehicle& v : VehicleSpool(f).Load(refused, line.nextSequence)) {
            if (std::none_of(line.waiting.begin(), line.waiting.end(),
                             [&](const SpooledVehicle& w) { return w.file == v.file; }))
                line.waiting.push_back(std::move(v));
        }
    std::stable_sort(
        line.waiting.begin(), line.waiting.end(),
        [](const SpooledVehicle& a, const SpooledVehicle& b) { return a.sequence < b.sequence; });
    // Said on standard error too: the spool may be read before a document is open to log it.
    for (const RefusedSpoolFile& r : refused) {
        CString text;
        text.Format("***** Error: A waiting vehicle cannot be read: %s *****", r.said.c_str());
        if (r.cid != 0) {
            NameVehicleNotStored(text, log, AlsoSaid::OnStandardError);
            continue;
        }
        std::fprintf(stderr, "varnolux: %s\n", text.GetString());
        std::fflush(stderr);
        log(text);
    }
}

// The waiting vehicle's owner ends it: its file is written, or it is stored.
void EndInMemory(Line& line, const SpooledVehicle& v, bool stored) {
    const auto at = line.inMemory.find(v.sequence);
    if (at == line.inMemory.end())
        return;
    if (stored)
        at->second.Stored();
    else
        at->second.Spooled();
    line.inMemory.erase(at);
}

enum class Found { None, Complete, WithoutDefects };

// Looks in the database for the vehicle's row: by the row it was given, else by its data, of which
// the fiducial archive position tells one store from another.
Found FindStored(const std::string& path, const SpooledVehicle& v, int32_t& id) {
    if (::access(path.c_str(), F_OK) != 0 && errno == ENOENT)
        return Found::None; // made again with the first write
    ado::Connection cnn;
    cnn.Open(path);
    auto same = [&](ado::Recordset& rs) {
        return rs.Field("CID").AsLong() == v.cid && rs.Field("VehicleStyle").AsLong() == v.style &&
               rs.Field("VehicleColor").AsLong() == v.color &&
               rs.Field("NumRepairableDefects").AsLong() == v.repairable &&
               rs.Field("NumNonRepairableDefects").AsLong() == v.notRepairable &&
               rs.Field("FiducialsArchivePosition").AsLong() == v.archivePosition;
    };
    id = 0;
    if (v.vehicleId != 0) {
        ado::Recordset rs;
        rs.OpenQuery(cnn,
                     "SELECT CID, VehicleStyle, VehicleColor, NumRepairableDefects, NumNonRepairableDefects, "
                     "FiducialsArchivePosition FROM Vehicles WHERE VehicleID = ?;",
                     {v.vehicleId});
        if (!rs.Eof() && same(rs))
            id = v.vehicleId;
    }
    if (id == 0 && v.archivePosition >= 0) {
        ado::Recordset rs;
        rs.OpenQuery(cnn,
                     "SELECT VehicleID FROM Vehicles WHERE CID = ? AND VehicleStyle = ? AND VehicleColor = ? "
                     "AND NumRepairableDefects = ? AND NumNonRepairableDefects = ? AND "
                     "FiducialsArchivePosition = ? ORDER BY VehicleID DESC LIMIT 1;",
                     {v.cid, v.style, v.color, v.repairable, v.notRepairable, v.archivePosition});
        if (!rs.Eof())
            id = rs.Field("VehicleID").AsLong();
    }
    if (id == 0)
        return Found::None;
    ado::Recordset rs;
    rs.OpenQuery(cnn, "SELECT COUNT(*) AS n FROM Defects WHERE VehicleID = ?;", {id});
    // A vehicle's defects are committed together: some of them means all of them.
    return rs.Field("n").AsLong() > 0 || v.defects.empty() ? Found::Complete : Found::WithoutDefects;
}

enum class Stage { Component, Open, Check, Vehicle, Defects };

struct Failure {
    Stage stage = Stage::Open;
    int32_t number = 0;
    std::string text;
};

template <class Call>
int32_t CallDatabase(Call&& call) {
    try {
        return call();
    } catch (const _com_error& e) {
        DatabaseErrorText = _bstr_t(e.Description().empty() ? e.ErrorMessage() : e.Description());
        return e.Error();
    }
}

// A commit that failed may leave the vehicle's defects in the object's buffer, where a later commit
// would write them a second time: the next use starts on a new object.
void DropDatabaseObject() {
    WorkingDBObject.Release();
    WorkingDBCreated = 0;
}

// Stores one vehicle, or completes it when its row is there without its defects.
bool StoreOne(SpooledVehicle& v, Failure& failure, StoreResult& result) {
    _WorkingDBPtr db = WorkingDBObject;
    const std::string path = DatabaseFile();
    auto fail = [&](Stage stage, int32_t number) {
        failure = {stage, number, DatabaseErrorText.str()};
        return false;
    };
    int32_t r = CallDatabase([&] {
        _bstr_t file(path.c_str());
        return db->Open_Database(file.InOut(), DatabaseErrorText.InOut());
    });
    if (r != 0)
        return fail(Stage::Open, r);

    Found found = Found::None;
    int32_t id = 0;
    if (v.mayBeStored) {
        try {
            found = FindStored(path, v, id);
        } catch (const ado::Error& e) {
            failure = {Stage::Check, e.number(), e.description()};
            return false;
        }
    }
    if (found == Found::Complete) {
        result.vehicleId = id;
        return true;
    }
    if (found == Found::None) {
        v.mayBeStored = true;
        r = CallDatabase([&] {
            int32_t processState = 0, finishType = 0, options = 0, booth = 0;
            VARIANT_BOOL isReRun = VARIANT_FALSE;
            return db->Store_Vehicle(&v.cid, &processState, &v.color, &v.repairable, &v.notRepairable,
                                     &finishType, &options, &v.style, &booth, &isReRun, &id,
                                     &v.archivePosition, DatabaseErrorText.InOut());
        });
        if (r != 0)
            return fail(Stage::Vehicle, r);
        // Marked with its row at once: after a crash it is completed, not stored again.
        v.vehicleId = id;
        std::string ignored;
        if (!v.file.empty())
            VehicleSpool::Rewrite(v, ignored);
    }
    v.vehicleId = id;

    for (size_t n = 0; n < v.defects.size(); ++n) {
        SpooledDefect d = v.defects[n];
        const int32_t number = CallDatabase([&] {
            db->Store_Defect(&id, &d.repairType, &d.area, &d.zone, &d.x, &d.y, &d.z, &d.i, &d.j, &d.k, &d.mx,
                             &d.my, &d.mz, DatabaseErrorText.InOut());
            return int32_t{0};
        });
        if (number != 0) {
            DropDatabaseObject();
            return fail(Stage::Defects, number);
        }
        ++result.storedDefects;
        afx::Ui().PumpPendingEvents();
    }
    r = CallDatabase([&] { return db->Commit_Defects(DatabaseErrorText.InOut()); });
    if (r != 0) {
        DropDatabaseObject();
        return fail(Stage::Defects, r);
    }
    result.vehicleId = id;
    return true;
}

// The vehicles among stored that the database file now at the path lacks; all of them when it cannot
// be read.
VehicleIdRanges NotInFile(const VehicleIdRanges& stored, bool& checked) {
    try {
        ado::Connection cnn;
        cnn.Open(DatabaseFile());
        VehicleIdRanges missing = stored.Without([&](int32_t first, int32_t last) {
            std::vector<int32_t> ids;
            ado::Recordset rs;
            rs.OpenQuery(cnn, "SELECT VehicleID FROM Vehicles WHERE VehicleID BETWEEN ? AND ?;",
                         {first, last});
            for (; !rs.Eof(); rs.MoveNext())
                ids.push_back(rs.Field("VehicleID").AsLong());
            return ids;
        });
        checked = true;
        return missing;
    } catch (const ado::Error&) {
        checked = false;
        return stored;
    }
}

// The database file was deleted or replaced under the component, which now uses the file at the path:
// said as an error, with the vehicles that this program had stored in the file before and that the
// file now at the path lacks. Those dropped from the list are only counted, never named missing.
void ReportReplacedFile(Line& line, const Failure& f, const LogLine& log) {
    CString text;
    text.Format("***** Error: %s *****", f.text.c_str());
    log(text);
    const auto count = static_cast<long long>(line.stored.Count());
    bool checked = false;
    const VehicleIdRanges missing = count > 0 ? NotInFile(line.stored, checked) : VehicleIdRanges();
    const auto unchecked = checked ? static_cast<long long>(line.stored.Dropped()) : 0LL;
    const int32_t checkedFrom = line.stored.DroppedBelow();
    CString uncheckedText;
    if (unchecked > 0)
        uncheckedText.Format("; the %lld stored before ID %d could not be checked", unchecked, checkedFrom);
    if (count == 0)
        text = "***** This program had stored no vehicle in that file since it started. *****";
    else if (missing.Empty() && unchecked == 0)
        text.Format(
            "***** The %lld vehicles this program had stored in that file since it started are all in "
            "the database now at its path. *****",
            count);
    else if (missing.Empty())
        text.Format(
            "***** The %lld vehicles this program had stored in that file since it started from ID %d "
            "on are all in the database now at its path%s. *****",
            count - unchecked, checkedFrom, uncheckedText.GetString());
    else if (missing.Count() == count)
        text.Format(
            "***** The %lld vehicles this program had stored in that file since it started are not in "
            "the database now at its path%s: %s *****",
            count, checked ? "" : " (it cannot be read)", missing.Text().c_str());
    else
        text.Format(
            "***** %lld of the %lld vehicles this program had stored in that file since it started are "
            "not in the database now at its path: %s%s *****",
            static_cast<long long>(missing.Count()), count, missing.Text().c_str(),
            uncheckedText.GetString());
    log(text);
    line.stored.Clear();
    char stamp[16] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
    line.notice = std::string("The vehicle database was deleted or replaced (") + stamp + "): see the log";
}

// A failure that the next attempt can get past: the component has opened the file again by then.
bool RetryAtOnce(const Failure& f) {
    const int code = ado::SqlitePrimaryCode(f.number);
    return f.number == ado::kErrFileReplaced || code == 10 /* I/O error */ || code == 14 /* cannot open */;
}

CString FailureText(const Failure& f, const SpooledVehicle& v) {
    CString text;
    switch (f.stage) {
    case Stage::Component:
        text.Format("The vehicle CID %d is not stored: the vehicle database component is not loaded.", v.cid);
        break;
    case Stage::Open:
        text.Format("Error (2) opening database.\nError description:%s\n\nError number: %d", f.text.c_str(),
                    f.number);
        break;
    case Stage::Check:
        text.Format("Could not look for vehicle CID %d in the database.\n%s\n\nError number: %d", v.cid,
                    f.text.c_str(), f.number);
        break;
    case Stage::Vehicle:
        text.Format("Could not create a new vehicle.\n\n%s\n\nError number: %d", f.text.c_str(), f.number);
        break;
    case Stage::Defects:
        text.Format("Could not commit defects.\n%s\n\nError number: %d", f.text.c_str(), f.number);
        break;
    }
    return text;
}

std::vector<int32_t> InMemoryOnly(const Line& line) {
    std::vector<int32_t> cids;
    for (const SpooledVehicle& v : line.waiting)
        if (v.file.empty())
            cids.push_back(v.cid);
    return cids;
}

// Where the waiting vehicles are: "they are kept in F" ("it is" for one) when all lie in one folder, else the
// count in each place, those held only in memory with their CIDs.
std::string Whereabouts(const Line& line, bool sentence) {
    std::vector<std::pair<std::string, int>> places;
    for (const SpooledVehicle& v : line.waiting) {
        const std::string place =
            v.file.empty() ? std::string() : std::filesystem::path(v.file).parent_path().string();
        auto at = std::find_if(places.begin(), places.end(), [&](const auto& p) { return p.first == place; });
        if (at == places.end())
            places.emplace_back(place, 1);
        else
            ++at->second;
    }
    if (places.size() == 1 && !places.front().first.empty())
        return (sentence ? (line.waiting.size() == 1 ? "it is kept in " : "they are kept in ") : "Kept in ") +
               places.front().first;
    std::string out;
    for (const auto& [place, count] : places) {
        out += out.empty() ? "" : ", ";
        if (place.empty())
            out += std::to_string(count) + " only in memory, lost if the program ends (" +
                   CidList(InMemoryOnly(line)) + ")";
        else
            out += std::to_string(count) + " kept in " + place;
    }
    return out;
}

// Writes the vehicle's file in the spool beside the database, else in the second spool; false when
// neither takes it. When tell is set, a spool that cannot be written is said in the log with its reason,
// once until that changes, not for every vehicle.
bool KeepOnDisk(Line& line, SpooledVehicle& v, bool tell, const LogLine& log) {
    using Trouble = Line::SpoolTrouble;
    std::string first, second;
    if (VehicleSpool(line.loadedFolder).Write(v, first)) {
        line.spoolTrouble = Trouble::None;
        return true;
    }
    const bool kept = VehicleSpool(line.secondFolder).Write(v, second);
    const Trouble trouble = kept ? Trouble::FirstSpool : Trouble::BothSpools;
    if (!tell || trouble == line.spoolTrouble)
        return kept;
    line.spoolTrouble = trouble;
    CString text;
    if (kept)
        text.Format("***** Warning: Vehicles cannot be kept in %s (%s); they are kept in %s. *****",
                    line.loadedFolder.c_str(), first.c_str(), line.secondFolder.c_str());
    else
        text.Format(
            "***** Error: Vehicles cannot be kept in %s (%s) nor in %s (%s): a vehicle that the "
            "database does not take at once waits only in memory and is lost if the program ends. *****",
            line.loadedFolder.c_str(), first.c_str(), line.secondFolder.c_str(), second.c_str());
    log(text);
    return kept;
}

// Stores the waiting vehicles in order. current names the vehicle whose store this is (0 for none):
// its failure is reported as the store's own; any other is logged when it differs from the last.
StoreResult StoreInOrder(Line& line, uint64_t current, const LogLine& log) {
    StoreResult result;
    const ado::BusyWaitLimit busyWait(kStoreBusyWait);
    line.storing = true;
    afx::ScopeExit done([&line] { line.storing = false; });
    const bool waitedBefore = line.waiting.size() > (current != 0 ? 1u : 0u);
    // The store that hands a vehicle over has just tried to make the object, and said so when it failed.
    bool creationTried = current != 0 && !WorkingDBCreated;
    bool retried = false;
    while (!line.waiting.empty()) {
        SpooledVehicle& v = line.waiting.front();
        const bool own = v.sequence == current;
        Failure failure;
        StoreResult one;
        if (!WorkingDBCreated && !creationTried) {
            // Released meanwhile (a document closed), or dropped after a failed commit.
            creationTried = true;
            EnsureWorkingDB();
        }
        if (!WorkingDBCreated) {
            failure = {Stage::Component, 0, {}};
        } else if (StoreOne(v, failure, one)) {
            if (own) {
                result = one;
                result.stored = true;
            } else {
                CString text;
                const int defects = static_cast<int>(std::min(v.defects.size(), kCommittedDefects));
                text.Format("Waiting vehicle CID %d stored: ID %d, %d %s.", v.cid, one.vehicleId, defects,
                            defects == 1 ? "defect" : "defects");
                log(text);
            }
            line.stored.Add(one.vehicleId);
            EndInMemory(line, v, true);
            VehicleSpool::Remove(v);
            line.waiting.pop_front();
            line.lastReported.clear();
            continue;
        }
        if (failure.number == ado::kErrFileReplaced)
            ReportReplacedFile(line, failure, log);
        if (!retried && RetryAtOnce(failure)) {
            retried = true;
            creationTried = false;
            continue;
        }
        const CString text = FailureText(failure, v);
        if (own || current != 0 || line.lastReported != text.GetString()) {
            log(text);
            if (own && failure.stage == Stage::Open)
                AfxMessageBox(text, MB_ICONERROR);
        }
        if (own && v.file.empty()) {
            CString waits;
            waits.Format(
                "***** Error: Vehicle CID %d waits only in memory and is lost if the program ends. *****",
                v.cid);
            log(waits);
        }
        line.lastReported = text.GetString();
        if (own)
            result.storedDefects = one.storedDefects;
        break;
    }
    if (WorkingDBCreated) {
        try {
            WorkingDBObject->Close_Database(DatabaseErrorText.InOut());
        } catch (const _com_error&) {
        }
    }
    if (!line.waiting.empty()) {
        CString text;
        text.Format("***** Warning: %d %s to be stored in the database; %s *****",
                    static_cast<int>(line.waiting.size()),
                    line.waiting.size() == 1 ? "vehicle waits" : "vehicles wait",
                    Whereabouts(line, true).c_str());
        if (current != 0 || waitedBefore)
            log(text);
    } else if (waitedBefore) {
        log("All waiting vehicles are stored in the database.");
    }
    return result;
}

} // namespace

std::string CidList(const std::vector<int32_t>& cids) {
    std::string out;
    for (int32_t cid : cids)
        out += (out.empty() ? "CID " : ", CID ") + std::to_string(cid);
    return out;
}

StoreResult StoreInLineOrder(SpooledVehicle vehicle, ServedVehicle served, const LogLine& log) {
    Line& line = TheLine();
    EnsureLoaded(line, DatabaseFile(), log);
    vehicle.sequence = line.nextSequence++;
    vehicle.vehicleId = 0;
    vehicle.mayBeStored = false;
    vehicle.file.clear();
    if (KeepOnDisk(line, vehicle, true, log))
        served.Spooled();
    else if (served)
        line.inMemory.emplace(vehicle.sequence, std::move(served));
    const uint64_t sequence = vehicle.sequence;
    line.waiting.push_back(std::move(vehicle));
    if (line.storing) {
        // A store is under way below: it stores this vehicle too, in its turn.
        CString text;
        text.Format("Vehicle CID %d is stored after the vehicles before it.", line.waiting.back().cid);
        log(text);
        return {};
    }
    return StoreInOrder(line, sequence, log);
}

bool StoreWaitingVehicles(const LogLine& log) {
    Line& line = TheLine();
    if (line.storing)
        return line.waiting.empty();
    EnsureLoaded(line, DatabaseFile(), log);
    if (line.waiting.empty())
        return true;
    KeepWaitingVehiclesOnDisk(log);
    StoreInOrder(line, 0, log);
    return line.waiting.empty();
}

int WaitingVehicleCount() {
    return static_cast<int>(TheLine().waiting.size());
}

std::string WaitingVehicleWhereabouts() {
    return Whereabouts(TheLine(), false);
}

std::vector<int32_t> VehiclesInMemoryOnly() {
    return InMemoryOnly(TheLine());
}

std::vector<int32_t> KeepWaitingVehiclesOnDisk(const LogLine& log) {
    Line& line = TheLine();
    if (line.loadedFolder.empty())
        return {};
    // Files that could not be written before are written now, when they can.
    for (SpooledVehicle& v : line.waiting) {
        if (!v.file.empty() || !KeepOnDisk(line, v, false, log))
            continue;
        CString text;
        text.Format("Waiting vehicle CID %d is now kept in %s.", v.cid,
                    std::filesystem::path(v.file).parent_path().string().c_str());
        log(text);
        EndInMemory(line, v, false);
    }
    return InMemoryOnly(line);
}

int NameVehiclesLostAtTheEnd(std::vector<ServedVehicle> inScan, const LogLine& log) {
    Line& line = TheLine();
    KeepWaitingVehiclesOnDisk(log);
    int named = 0;
    for (const SpooledVehicle& v : line.waiting) {
        if (!v.file.empty())
            continue;
        const auto at = line.inMemory.find(v.sequence);
        ServedVehicle owner =
            at != line.inMemory.end() ? std::move(at->second) : ServedVehicle::Held(v.cid, log);
        owner.LostAtTheEnd();
        ++named;
    }
    // Named as lost, they are no longer stored should the program go on.
    std::erase_if(line.waiting, [](const SpooledVehicle& v) { return v.file.empty(); });
    line.inMemory.clear();
    for (ServedVehicle& v : inScan)
        if (v) {
            v.LostAtTheEnd();
            ++named;
        }
    return named;
}

void ForgetWaitingVehicles() {
    Line& line = TheLine();
    for (auto& [sequence, owner] : line.inMemory)
        owner.Abandon();
    line.inMemory.clear();
    line.waiting.clear();
    line.loadedFolder.clear();
    line.secondFolder.clear();
    line.nextSequence = 1;
    line.lastReported.clear();
    line.stored.Clear();
    line.notice.clear();
    line.spoolTrouble = Line::SpoolTrouble::None;
}

void ForgetStoredVehicle(int32_t vehicleId) {
    TheLine().stored.Remove(vehicleId);
}

std::string DatabaseNotice() {
    return TheLine().notice;
}

} // namespace document
