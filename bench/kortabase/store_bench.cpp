// Storing 1,000 vehicles with 50 defects each through the WorkingDB component (created by class id), against
// raw SQLite inserts of the same rows in one transaction per vehicle, each on a new database file in the same
// folder. Prints the ratio raw time / component time (1.0 means the component costs nothing extra).
// The component commits twice per vehicle (the vehicle row, then its defects), so a second raw peer with
// the same two transactions per vehicle shows the cost of the layer itself.
#include "kortabase/new_database.h"

#include "com/ptr.h"
#include "kortabase/working_db.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

constexpr int kVehicles = 1000;
constexpr int kDefects = 50;

std::string gFolder;
int gRun = 0;
double gRawSeconds = 0, gRawSplitSeconds = 0, gComponentSeconds = 0;

std::string NewFile(const char* what) {
    std::string path = gFolder + "/" + what + std::to_string(++gRun) + ".sqlite";
    kortabase::CreateDatabaseFile(path);
    return path;
}

void Check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(db));
}

// state.range(0): 0 one transaction per vehicle, 1 one for the vehicle and one for its defects.
void BM_RawSqlite(benchmark::State& state) {
    const bool split = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string path = NewFile("raw");
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_stmt *begin, *commit, *vehicle, *defect;
        sqlite3_prepare_v2(db, "BEGIN IMMEDIATE", -1, &begin, nullptr);
        sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr);
        Check(sqlite3_prepare_v2(
                  db,
                  "INSERT INTO Vehicles (CID, ProcessState, VehicleColor, NumRepairableDefects, "
                  "NumNonRepairableDefects, VehicleFinishType, VehicleOptions, VehicleStyle, "
                  "BoothNumber, IsReRun, DateScanned, Day, Month, Year, Hour, Weekday, "
                  "FiducialsArchivePosition, Shift) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                  -1, &vehicle, nullptr),
              db);
        Check(sqlite3_prepare_v2(
                  db,
                  "INSERT INTO Defects (DefectBCPositionX, DefectBCPositionY, DefectBCPositionZ, "
                  "DefectBCNormalVectorX, DefectBCNormalVectorY, DefectBCNormalVectorZ, "
                  "RepairMaskEdgeX, RepairMaskEdgeY, RepairMaskEdgeZ, VehicleID, repairArea, "
                  "RepairType, MaskZoneIndex) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)",
                  -1, &defect, nullptr),
              db);
        for (int v = 0; v < kVehicles; ++v) {
            Check(sqlite3_step(begin), db);
            sqlite3_reset(begin);
            const int ints[] = {v, 0, 3, kDefects, 0, 0, 0, 1, 0, 0};
            for (int i = 0; i < 10; ++i)
                sqlite3_bind_int(vehicle, i + 1, ints[i]);
            sqlite3_bind_text(vehicle, 11, "2026-12-14 10:30:00", -1, SQLITE_STATIC);
            const int date[] = {14, 12, 2026, 10, 2, 4096, 1};
            for (int i = 0; i < 7; ++i)
                sqlite3_bind_int(vehicle, 12 + i, date[i]);
            Check(sqlite3_step(vehicle), db);
            sqlite3_reset(vehicle);
            const int id = int(sqlite3_last_insert_rowid(db));
            if (split) {
                Check(sqlite3_step(commit), db);
                sqlite3_reset(commit);
                Check(sqlite3_step(begin), db);
                sqlite3_reset(begin);
            }
            for (int d = 0; d < kDefects; ++d) {
                for (int i = 0; i < 9; ++i)
                    sqlite3_bind_double(defect, i + 1, d + 0.1 * i);
                sqlite3_bind_int(defect, 10, id);
                sqlite3_bind_double(defect, 11, 10.0);
                sqlite3_bind_int(defect, 12, 4);
                sqlite3_bind_int(defect, 13, 1 + d % 20);
                Check(sqlite3_step(defect), db);
                sqlite3_reset(defect);
            }
            Check(sqlite3_step(commit), db);
            sqlite3_reset(commit);
        }
        for (sqlite3_stmt* s : {begin, commit, vehicle, defect})
            sqlite3_finalize(s);
        sqlite3_close(db);
        (split ? gRawSplitSeconds : gRawSeconds) =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVehicles);
}

void BM_WorkingDB(benchmark::State& state) {
    _com_ptr_t<_WorkingDB> db;
    if (FAILED(db.CreateInstance(CLSID_WorkingDB))) {
        state.SkipWithError("WorkingDB cannot be created");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        const std::string path = NewFile("component");
        db.CreateInstance(CLSID_WorkingDB); // a new object opens the new file
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        _bstr_t file(path), err("");
        if (db->Open_Database(file.InOut(), err.InOut()) != 0) {
            state.SkipWithError(err.str().c_str());
            return;
        }
        for (int v = 0; v < kVehicles; ++v) {
            int32_t cid = v, zero = 0, color = 3, nRep = kDefects, style = 1, id = 0, archive = 4096;
            VARIANT_BOOL rerun = VARIANT_FALSE;
            if (db->Store_Vehicle(&cid, &zero, &color, &nRep, &zero, &zero, &zero, &style, &zero, &rerun, &id,
                                  &archive, err.InOut()) != 0) {
                state.SkipWithError(err.str().c_str());
                return;
            }
            for (int d = 0; d < kDefects; ++d) {
                double c[9];
                for (int i = 0; i < 9; ++i)
                    c[i] = d + 0.1 * i;
                int32_t type = 4, zone = 1 + d % 20;
                double area = 10.0;
                db->Store_Defect(&id, &type, &area, &zone, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6],
                                 &c[7], &c[8], err.InOut());
            }
            if (db->Commit_Defects(err.InOut()) != 0) {
                state.SkipWithError(err.str().c_str());
                return;
            }
        }
        gComponentSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVehicles);
}

BENCHMARK(BM_RawSqlite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_WorkingDB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    const test_support::TempDir folder("kortabase-bench");
    gFolder = folder.Path().string();
    const std::string registry = gFolder + "/classes.ini";
    setenv("VARNOLUX_COM_REGISTRY", registry.c_str(), 1);
    if (void* lib = dlopen(KORTABASE_LIBRARY, RTLD_NOW | RTLD_LOCAL)) {
        if (auto reg = reinterpret_cast<DllRegisterServerFn>(dlsym(lib, "DllRegisterServer")))
            reg();
        dlclose(lib);
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (gRawSeconds > 0 && gComponentSeconds > 0)
        std::printf("%d vehicles x %d defects: raw, one transaction per vehicle %.3f s; component %.3f s; "
                    "ratio raw/component %.2f (goal >= 0.7)\n",
                    kVehicles, kDefects, gRawSeconds, gComponentSeconds, gRawSeconds / gComponentSeconds);
    if (gRawSplitSeconds > 0 && gComponentSeconds > 0)
        std::printf("raw with the component's two transactions per vehicle %.3f s; ratio %.2f\n",
                    gRawSplitSeconds, gRawSplitSeconds / gComponentSeconds);
    return 0;
}
