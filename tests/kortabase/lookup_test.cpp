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

void ExpectSlotOf(const DefectSlot& d, int n) {
    const DefectData want = SampleDefect(0, n);
    EXPECT_EQ(d.x, want.x) << "slot " << n;
    EXPECT_EQ(d.y, want.y) << "slot " << n;
    EXPECT_EQ(d.z, want.z) << "slot " << n;
    EXPECT_EQ(d.i, want.i) << "slot " << n;
    EXPECT_EQ(d.j, want.j) << "slot " << n;
    EXPECT_EQ(d.k, want.k) << "slot " << n;
    EXPECT_EQ(d.mx, want.mx) << "slot " << n;
    EXPECT_EQ(d.my, want.my) << "slot " << n;
    EXPECT_EQ(d.mz, want.mz) << "slot " << n;
    EXPECT_EQ(d.repairType, want.repairType) << "slot " << n;
}

TEST_F(DatabaseTest, DefectLoadsBringEveryStoredDefectBackInOrder) {
    int32_t many = StoreVehicle(1, 1, 600);
    int32_t none = StoreVehicle(2);
    int32_t num = 0;
    for (bool byCid : {false, true}) {
        num = 0;
        ASSERT_EQ(byCid ? db.GetVehicleDefectsCID(err, 1, num) : db.GetVehicleDefectsID(err, many, num), 0)
            << err;
        ASSERT_EQ(num, 600);
        for (int n = 0; n < 600; ++n) {
            DefectSlot d;
            ASSERT_EQ(db.GetVehicleDefectData(err, n, d), 0) << n;
            ExpectSlotOf(d, n);
        }
    }

    // A vehicle without defects leaves the display slots as they were.
    ASSERT_EQ(db.GetVehicleDefectsID(err, none, num), 0) << err;
    EXPECT_EQ(num, 0);
    DefectSlot d;
    ASSERT_EQ(db.GetVehicleDefectData(err, 0, d), 0);
    ExpectSlotOf(d, 0);
    ASSERT_EQ(db.GetVehicleDefectData(err, 500, d), 0);
    ExpectSlotOf(d, 500);
    EXPECT_EQ(err, "untouched");

    // Past slot 500 only the rows of the last load are there, and the error says so.
    DefectSlot out;
    out.x = 77;
    EXPECT_EQ(db.GetVehicleDefectData(err, 501, out), ado::kErrSubscriptOutOfRange);
    EXPECT_EQ(err, "Subscript out of range: defect 501 is beyond the 0 defects loaded");
    EXPECT_EQ(out.x, 77);
}

TEST_F(DatabaseTest, DefectSlotsUpTo500AreAlwaysThereAndOthersAreRangeChecked) {
    int32_t few = StoreVehicle(1, 1, 3);
    int32_t num = 0;
    ASSERT_EQ(db.GetVehicleDefectsID(err, few, num), 0) << err;
    EXPECT_EQ(num, 3);
    DefectSlot d;
    ASSERT_EQ(db.GetVehicleDefectData(err, 2, d), 0);
    ExpectSlotOf(d, 2);
    ASSERT_EQ(db.GetVehicleDefectData(err, 500, d), 0);
    EXPECT_EQ(d.x, 0.0); // never written
    EXPECT_EQ(err, "untouched");

    struct Case {
        int32_t number;
        const char* error;
    } cases[] = {{-1, "Subscript out of range"},
                 {INT_MIN, "Subscript out of range"},
                 {501, "Subscript out of range: defect 501 is beyond the 3 defects loaded"},
                 {INT_MAX, "Subscript out of range: defect 2147483647 is beyond the 3 defects loaded"}};
    for (const Case& c : cases) {
        DefectSlot out;
        out.x = 77;
        err = "untouched";
        EXPECT_EQ(db.GetVehicleDefectData(err, c.number, out), ado::kErrSubscriptOutOfRange) << c.number;
        EXPECT_EQ(err, c.error);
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
