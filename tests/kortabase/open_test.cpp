// Opening the database, and every database method on a connection that cannot serve it.
#include "kortabase/new_database.h"
#include "kortabase/vehicle_database.h"
#include "temp_database.h"

#include "support/FileMode.h"

#include "ado/ado_error.h"
#include "ado/recordset.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace kortabase;
using namespace kortabase_test;
namespace fs = std::filesystem;

namespace {

// Runs every database method of the object and expects each to report an error with its text.
void ExpectEveryMethodFails(VehicleDatabase& db, int32_t expectedNumber = 0) {
    const std::pair<const char*, std::function<int32_t(std::string&)>> methods[] = {
        {"StoreVehicle",
         [&](std::string& e) {
             int32_t id = 5;
             return db.StoreVehicle({}, id, e);
         }},
        {"CommitDefects", [&](std::string& e) { return db.CommitDefects(e); }},
        {"GetVehicleCID",
         [&](std::string& e) {
             int32_t c = 0;
             VehicleSummary s;
             return db.GetVehicleCID(e, 1, c, s);
         }},
        {"GetVehicleID",
         [&](std::string& e) {
             int32_t c = 0;
             VehicleSummary s;
             return db.GetVehicleID(e, 1, c, s);
         }},
        {"GetVehicleDefectsCID",
         [&](std::string& e) {
             int32_t n = 0;
             return db.GetVehicleDefectsCID(e, 1, n);
         }},
        {"GetVehicleDefectsID",
         [&](std::string& e) {
             int32_t n = 0;
             return db.GetVehicleDefectsID(e, 1, n);
         }},
        {"GetNextID",
         [&](std::string& e) {
             int32_t n = 0;
             return db.GetNextID(e, 1, n);
         }},
        {"GetPreviousID",
         [&](std::string& e) {
             int32_t n = 0;
             return db.GetPreviousID(e, 1, n);
         }},
        {"DeleteVehicleID", [&](std::string& e) { return db.DeleteVehicleID(e, 1); }},
        {"GetNumDefectsPerZone",
         [&](std::string& e) {
             int32_t a = 0, b = 0;
             return db.GetNumDefectsPerZone(e, 1, 1, 1, 2026, 1, a, b);
         }},
        {"GetNumVehicles",
         [&](std::string& e) {
             int32_t n = 0;
             return db.GetNumVehicles(e, 1, 1, 1, 2026, n);
         }},
        {"GetCountsFromDatabase1", [&](std::string& e) { return db.GetCountsFromDatabase1(e, 1, 1, 2026); }},
        {"GetCountsFromDatabase3", [&](std::string& e) { return db.GetCountsFromDatabase3(e, 1, 1, 2026); }},
    };
    for (const auto& [name, call] : methods) {
        std::string e = "untouched";
        int32_t r = call(e);
        EXPECT_LT(r, 0) << name;
        if (expectedNumber != 0) {
            EXPECT_EQ(r, expectedNumber) << name;
        }
        EXPECT_NE(e, "untouched") << name;
        EXPECT_FALSE(e.empty()) << name;
    }
}

TEST(OpenDatabase, UnopenedObjectReportsTheClosedConnection) {
    VehicleDatabase db;
    ExpectEveryMethodFails(db, ado::kErrConnectionClosed);
}

TEST(OpenDatabase, PathsThatAreNoDatabaseAreRefusedAndNothingIsCreated) {
    TempFolder folder;
    std::ofstream(folder.File("notes.txt"))
        << "this is not a database file, it is long enough to be read. " << std::string(200, 'x');
    fs::create_directory(folder.File("sub"));
    const std::string cases[] = {folder.File("missing.sqlite"),
                                 folder.File("notes.txt"),
                                 folder.File("sub"),
                                 "",
                                 ":memory:",
                                 "file:" + folder.File("x.sqlite") + "?mode=memory"};
    for (const std::string& p : cases) {
        SCOPED_TRACE(p);
        VehicleDatabase db;
        std::string err = "untouched";
        EXPECT_LT(db.OpenDatabase(p, err), 0);
        EXPECT_NE(err, "untouched");
        EXPECT_FALSE(db.IsOpen());
    }
    EXPECT_FALSE(fs::exists(folder.File("missing.sqlite")));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 2);
}

TEST(OpenDatabase, FailedOpenCanBeRetriedAndOpenHappensOnce) {
    TempFolder folder;
    const std::string good = NewDatabase(folder);
    const std::string other = NewDatabase(folder, "other.sqlite");
    VehicleDatabase db;
    std::string err = "untouched";
    ASSERT_LT(db.OpenDatabase(folder.File("missing.sqlite"), err), 0);
    EXPECT_NE(err.find("missing.sqlite"), std::string::npos) << err;
    db.StoreDefect({});
    err = "untouched";
    ASSERT_EQ(db.OpenDatabase(good, err), 0);
    EXPECT_EQ(db.PendingDefectCount(), 0u); // the first open empties the buffer
    // Later opens change nothing, whatever the path.
    ASSERT_EQ(db.OpenDatabase(other, err), 0);
    ASSERT_EQ(db.OpenDatabase("", err), 0);
    ASSERT_EQ(db.CloseDatabase(err), 0);
    int32_t id = 0;
    ASSERT_EQ(db.StoreVehicle({}, id, err), 0) << err;
    EXPECT_EQ(err, "untouched");
    EXPECT_EQ(RawDb(good).Int("SELECT count(*) FROM Vehicles"), 1);
    EXPECT_EQ(RawDb(other).Int("SELECT count(*) FROM Vehicles"), 0);
}

// The path is a file name as it stands: separators and quotes of a connection string mean nothing.
TEST(OpenDatabase, PathWithSemicolonsAndQuotesIsJustAFileName) {
    TempFolder folder;
    const std::string odd = NewDatabase(folder, "a;Data Source=b.sqlite;Mode=Read' \"q\".sqlite");
    VehicleDatabase db;
    std::string err;
    ASSERT_EQ(db.OpenDatabase(odd, err), 0) << err;
    int32_t id = 0;
    ASSERT_EQ(db.StoreVehicle({}, id, err), 0) << err;
    EXPECT_EQ(RawDb(odd).Int("SELECT count(*) FROM Vehicles"), 1);
    EXPECT_FALSE(fs::exists(folder.File("a")));
    EXPECT_FALSE(fs::exists(folder.File("b.sqlite")));
}

TEST(OpenDatabase, DatabaseWithoutTheTablesFailsEveryMethodAndKeepsTheBuffer) {
    TempFolder folder;
    const std::string path = folder.File("bare.sqlite");
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
        sqlite3_exec(raw, "CREATE TABLE Other (x INTEGER);", nullptr, nullptr, nullptr);
        sqlite3_close(raw);
    }
    VehicleDatabase db;
    std::string err;
    ASSERT_EQ(db.OpenDatabase(path, err), 0) << err;
    db.StoreDefect({});
    ExpectEveryMethodFails(db);
    EXPECT_EQ(db.PendingDefectCount(), 1u);
    int32_t id = 0;
    EXPECT_LT(db.StoreVehicle({}, id, err), 0);
    EXPECT_NE(err.find("no such table"), std::string::npos) << err;
}

TEST(NewDatabase, RefusesToOverwriteAnExistingFile) {
    TempFolder folder;
    const std::string path = NewDatabase(folder);
    RawDb(path).Exec("INSERT INTO Vehicles (CID) VALUES (5);");
    EXPECT_THROW(CreateDatabaseFile(path), std::runtime_error);
    EXPECT_EQ(RawDb(path).Int("SELECT count(*) FROM Vehicles"), 1);
    EXPECT_THROW(CreateDatabaseFile(folder.File("no/such/folder.sqlite")), std::runtime_error);
}

// The vehicle database is readable by its owner and group only, and so is SQLite's journal; a
// stricter umask of the installation makes it stricter still.
TEST(NewDatabase, IsReadableByOwnerAndGroupOnly) {
    TempFolder folder;
    const struct {
        mode_t umask;
        int mode;
    } cases[] = {{022, 0640}, {002, 0640}, {077, 0600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.umask);
        const std::string path = folder.File("vehicles-" + std::to_string(c.umask) + ".sqlite");
        {
            const test_support::UmaskScope umask(c.umask);
            CreateDatabaseFile(path);
        }
        EXPECT_EQ(test_support::FileMode(path), c.mode);
        // The rollback journal of a write, seen while the write is under way.
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw, "BEGIN IMMEDIATE; INSERT INTO Vehicles (CID) VALUES (1);", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
        EXPECT_EQ(test_support::FileMode(path + "-journal"), c.mode);
        sqlite3_exec(raw, "ROLLBACK;", nullptr, nullptr, nullptr);
        sqlite3_close(raw);
    }
}

// The picture of a row goes to TempPic.jpg only when the row names no image path.
TEST(FillFields, WritesTheBlobOfARowWithoutImagePath) {
    TempFolder folder;
    const std::string path = NewDatabase(folder);
    std::string blob;
    for (int i = 0; i < 250; ++i)
        blob += static_cast<char>(i);
    {
        RawDb raw(path);
        raw.Exec("CREATE TABLE Pictures (id INTEGER PRIMARY KEY, ImagePath TEXT, ImageBLOB BLOB);");
        raw.Exec("INSERT INTO Pictures VALUES (1, '   ', randomblob(1)), (2, 'x.jpg', randomblob(1)), (3, "
                 "NULL, NULL);");
    }
    ado::Connection cnn;
    cnn.Open(path);
    cnn.Execute("UPDATE Pictures SET ImageBLOB = ? WHERE id = 1;",
                {ado::Value(ado::Value::Bytes(blob.begin(), blob.end()))});
    VehicleDatabase db;
    db.SetPictureFolder(folder.path());
    const std::string target = folder.File("TempPic.jpg");
    auto fill = [&](int id) {
        ado::Recordset rs;
        rs.OpenQuery(cnn, "SELECT ImagePath, ImageBLOB FROM Pictures WHERE id = ?;", {id});
        db.FillFields(rs);
    };
    fill(2);
    EXPECT_FALSE(fs::exists(target));
    fill(1);
    std::ifstream in(target, std::ios::binary);
    std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, blob);
    fill(3); // no path, no picture: an empty file replaces the old one
    EXPECT_EQ(fs::file_size(target), 0u);
    fill(99); // no row: nothing happens
    EXPECT_TRUE(fs::exists(target));
    db.SetPictureFolder(folder.File("missing"));
    EXPECT_THROW(fill(1), ado::Error);
}

} // namespace
