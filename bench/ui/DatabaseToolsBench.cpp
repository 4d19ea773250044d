// The database tools' look-up of one vehicle by CID in a database of 100,000 vehicles: the vehicle
// row, its 499 defects read one by one from the component into the document, and its fiducial
// records from the archive, against the same two queries run directly on SQLite with the same
// archive read. Prints the ratio direct time / tools time (1.0: the tools cost nothing extra).
#include "document/ComponentObjects.h"
#include "document/VarnoluxDoc.h"
#include "kortabase/new_database.h"
#include "ui/tools/VehicleRecords.h"

#include "afx/ProfileSettings.h"
#include "afx/StartupFolder.h"
#include "benchsupport/Summary.h"
#include "com/interfaces.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <dlfcn.h>

#include "support/BuildPaths.h"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kVehicles = 100000;
constexpr int kOtherDefects = 2;
constexpr int kTargetDefects = 499;
constexpr int kTargetCid = 4242424;

std::string gFolder;
std::string gDatabase;

void Exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string text = error ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error(text);
    }
}

// 100,000 vehicles with two defects each; the one in the middle has 499 and an archive entry.
void Seed(CVarnoluxDoc& doc) {
    kortabase::CreateDatabaseFile(gDatabase);
    CString archive;
    GetFiducialArchivePath(archive);
    for (int s = 0; s < 2; ++s) {
        auto* info = new CFeducialInfo(16, 16, 40, 40, 57, 57);
        info->Process();
        doc.FiducialLists[s].Add(info);
    }
    const int position = doc.AppendFiducialArchiveEntry(kTargetCid, archive);
    sqlite3* db = nullptr;
    sqlite3_open_v2(gDatabase.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    Exec(db, "BEGIN");
    sqlite3_stmt* vehicle = nullptr;
    sqlite3_stmt* defect = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO Vehicles (CID, VehicleStyle, VehicleColor, FiducialsArchivePosition) "
                       "VALUES (?, 1, 3, ?)",
                       -1, &vehicle, nullptr);
    sqlite3_prepare_v2(
        db,
        "INSERT INTO Defects (VehicleID, DefectBCPositionX, DefectBCPositionY, DefectBCPositionZ, "
        "DefectBCNormalVectorX, DefectBCNormalVectorY, DefectBCNormalVectorZ, RepairMaskEdgeX, "
        "RepairMaskEdgeY, RepairMaskEdgeZ, RepairType) VALUES (?, ?, 2, 3, 0, 0, 1, 5, 6, 7, ?)",
        -1, &defect, nullptr);
    for (int v = 1; v <= kVehicles; ++v) {
        const bool target = v == kVehicles / 2;
        sqlite3_bind_int(vehicle, 1, target ? kTargetCid : v);
        sqlite3_bind_int(vehicle, 2, target ? position : -1);
        sqlite3_step(vehicle);
        sqlite3_reset(vehicle);
        const sqlite3_int64 id = sqlite3_last_insert_rowid(db);
        for (int d = 0; d < (target ? kTargetDefects : kOtherDefects); ++d) {
            sqlite3_bind_int64(defect, 1, id);
            sqlite3_bind_double(defect, 2, d);
            sqlite3_bind_int(defect, 3, 3 + d % 2);
            sqlite3_step(defect);
            sqlite3_reset(defect);
        }
    }
    sqlite3_finalize(vehicle);
    sqlite3_finalize(defect);
    Exec(db, "COMMIT");
    sqlite3_close(db);
}

CVarnoluxDoc& Document() {
    static CVarnoluxDoc* doc = [] {
        auto* d = new CVarnoluxDoc();
        Seed(*d);
        return d;
    }();
    return *doc;
}

// What the dialog does for Enter with a new CID.
void BM_DatabaseTools(benchmark::State& state) {
    CVarnoluxDoc& doc = Document();
    CString archive;
    GetFiducialArchivePath(archive);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        doc.OpenReportDatabase();
        ui::tools::VehicleRecords records(*WorkingDBObject.GetInterfacePtr());
        ui::tools::StoredVehicle vehicle;
        if (records.ByCid(kTargetCid, vehicle) != 0)
            state.SkipWithError("vehicle not found");
        std::int32_t count = 0;
        records.DefectsByCid(kTargetCid, count);
        doc.SelectStoredBodyStyle(vehicle.bodyStyle);
        doc.ShowStoredDefects(records.ReadDefects(count));
        doc.LoadFiducialArchiveEntry(vehicle.cid, vehicle.archivePosition, archive);
        doc.CloseReportDatabase();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (doc.CurrentDefects.defects.GetSize() != kTargetDefects)
            state.SkipWithError("defects not loaded");
    }
}
BENCHMARK(BM_DatabaseTools)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseManualTime();

// The same queries on SQLite directly, each value read into memory, and the same archive read.
void BM_DirectSql(benchmark::State& state) {
    CVarnoluxDoc& doc = Document();
    CString archive;
    GetFiducialArchivePath(archive);
    sqlite3* db = nullptr;
    sqlite3_open_v2(gDatabase.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    std::vector<document::StoredVehicleDefect> defects;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(
            db,
            "SELECT Vehicles.CID, Vehicles.VehicleID, Vehicles.VehicleStyle, Vehicles.VehicleColor, "
            "Vehicles.FiducialsArchivePosition FROM Vehicles WHERE (Vehicles.CID = ?) ORDER BY "
            "Vehicles.VehicleID;",
            -1, &s, nullptr);
        sqlite3_bind_int(s, 1, kTargetCid);
        int position = -1;
        if (sqlite3_step(s) == SQLITE_ROW)
            position = sqlite3_column_int(s, 4);
        sqlite3_finalize(s);
        sqlite3_prepare_v2(
            db,
            "SELECT Defects.DefectID, Vehicles.VehicleID, Vehicles.CID, Defects.DefectBCPositionX, "
            "Defects.DefectBCPositionY, Defects.DefectBCPositionZ, Defects.DefectBCNormalVectorX, "
            "Defects.DefectBCNormalVectorY, Defects.DefectBCNormalVectorZ, Defects.RepairMaskEdgeX, "
            "Defects.RepairMaskEdgeY, Defects.RepairMaskEdgeZ, Defects.RepairType "
            "FROM Vehicles INNER JOIN Defects ON Vehicles.VehicleID = Defects.VehicleID "
            "WHERE (Vehicles.CID = ?) ORDER BY Defects.DefectID;",
            -1, &s, nullptr);
        sqlite3_bind_int(s, 1, kTargetCid);
        defects.clear();
        while (sqlite3_step(s) == SQLITE_ROW) {
            document::StoredVehicleDefect d;
            for (int i = 0; i < 3; ++i) {
                d.point[i] = sqlite3_column_double(s, 3 + i);
                d.normal[i] = sqlite3_column_double(s, 6 + i);
                d.maskEdge[i] = sqlite3_column_double(s, 9 + i);
            }
            d.repairType = sqlite3_column_int(s, 12);
            defects.push_back(d);
        }
        sqlite3_finalize(s);
        doc.ShowStoredDefects(defects);
        doc.LoadFiducialArchiveEntry(kTargetCid, position, archive);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (doc.CurrentDefects.defects.GetSize() != kTargetDefects)
            state.SkipWithError("defects not loaded");
    }
    sqlite3_close(db);
}
BENCHMARK(BM_DirectSql)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseManualTime();

} // namespace

int main(int argc, char** argv) {
    char pattern[] = "/tmp/database-tools-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    gFolder = pattern;
    gDatabase = gFolder + "/DefectiveVehicles.sqlite";
    setenv("VARNOLUX_COM_REGISTRY", (gFolder + "/classes.ini").c_str(), 1);
    if (void* lib = dlopen(test_support::TargetFile("Kortabase").c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (auto reg = reinterpret_cast<DllRegisterServerFn>(dlsym(lib, "DllRegisterServer")))
            reg();
        dlclose(lib);
    }
    afx::SetStartupFolder(gFolder.c_str());
    afx::Profile().WriteProfileString(afx::kProfileSection, "VEHICLE_DATABASE", gDatabase.c_str());

    // Tools and direct runs take turns, so that both see the same load.
    bench_support::SummaryReporter summary;
    if (!bench_support::Run(&argc, &argv, summary, {.repetitions = 5, .interleave = true}))
        return 1;
    summary.PrintRatio("\nlook-up of a vehicle with " + std::to_string(kTargetDefects) + " defects among " +
                           std::to_string(kVehicles) + " vehicles: direct SQL / database tools",
                       "BM_DirectSql", "BM_DatabaseTools", bench_support::Goal::kAtLeast, 0.8);
    std::filesystem::remove_all(gFolder);
    return 0;
}
