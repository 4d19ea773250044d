// Storing vehicles with 50, 500 or 5,000 defects each (25,000 defect rows in all) through the WorkingDB
// component (created by class id), against raw SQLite inserts of the same rows with the same commits the
// component's interface makes: one for the vehicle row (Store_Vehicle), one for its defects
// (Commit_Defects). Each run writes a new database file in the same folder and is timed from opening the
// file to closing it on both sides; both keep the file in rollback-journal mode, so every commit writes,
// syncs and deletes its journal and syncs the database file. Prints the ratio of the
// medians raw time / component time (1.0: the component costs nothing extra).
#include "kortabase/new_database.h"

#include "benchsupport/Summary.h"
#include "com/ptr.h"
#include "kortabase/working_db.h"
#include "support/BuildPaths.h"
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

constexpr int kDefectRows = 25000;
constexpr int kDefectCounts[] = {50, 500, 5000};

std::string gFolder;
int gRun = 0;

// The benchmark's defects per vehicle and the vehicles that make kDefectRows.
int Defects(const benchmark::State& state) {
    return static_cast<int>(state.range(0));
}
int Vehicles(const benchmark::State& state) {
    return kDefectRows / Defects(state);
}

std::string NewFile(const char* what) {
    std::string path = gFolder + "/" + what + std::to_string(++gRun) + ".sqlite";
    kortabase::CreateDatabaseFile(path);
    return path;
}

void Check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(db));
}

void BM_RawSqlite(benchmark::State& state) {
    const int vehicles = Vehicles(state), defects = Defects(state);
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
        for (int v = 0; v < vehicles; ++v) {
            Check(sqlite3_step(begin), db);
            sqlite3_reset(begin);
            const int ints[] = {v, 0, 3, defects, 0, 0, 0, 1, 0, 0};
            for (int i = 0; i < 10; ++i)
                sqlite3_bind_int(vehicle, i + 1, ints[i]);
            sqlite3_bind_text(vehicle, 11, "2026-12-14 10:30:00", -1, SQLITE_STATIC);
            const int date[] = {14, 12, 2026, 10, 2, 4096, 1};
            for (int i = 0; i < 7; ++i)
                sqlite3_bind_int(vehicle, 12 + i, date[i]);
            Check(sqlite3_step(vehicle), db);
            sqlite3_reset(vehicle);
            const int id = int(sqlite3_last_insert_rowid(db));
            Check(sqlite3_step(commit), db);
            sqlite3_reset(commit);
            Check(sqlite3_step(begin), db);
            sqlite3_reset(begin);
            for (int d = 0; d < defects; ++d) {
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
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * vehicles);
}

void BM_WorkingDB(benchmark::State& state) {
    _com_ptr_t<_WorkingDB> db;
    if (FAILED(db.CreateInstance(CLSID_WorkingDB))) {
        state.SkipWithError("WorkingDB cannot be created");
        return;
    }
    const int vehicles = Vehicles(state), defects = Defects(state);
    for (auto _ : state) {
        const std::string path = NewFile("component");
        db.CreateInstance(CLSID_WorkingDB); // a new object opens the new file
        const auto t0 = std::chrono::steady_clock::now();
        _bstr_t file(path), err("");
        if (db->Open_Database(file.InOut(), err.InOut()) != 0) {
            state.SkipWithError(err.str().c_str());
            return;
        }
        for (int v = 0; v < vehicles; ++v) {
            int32_t cid = v, zero = 0, color = 3, nRep = defects, style = 1, id = 0, archive = 4096;
            VARIANT_BOOL rerun = VARIANT_FALSE;
            if (db->Store_Vehicle(&cid, &zero, &color, &nRep, &zero, &zero, &zero, &style, &zero, &rerun, &id,
                                  &archive, err.InOut()) != 0) {
                state.SkipWithError(err.str().c_str());
                return;
            }
            for (int d = 0; d < defects; ++d) {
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
        if (db->Close_Database(err.InOut()) != 0) {
            state.SkipWithError(err.str().c_str());
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * vehicles);
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (const int defects : kDefectCounts)
        b->Arg(defects);
    b->ArgName("defects")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
}

BENCHMARK(BM_RawSqlite)->Apply(Sizes);
BENCHMARK(BM_WorkingDB)->Apply(Sizes);

} // namespace

int main(int argc, char** argv) {
    const test_support::TempDir folder("kortabase-bench");
    gFolder = folder.Path().string();
    const std::string registry = gFolder + "/classes.ini";
    setenv("VARNOLUX_COM_REGISTRY", registry.c_str(), 1);
    if (void* lib = dlopen(test_support::TargetFile("Kortabase").c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (auto reg = reinterpret_cast<DllRegisterServerFn>(dlsym(lib, "DllRegisterServer")))
            reg();
        dlclose(lib);
    }

    // Raw and component runs take turns, so that both see the same load.
    bench_support::SummaryReporter summary;
    if (!bench_support::Run(&argc, &argv, summary, {.repetitions = 5, .interleave = true}))
        return 1;
    std::printf("\nraw SQLite time / component time, the same commits (two per vehicle), open to close, "
                "medians\n");
    for (const int defects : kDefectCounts) {
        const std::string arg = "/defects:" + std::to_string(defects);
        summary.PrintRatio(std::to_string(kDefectRows / defects) + " vehicles x " + std::to_string(defects) +
                               " defects",
                           "BM_RawSqlite" + arg, "BM_WorkingDB" + arg, bench_support::Goal::kAtLeast, 0.8);
    }
    return 0;
}
