// Record sets over a real SQLite file: cursor states, added rows and their keys, pieces of a column.
#include "ado/ado_error.h"
#include "ado/recordset.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>

namespace {

class AdoRecordset : public ::testing::Test {
protected:
    void SetUp() override {
        path = tmp.File("t.sqlite");
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw,
                               "CREATE TABLE Items (ItemID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT, "
                               "Size INTEGER DEFAULT 7, Data BLOB);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(raw);
        cnn.Open(path);
    }
    void TearDown() override { cnn.Close(); }

    test_support::TempDir tmp{"ado-test"};
    std::string path;
    ado::Connection cnn;
};

TEST_F(AdoRecordset, AddedRowIsCurrentWithItsKeyAndDefaults) {
    ado::Recordset rs;
    rs.OpenTable(cnn, "items"); // names match without regard to case
    for (const char* name : {"first", "second"}) {
        rs.AddNew();
        rs.SetField("name", name);
        rs.Update();
    }
    EXPECT_EQ(rs.Field("ITEMID").AsLong(), 2);
    EXPECT_EQ(rs.Field("Size").AsLong(), 7);
    EXPECT_EQ(rs.Field("Name").AsText(), "second");
    EXPECT_THROW(rs.Field("Nope"), ado::Error);
    rs.AddNew();
    rs.SetField("Nope", 1);
    EXPECT_THROW(rs.Update(), ado::Error);

    ado::Recordset missing;
    EXPECT_THROW(missing.OpenTable(cnn, "NoSuchTable"), ado::Error);
    EXPECT_THROW(missing.OpenTable(cnn, "Items\"; DROP TABLE Items; --"), ado::Error);
    EXPECT_NO_THROW(rs.OpenTable(cnn, "Items"));
}

TEST_F(AdoRecordset, QueryCursorMovesAndRestarts) {
    cnn.Execute("INSERT INTO Items (Name) VALUES ('a'), ('b'), ('c');");
    ado::Recordset rs;
    rs.OpenQuery(cnn, "SELECT Name FROM Items WHERE Name <> ? ORDER BY ItemID;", {"b"});
    EXPECT_FALSE(rs.Bof());
    std::string seen;
    for (; !rs.Eof(); rs.MoveNext())
        seen += rs.Field("Name").AsText();
    EXPECT_EQ(seen, "ac");
    EXPECT_THROW(rs.MoveNext(), ado::Error);
    EXPECT_THROW(rs.Field("Name"), ado::Error);
    rs.MoveFirst();
    EXPECT_EQ(rs.Field("Name").AsText(), "a");

    rs.OpenQuery(cnn, "SELECT Name FROM Items WHERE Name = ?;", {"'; DROP TABLE Items; --"});
    EXPECT_TRUE(rs.Eof());
    EXPECT_TRUE(rs.Bof());
    rs.Close();
    EXPECT_THROW(rs.MoveFirst(), ado::Error);
}

TEST_F(AdoRecordset, ColumnIsReadInPieces) {
    ado::Value::Bytes data(250);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i);
    cnn.Execute("INSERT INTO Items (Data) VALUES (?);", {ado::Value(data)});
    ado::Recordset rs;
    rs.OpenQuery(cnn, "SELECT Data FROM Items;");
    EXPECT_EQ(rs.ActualSize("Data"), 250);
    ado::Value::Bytes all;
    for (int i = 0; i < 4; ++i) {
        auto piece = rs.GetChunk("Data", 100);
        all.insert(all.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(all, data);
}

TEST_F(AdoRecordset, TransactionsCommitAndRollBack) {
    cnn.BeginTrans();
    EXPECT_TRUE(cnn.InTransaction());
    cnn.Execute("INSERT INTO Items (Name) VALUES ('kept');");
    cnn.CommitTrans();
    cnn.BeginTrans();
    cnn.Execute("INSERT INTO Items (Name) VALUES ('dropped');");
    cnn.RollbackTrans();
    EXPECT_FALSE(cnn.InTransaction());
    ado::Recordset rs;
    rs.OpenQuery(cnn, "SELECT count(*) AS n FROM Items;");
    EXPECT_EQ(rs.Field("n").AsLong(), 1);
    rs.Close();
    // A connection that is not open refuses every statement.
    ado::Connection closed;
    try {
        closed.BeginTrans();
        ADD_FAILURE();
    } catch (const ado::Error& e) {
        EXPECT_EQ(e.number(), ado::kErrConnectionClosed);
    }
}

} // namespace
