// A vehicle database opened on a fresh file, with a clock the test sets.
#pragma once

#include "kortabase/vehicle_database.h"
#include "temp_database.h"

#include <gtest/gtest.h>

namespace kortabase_test {

// The defect a test buffers as number n of a vehicle: every field differs and is derived from n.
inline kortabase::DefectData SampleDefect(int32_t vehicleId, int n, int32_t zone = 1,
                                          int32_t repairType = 4) {
    kortabase::DefectData d;
    d.vehicleId = vehicleId;
    d.repairType = repairType;
    d.repairArea = 0.5 * n;
    d.zone = zone;
    d.x = n + 0.25, d.y = n + 0.5, d.z = -n - 0.75;
    d.i = 0.1 * n, d.j = 0.2 * n, d.k = 0.3 * n;
    d.mx = 1000.0 + n, d.my = 2000.0 + n, d.mz = 3000.0 + n;
    return d;
}

class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(db.OpenDatabase(path, err), 0) << err; }

    // Stores a vehicle with the given number of defects and returns its id.
    int32_t StoreVehicle(int32_t cid, int32_t style = 1, int defects = 0, int32_t zone = 1,
                         int32_t repairType = 4) {
        kortabase::VehicleData v;
        v.cid = cid;
        v.style = style;
        v.color = 7;
        v.archivePosition = 1234;
        int32_t id = 0;
        EXPECT_EQ(db.StoreVehicle(v, id, err), 0) << err;
        for (int n = 0; n < defects; ++n)
            db.StoreDefect(SampleDefect(id, n, zone, repairType));
        EXPECT_EQ(db.CommitDefects(err), 0) << err;
        return id;
    }

    TempFolder folder;
    std::string path = NewDatabase(folder);
    kortabase::LocalTime now{2026, 12, 14, 10, 30, 0, 2};
    kortabase::VehicleDatabase db{[this] { return now; }};
    std::string err = "untouched";
};

} // namespace kortabase_test
