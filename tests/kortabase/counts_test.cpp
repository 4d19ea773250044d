// The count tables of one day, and the two unused counting methods.
#include "database_fixture.h"

#include "ado/ado_error.h"

using namespace kortabase;
using namespace kortabase_test;

namespace {

class CountsTest : public DatabaseTest {
protected:
    // Day 14: a style-1 vehicle in shift 1 with 3 repairable defects in zone 1 and 2 unrepairable ones in
    // zone 2, and a style-2 vehicle in shift 2 with 4 repairable defects in zone 5.
    // Day 15: a style-1 vehicle in shift 1 with 7 repairable defects in zone 1.
    void SetUp() override {
        DatabaseTest::SetUp();
        now = {2026, 12, 14, 10, 30, 0, 2};
        first = StoreVehicle(1, 1, 3, 1, 4);
        for (int n = 0; n < 2; ++n)
            db.StoreDefect(SampleDefect(first, n, 2, 3));
        ASSERT_EQ(db.CommitDefects(err), 0) << err;
        now.hour = 18;
        StoreVehicle(2, 2, 4, 5, 4);
        now = {2026, 12, 15, 9, 0, 0, 3};
        StoreVehicle(3, 1, 7, 1, 4);
    }
    void Fill(int day) {
        ASSERT_EQ(db.GetCountsFromDatabase1(err, day, 12, 2026), 0) << err;
        ASSERT_EQ(db.GetCountsFromDatabase3(err, day, 12, 2026), 0) << err;
    }
    int32_t first = 0;
};

TEST_F(CountsTest, CountsRepairableDefectsAndVehiclesOfOneDayWithoutDoubling) {
    for (int pass = 0; pass < 2; ++pass) {
        Fill(14);
        EXPECT_EQ(db.GetCount1(0, 0, 0), 3);
        EXPECT_EQ(db.GetCount1(0, 0, 1), 0); // repair type 3 is not counted
        EXPECT_EQ(db.GetCount1(1, 1, 4), 4);
        EXPECT_EQ(db.GetCount3(0, 0), 1);
        EXPECT_EQ(db.GetCount3(1, 1), 1);
        EXPECT_EQ(db.GetCount3(0, 1), 0);
    }
    Fill(15);
    EXPECT_EQ(db.GetCount1(0, 0, 0), 7);
    EXPECT_EQ(db.GetCount1(1, 1, 4), 0);
    EXPECT_EQ(db.GetCount3(1, 1), 0);
    Fill(16);
    EXPECT_EQ(db.GetCount1(0, 0, 0), 0);
    EXPECT_EQ(err, "untouched");
}

// A third shift, style 21 or zone 51 (possible in a file edited elsewhere) fall in cells the report
// never reads; they are cleared with the rest, so a fill never adds to an earlier one.
TEST_F(CountsTest, EdgeCellsAreClearedByEveryFill) {
    RawDb raw(path);
    raw.Exec("UPDATE Vehicles SET Shift = 3, VehicleStyle = 21 WHERE VehicleID = " + std::to_string(first) +
             "; UPDATE Defects SET MaskZoneIndex = 51 WHERE VehicleID = " + std::to_string(first) + ";");
    Fill(14);
    Fill(14);
    EXPECT_EQ(db.GetCount1(2, 20, 50), 3);
    EXPECT_EQ(db.GetCount3(2, 20), 1);
    Fill(15);
    EXPECT_EQ(db.GetCount1(2, 20, 50), 0);
    EXPECT_EQ(db.GetCount3(2, 20), 0);
}

TEST_F(CountsTest, RowsOutsideTheTablesStopTheFillWithSubscriptError) {
    struct Case {
        const char* change;
        bool defectsTable;
    } cases[] = {
        {"UPDATE Defects SET MaskZoneIndex = 0", true},     {"UPDATE Defects SET MaskZoneIndex = 52", true},
        {"UPDATE Vehicles SET VehicleStyle = 0", true},     {"UPDATE Vehicles SET VehicleStyle = 22", false},
        {"UPDATE Vehicles SET Shift = 0", false},           {"UPDATE Vehicles SET Shift = 4", true},
        {"UPDATE Vehicles SET Shift = -2147483648", false},
    };
    RawDb raw(path);
    raw.Exec("CREATE TEMP TABLE SavedVehicles AS SELECT * FROM Vehicles;"
             "CREATE TEMP TABLE SavedDefects AS SELECT * FROM Defects;");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        raw.Exec(std::string(c.change) + " WHERE VehicleID = " + std::to_string(first) + ";");
        err = "untouched";
        int32_t r = c.defectsTable ? db.GetCountsFromDatabase1(err, 14, 12, 2026)
                                   : db.GetCountsFromDatabase3(err, 14, 12, 2026);
        EXPECT_EQ(r, ado::kErrSubscriptOutOfRange);
        EXPECT_EQ(err, "Subscript out of range");
        raw.Exec("DELETE FROM Vehicles; INSERT INTO Vehicles SELECT * FROM SavedVehicles;"
                 "DELETE FROM Defects; INSERT INTO Defects SELECT * FROM SavedDefects;");
    }
    // An empty Shift is an error too, not shift 0.
    raw.Exec("UPDATE Vehicles SET Shift = NULL;");
    EXPECT_EQ(db.GetCountsFromDatabase3(err, 14, 12, 2026), ado::kErrInvalidUseOfNull);
}

TEST_F(CountsTest, CellReadsOutsideTheTablesThrowSubscriptError) {
    EXPECT_NO_THROW(db.GetCount1(2, 20, 50));
    EXPECT_NO_THROW(db.GetCount3(2, 20));
    const int32_t bad1[][3] = {{-1, 0, 0}, {3, 0, 0}, {0, -1, 0}, {0, 21, 0}, {0, 0, -1}, {0, 0, 51}};
    for (const auto& b : bad1) {
        try {
            db.GetCount1(b[0], b[1], b[2]);
            ADD_FAILURE() << b[0] << "," << b[1] << "," << b[2];
        } catch (const ado::Error& e) {
            EXPECT_EQ(e.number(), ado::kErrSubscriptOutOfRange);
        }
    }
    EXPECT_THROW(db.GetCount3(3, 0), ado::Error);
    EXPECT_THROW(db.GetCount3(0, 21), ado::Error);
}

TEST_F(CountsTest, DefectsPerZoneAndVehiclesPerStyleOfOneDay) {
    int32_t rep = -1, notRep = -1, vehicles = -1;
    ASSERT_EQ(db.GetNumDefectsPerZone(err, 1, 14, 12, 2026, 2, rep, notRep), 0) << err;
    EXPECT_EQ(rep, 0);
    EXPECT_EQ(notRep, 2);
    ASSERT_EQ(db.GetNumDefectsPerZone(err, 1, 14, 12, 2026, 1, rep, notRep), 0) << err;
    EXPECT_EQ(rep, 3);
    EXPECT_EQ(notRep, 0);
    // A defect without a repair type counts in neither.
    RawDb raw(path);
    raw.Exec(
        "UPDATE Defects SET RepairType = NULL WHERE MaskZoneIndex = 2 AND DefectID = (SELECT min(DefectID) "
        "FROM Defects WHERE MaskZoneIndex = 2);");
    ASSERT_EQ(db.GetNumDefectsPerZone(err, 1, 14, 12, 2026, 2, rep, notRep), 0) << err;
    EXPECT_EQ(notRep, 1);

    ASSERT_EQ(db.GetNumVehicles(err, 1, 14, 12, 2026, vehicles), 0) << err;
    EXPECT_EQ(vehicles, 1);
    raw.Exec("UPDATE Vehicles SET CID = -1 WHERE VehicleID = " + std::to_string(first) + ";");
    ASSERT_EQ(db.GetNumVehicles(err, 1, 14, 12, 2026, vehicles), 0) << err;
    EXPECT_EQ(vehicles, 0);
}

} // namespace
