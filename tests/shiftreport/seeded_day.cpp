#include "seeded_day.h"

#include "kortabase/vehicle_database.h"

#include "com/error.h"
#include "com/interfaces.h"

#include <dlfcn.h>

#include "support/BuildPaths.h"
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace report_test {
namespace {

struct Zone {
    int32_t zone;
    int32_t repairType;
    int count;
};

void Store(kortabase::VehicleDatabase& db, kortabase::LocalTime& clock, int day, int hour, int minute,
           int32_t style, std::initializer_list<Zone> zones) {
    clock = {2026, 3, day, hour, minute, 0, (day - 1) % 7 + 1}; // 1 March 2026 is a Sunday
    kortabase::VehicleData vehicle;
    vehicle.cid = 1000 + day * 100 + hour;
    vehicle.style = style;
    int32_t id = 0;
    std::string error;
    if (db.StoreVehicle(vehicle, id, error) != 0)
        throw std::runtime_error("storing a seeded vehicle: " + error);
    for (const Zone& z : zones) {
        for (int n = 0; n < z.count; ++n) {
            kortabase::DefectData defect;
            defect.vehicleId = id;
            defect.repairType = z.repairType;
            defect.zone = z.zone;
            defect.x = n;
            db.StoreDefect(defect);
        }
    }
    if (db.CommitDefects(error) != 0)
        throw std::runtime_error("storing seeded defects: " + error);
}

} // namespace

const char* const kHostileStyleName = "<script>document.title='pwned'</script>Coupe & \"Co\"";
const char* const kHostileZoneName = "<img src=x onerror=\"document.title='pwned'\">Sill";

void SeedShiftDay(const std::string& databasePath) {
    kortabase::LocalTime clock;
    kortabase::VehicleDatabase db([&clock] { return clock; });
    std::string error;
    if (db.OpenDatabase(databasePath, error) != 0)
        throw std::runtime_error("opening the seeded database: " + error);
    Store(db, clock, 7, 4, 59, 1, {{1, 4, 3}, {1, 3, 2}});
    Store(db, clock, 7, 5, 0, 1, {{1, 4, 4}, {2, 4, 1}, {2, 3, 3}});
    Store(db, clock, 7, 16, 59, 1, {{1, 4, 1}, {5, 4, 7}});
    Store(db, clock, 7, 17, 0, 1, {{2, 4, 2}});
    Store(db, clock, 7, 23, 30, 1, {});
    Store(db, clock, 7, 12, 0, 3, {{1, 4, 1}});
    // The neighbouring days: same shift 2, other calendar days.
    Store(db, clock, 6, 23, 59, 1, {{1, 4, 9}});
    Store(db, clock, 6, 23, 59, 2, {{3, 4, 9}});
    Store(db, clock, 8, 0, 0, 1, {{1, 4, 9}});
    Store(db, clock, 8, 0, 0, 2, {{3, 4, 9}});
}

void WriteSeededNameLists(const std::string& folder) {
    std::ofstream styles(folder + "/VehicleNames.txt", std::ios::binary);
    styles << "# style names\n"
           << "1 Sedan\n"
           << "2\tWagon\n"
           << "3 " << kHostileStyleName << "\n"
           << "4 Van\n";
    std::ofstream zones(folder + "/ZoneNames.txt", std::ios::binary);
    zones << "# style zone name\n"
          << "1 1 Hood\n"
          << "1 2 Roof\n"
          << "2 3 Tailgate\n"
          << "3 1 " << kHostileZoneName << "\n";
    if (!styles.flush() || !zones.flush())
        throw std::runtime_error("writing the name lists in " + folder);
}

_com_ptr_t<_WorkingDB> CreateWorkingDB(const std::string& folder) {
    setenv("VARNOLUX_COM_REGISTRY", (folder + "/classes.ini").c_str(), 1);
    void* lib = dlopen(test_support::TargetFile("Kortabase").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        throw std::runtime_error(std::string("loading the component: ") + dlerror());
    auto reg = reinterpret_cast<DllRegisterServerFn>(dlsym(lib, "DllRegisterServer"));
    const HRESULT registered = reg ? reg() : E_FAIL;
    dlclose(lib);
    if (FAILED(registered))
        throw std::runtime_error("registering the component failed");
    _com_ptr_t<_WorkingDB> db;
    if (FAILED(db.CreateInstance(CLSID_WorkingDB, nullptr, CLSCTX_ALL)))
        throw std::runtime_error("creating WorkingDB failed: " + com::TakeErrorInfo(E_FAIL));
    return db;
}

} // namespace report_test
