// Storing vehicles and defects: what reaches the tables, and that no failure loses or half-writes data.
#include "database_fixture.h"

#include "ado/ado_error.h"

using namespace kortabase;
using namespace kortabase_test;

namespace {

TEST_F(DatabaseTest, StoresVehicleRowAndDefectsThatLookUpsReturn) {
    VehicleData v{1001, 2, 7, 3, 1, 4, 5, 2, 6, true, 98765};
    int32_t id = -5;
    ASSERT_EQ(db.StoreVehicle(v, id, err), 0) << err;
    EXPECT_GT(id, 0);
    for (int n = 0; n < 4; ++n)
        db.StoreDefect(SampleDefect(id, n, n + 1, n % 2 ? 3 : 4));
    ASSERT_EQ(db.CommitDefects(err), 0) << err;
    EXPECT_EQ(db.PendingDefectCount(), 0u);
    EXPECT_EQ(err, "untouched");

    RawDb raw(path);
    EXPECT_EQ(
        raw.Text(
            "SELECT CID||','||ProcessState||','||VehicleColor||','||NumRepairableDefects||','||"
            "NumNonRepairableDefects||','||VehicleFinishType||','||VehicleOptions||','||VehicleStyle||','"
            "||BoothNumber||','||IsReRun||','||FiducialsArchivePosition FROM Vehicles"),
        "1001,2,7,3,1,4,5,2,6,1,98765");
    EXPECT_EQ(raw.Text("SELECT group_concat(RepairType||':'||MaskZoneIndex||':'||repairArea, ' ') FROM "
                       "(SELECT * FROM Defects ORDER BY DefectID)"),
              "4:1:0.0 3:2:0.5 4:3:1.0 3:4:1.5");

    int32_t cid = 0;
    VehicleSummary s;
    ASSERT_EQ(db.GetVehicleCID(err, id, cid, s), 0) << err;
    EXPECT_EQ(cid, 1001);
    EXPECT_EQ(s.style, 2);
    EXPECT_EQ(s.color, 7);
    EXPECT_EQ(s.archivePosition, 98765);
    int32_t foundId = 0;
    ASSERT_EQ(db.GetVehicleID(err, 1001, foundId, s), 0) << err;
    EXPECT_EQ(foundId, id);

    int32_t num = 0;
    ASSERT_EQ(db.GetVehicleDefectsCID(err, 1001, num), 0) << err;
    EXPECT_EQ(num, 4);
    ASSERT_EQ(db.GetVehicleDefectsID(err, id, num), 0) << err;
    EXPECT_EQ(num, 4);
    for (int n = 0; n < 4; ++n) {
        DefectSlot d;
        ASSERT_EQ(db.GetVehicleDefectData(err, n, d), 0);
        DefectData e = SampleDefect(id, n);
        EXPECT_EQ(d.x, e.x);
        EXPECT_EQ(d.y, e.y);
        EXPECT_EQ(d.z, e.z);
        EXPECT_EQ(d.i, e.i);
        EXPECT_EQ(d.j, e.j);
        EXPECT_EQ(d.k, e.k);
        EXPECT_EQ(d.mx, e.mx);
        EXPECT_EQ(d.my, e.my);
        EXPECT_EQ(d.mz, e.mz);
        EXPECT_EQ(d.repairType, n % 2 ? 3 : 4);
    }
}

TEST_F(DatabaseTest, DateFieldsAndShiftFollowTheClock) {
    struct Case {
        LocalTime t;
        const char* stored;
        int weekday, shift;
    } cases[] = {
        {{2026, 12, 13, 4, 59, 59, 1}, "2026-12-13 04:59:59", 1, 2}, // Sunday, before the early shift
        {{2026, 12, 13, 5, 0, 0, 1}, "2026-12-13 05:00:00", 1, 1},
        {{2026, 12, 19, 16, 59, 0, 7}, "2026-12-19 16:59:00", 7, 1}, // Saturday
        {{2026, 12, 19, 17, 0, 0, 7}, "2026-12-19 17:00:00", 7, 2},
        {{2027, 1, 1, 0, 0, 1, 6}, "2027-01-01 00:00:01", 6, 2},
    };
    RawDb raw(path);
    for (const Case& c : cases) {
        now = c.t;
        int32_t id = StoreVehicle(1);
        std::string where = " FROM Vehicles WHERE VehicleID=" + std::to_string(id);
        EXPECT_EQ(raw.Text("SELECT DateScanned" + where), c.stored);
        EXPECT_EQ(raw.Int("SELECT Day" + where), c.t.day);
        EXPECT_EQ(raw.Int("SELECT Month" + where), c.t.month);
        EXPECT_EQ(raw.Int("SELECT Year" + where), c.t.year);
        EXPECT_EQ(raw.Int("SELECT Hour" + where), c.t.hour);
        EXPECT_EQ(raw.Int("SELECT Weekday" + where), c.weekday);
        EXPECT_EQ(raw.Int("SELECT Shift" + where), c.shift) << c.stored;
    }
}

// More defects than the display slots hold are all written, in the order buffered.
TEST_F(DatabaseTest, CommitsEveryBufferedDefectBeyondFourHundredNinetyNine) {
    int32_t id = StoreVehicle(5, 1, 650);
    RawDb raw(path);
    EXPECT_EQ(raw.Int("SELECT count(*) FROM Defects WHERE VehicleID=" + std::to_string(id)), 650);
    EXPECT_EQ(raw.Int("SELECT count(*) FROM (SELECT DefectID, DefectBCPositionX, row_number() OVER (ORDER BY "
                      "DefectID) - 1 AS n FROM Defects) WHERE DefectBCPositionX <> n + 0.25"),
              0);
}

TEST_F(DatabaseTest, FailedDefectInsertLeavesNoRowsAndKeepsTheBuffer) {
    for (int k : {1, 17, 50}) {
        SCOPED_TRACE(k);
        int32_t id = StoreVehicle(100 + k);
        {
            RawDb raw(path);
            raw.Exec(
                "CREATE TRIGGER FailKth BEFORE INSERT ON Defects WHEN (SELECT count(*) FROM Defects WHERE "
                "VehicleID = NEW.VehicleID) = " +
                std::to_string(k - 1) + " BEGIN SELECT RAISE(ABORT, 'injected defect failure'); END;");
        }
        for (int n = 0; n < 50; ++n)
            db.StoreDefect(SampleDefect(id, n));
        int32_t r = db.CommitDefects(err);
        EXPECT_LT(r, 0);
        EXPECT_NE(err.find("injected defect failure"), std::string::npos) << err;
        EXPECT_EQ(db.PendingDefectCount(), 50u);

        RawDb raw(path);
        EXPECT_EQ(raw.Int("SELECT count(*) FROM Defects"), 0);
        // No transaction is left open: another writer gets the file, and this object stores again.
        raw.Exec("DROP TRIGGER FailKth;");
        int32_t next = StoreVehicle(200 + k, 1, 1);
        EXPECT_EQ(db.PendingDefectCount(), 0u);
        EXPECT_EQ(raw.Int("SELECT count(*) FROM Defects WHERE VehicleID=" + std::to_string(id)), 50);
        EXPECT_EQ(raw.Int("SELECT count(*) FROM Defects WHERE VehicleID=" + std::to_string(next)), 1);
        raw.Exec("DELETE FROM Defects;");
    }
}

// The caller buffers a failed vehicle's defects with the id it had before the call (0): none is stored.
TEST_F(DatabaseTest, FailedVehicleInsertStoresNoVehicleAndNoDefects) {
    {
        RawDb raw(path);
        raw.Exec(
            "CREATE TRIGGER FailVehicle BEFORE INSERT ON Vehicles BEGIN SELECT RAISE(ABORT, 'no vehicles "
            "today'); END;");
    }
    VehicleData v;
    v.cid = 77;
    int32_t id = 0;
    int32_t r = db.StoreVehicle(v, id, err);
    EXPECT_LT(r, 0);
    EXPECT_NE(err.find("no vehicles today"), std::string::npos) << err;
    EXPECT_EQ(id, 0);
    for (int n = 0; n < 3; ++n)
        db.StoreDefect(SampleDefect(id, n));
    err = "untouched";
    EXPECT_EQ(db.CommitDefects(err), kErrNoSuchVehicle);
    EXPECT_NE(err.find("3 defect"), std::string::npos) << err;
    EXPECT_EQ(db.PendingDefectCount(), 0u);

    RawDb raw(path);
    EXPECT_EQ(raw.Int("SELECT count(*) FROM Vehicles"), 0);
    EXPECT_EQ(raw.Int("SELECT count(*) FROM Defects"), 0);
    raw.Exec("DROP TRIGGER FailVehicle;");
    err = "untouched";
    int32_t good = StoreVehicle(78, 1, 2);
    EXPECT_EQ(raw.Int("SELECT count(*) FROM Defects WHERE VehicleID=" + std::to_string(good)), 2);
    EXPECT_EQ(err, "untouched");
}

// A commit that the database refuses at COMMIT time (a deferred constraint of the file) is rolled back,
// so the next transaction starts normally; the defects stay buffered and go with the next commit.
TEST_F(DatabaseTest, RefusedCommitIsRolledBackAndDoesNotBlockLaterCommits) {
    {
        RawDb raw(path);
        raw.Exec("CREATE TABLE Guards (id INTEGER PRIMARY KEY);"
                 "ALTER TABLE Defects ADD COLUMN Guard INTEGER DEFAULT 7 REFERENCES Guards(id) "
                 "DEFERRABLE INITIALLY DEFERRED;");
    }
    int32_t first = StoreVehicle(1);
    for (int n = 0; n < 5; ++n)
        db.StoreDefect(SampleDefect(first, n));
    EXPECT_LT(db.CommitDefects(err), 0);
    EXPECT_NE(err.find("FOREIGN KEY"), std::string::npos) << err;
    EXPECT_EQ(db.PendingDefectCount(), 5u);

    // Vehicles still store: the refused transaction is gone.
    VehicleData v;
    v.cid = 2;
    int32_t second = 0;
    ASSERT_EQ(db.StoreVehicle(v, second, err), 0) << err;
    for (int n = 0; n < 3; ++n)
        db.StoreDefect(SampleDefect(second, n));

    RawDb raw(path);
    EXPECT_EQ(raw.Int("SELECT count(*) FROM Defects"), 0);
    raw.Exec("INSERT INTO Guards VALUES (7);");
    ASSERT_EQ(db.CommitDefects(err), 0) << err;
    EXPECT_EQ(raw.Int("SELECT count(*) FROM Defects WHERE VehicleID=" + std::to_string(first)), 5);
    EXPECT_EQ(raw.Int("SELECT count(*) FROM Defects WHERE VehicleID=" + std::to_string(second)), 3);
}

// The caller pumps messages between Store_Defect calls, so a defect load for display can come in
// between; it must not change the defects waiting to be written.
TEST_F(DatabaseTest, DefectLoadBetweenBufferedDefectsDoesNotChangeThem) {
    const int32_t shown = StoreVehicle(1, 1, 5);
    const int32_t stored = StoreVehicle(2);
    db.StoreDefect(SampleDefect(stored, 100));
    int32_t num = 0;
    ASSERT_EQ(db.GetVehicleDefectsID(err, shown, num), 0) << err;
    ASSERT_EQ(num, 5);
    db.StoreDefect(SampleDefect(stored, 101));
    ASSERT_EQ(db.CommitDefects(err), 0) << err;
    RawDb raw(path);
    EXPECT_EQ(
        raw.Text("SELECT group_concat(DefectBCPositionX, ' ') FROM (SELECT * FROM Defects WHERE VehicleID=" +
                 std::to_string(stored) + " ORDER BY DefectID)"),
        "100.25 101.25");
    DefectSlot d;
    ASSERT_EQ(db.GetVehicleDefectData(err, 4, d), 0);
    EXPECT_EQ(d.x, 4.25); // the loaded defects stay on display
}

TEST_F(DatabaseTest, EmptyCommitSucceedsAndWritesNothing) {
    EXPECT_EQ(db.CommitDefects(err), 0);
    EXPECT_EQ(err, "untouched");
    RawDb raw(path);
    EXPECT_EQ(raw.Int("SELECT count(*) FROM Defects"), 0);
}

} // namespace
