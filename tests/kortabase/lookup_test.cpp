// Look-ups, navigation, the defect slots and deletion.
#include "database_fixture.h"

#include "ado/ado_error.h"

#include <climits>

using namespace kortabase;
using namespace kortabase_test;

namespace {

TEST_F(DatabaseTest, NavigationMovesToNeighboursAndWrapsRound) {
    int32_t next = 0, prev = 0;
    EXPECT_EQ(db.GetNextID(err, 3, next), 0);
    EXPECT_EQ(next, 0);
    EXPECT_EQ(db.GetPreviousID(err, 3, prev), 0);
    EXPECT_EQ(prev, 0);

    for (int cid = 1; cid <= 5; ++cid)
        StoreVehicle(cid);
    ASSERT_EQ(db.DeleteVehicleID(err, 3), 0) << err;
    ASSERT_EQ(db.DeleteVehicleID(err, 4), 0) << err;
    // Vehicles 1, 2 and 5 remain.
    struct Case {
        int32_t id, next, prev;
    } cases[] = {{1, 2, 5}, {2, 5, 1}, {4, 5, 5}, {5, 1, 2}, {6, 1, 5}, {7, 1, 5}, {9, 1, 5}};
    for (const Case& c : cases) {
        ASSERT_EQ(db.GetNextID(err, c.id, next), 0) << err;
        EXPECT_EQ(next, c.next) << "next of " << c.id;
        ASSERT_EQ(db.GetPreviousID(err, c.id, prev), 0) << err;
        EXPECT_EQ(prev, c.prev) << "previous of " << c.id;
    }
    EXPECT_EQ(err, "untouched");
}

TEST_F(DatabaseTest, NavigationPastTheLimitsOfThirtyTwoBitsIsAnOverflow) {
    StoreVehicle(1);
    int32_t out = 42;
    EXPECT_EQ(db.GetNextID(err, INT_MAX, out), ado::kErrOverflow);
    EXPECT_EQ(err, "Overflow");
    EXPECT_EQ(out, 42);
    err = "untouched";
    EXPECT_EQ(db.GetPreviousID(err, INT_MIN, out), ado::kErrOverflow);
    EXPECT_EQ(err, "Overflow");
    EXPECT_EQ(out, 42);
    // One short of the limits still works and wraps round.
    EXPECT_EQ(db.GetNextID(err, INT_MAX - 1, out), 0);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(db.GetPreviousID(err, INT_MIN + 1, out), 0);
    EXPECT_EQ(out, 1);
}

TEST_F(DatabaseTest, LookUpOfAMissingVehicleReturnsMinusOneAndKeepsOutputs) {
    StoreVehicle(10);
    int32_t cid = 99, id = 99;
    VehicleSummary s{11, 12, 13};
    EXPECT_EQ(db.GetVehicleCID(err, 12345, cid, s), -1);
    EXPECT_EQ(cid, 0);
    EXPECT_EQ(db.GetVehicleID(err, 12345, id, s), -1);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(s.style, 11);
    EXPECT_EQ(s.color, 12);
    EXPECT_EQ(s.archivePosition, 13);
    EXPECT_EQ(err, "untouched");
}

TEST_F(DatabaseTest, DefectLoadsFillSlotsUpTo499AndSlotsAreRangeChecked) {
    int32_t many = StoreVehicle(1, 1, 600);
    int32_t none = StoreVehicle(2);
    int32_t num = 0;
    ASSERT_EQ(db.GetVehicleDefectsID(err, many, num), 0) << err;
    EXPECT_EQ(num, 499);
    DefectSlot d;
    ASSERT_EQ(db.GetVehicleDefectData(err, 498, d), 0);
    EXPECT_EQ(d.x, 498.25);
    ASSERT_EQ(db.GetVehicleDefectData(err, 499, d), 0);
    EXPECT_EQ(d.x, 599.25); // the last row
    ASSERT_EQ(db.GetVehicleDefectData(err, 500, d), 0);
    EXPECT_EQ(d.x, 0.0); // never written

    // A vehicle without defects leaves the slots as they were.
    ASSERT_EQ(db.GetVehicleDefectsID(err, none, num), 0) << err;
    EXPECT_EQ(num, 0);
    ASSERT_EQ(db.GetVehicleDefectData(err, 0, d), 0);
    EXPECT_EQ(d.x, 0.25);

    for (int32_t bad : {-1, 501, INT_MAX, INT_MIN}) {
        DefectSlot out;
        out.x = 77;
        err = "untouched";
        EXPECT_EQ(db.GetVehicleDefectData(err, bad, out), ado::kErrSubscriptOutOfRange) << bad;
        EXPECT_EQ(err, "Subscript out of range");
        EXPECT_EQ(out.x, 77);
    }
}

TEST_F(DatabaseTest, DeleteRemovesTheVehicleAndItsDefectsOnly) {
    int32_t keep = StoreVehicle(1, 1, 3);
    int32_t gone = StoreVehicle(2, 1, 4);
    ASSERT_EQ(db.DeleteVehicleID(err, gone), 0) << err;
    ASSERT_EQ(db.DeleteVehicleID(err, 9999), 0) << err; // no such vehicle: nothing happens
    int32_t cid = 5;
    VehicleSummary s;
    EXPECT_EQ(db.GetVehicleCID(err, gone, cid, s), -1);
    EXPECT_EQ(cid, 0);
    RawDb raw(path);
    EXPECT_EQ(raw.Int("SELECT count(*) FROM Defects WHERE VehicleID=" + std::to_string(gone)), 0);
    EXPECT_EQ(raw.Int("SELECT count(*) FROM Defects WHERE VehicleID=" + std::to_string(keep)), 3);
    EXPECT_EQ(err, "untouched");
}

// Both deletes run in one transaction: when the vehicle's row cannot go, its defects stay too.
TEST_F(DatabaseTest, FailedDeleteKeepsTheDefectsAndLeavesNoTransaction) {
    int32_t id = StoreVehicle(1, 1, 3);
    RawDb raw(path);
    raw.Exec("CREATE TRIGGER KeepVehicles BEFORE DELETE ON Vehicles BEGIN SELECT RAISE(ABORT, 'vehicle is "
             "locked'); END;");
    EXPECT_LT(db.DeleteVehicleID(err, id), 0);
    EXPECT_NE(err.find("vehicle is locked"), std::string::npos) << err;
    EXPECT_EQ(raw.Int("SELECT count(*) FROM Defects WHERE VehicleID=" + std::to_string(id)), 3);
    EXPECT_EQ(raw.Int("SELECT count(*) FROM Vehicles"), 1);
    raw.Exec("DROP TRIGGER KeepVehicles;");
    EXPECT_EQ(db.DeleteVehicleID(err, id), 0) << err;
    EXPECT_EQ(raw.Int("SELECT count(*) FROM Defects"), 0);
}

// An empty column where a number is read stops the method with an error; it never reads as 0.
TEST_F(DatabaseTest, EmptyColumnsAreReportedNotReadAsZero) {
    int32_t id = StoreVehicle(1, 1, 2);
    RawDb raw(path);
    raw.Exec("UPDATE Vehicles SET VehicleColor = NULL; UPDATE Defects SET RepairMaskEdgeY = NULL;");
    int32_t cid = 0, num = 0;
    VehicleSummary s{1, 2, 3};
    EXPECT_EQ(db.GetVehicleCID(err, id, cid, s), ado::kErrInvalidUseOfNull);
    EXPECT_EQ(err, "Invalid use of Null");
    EXPECT_EQ(s.color, 2);
    err = "untouched";
    EXPECT_EQ(db.GetVehicleDefectsID(err, id, num), ado::kErrInvalidUseOfNull);
    EXPECT_EQ(num, -1);
    // Text that is not a number is a type mismatch.
    raw.Exec("UPDATE Vehicles SET VehicleColor = 'red';");
    EXPECT_EQ(db.GetVehicleCID(err, id, cid, s), ado::kErrTypeMismatch);
}

} // namespace
