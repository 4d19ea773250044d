// A database file replaced under the program (a backup restored by hand, a new file of another tool) or
// deleted: keys never name two rows across the file and the copies kept of the files before it; the
// copies are as private as the database; a thread's short wait for locks holds.
#include "ado/ado_error.h"
#include "ado/connection.h"
#include "ado/file_guard.h"
#include "ado/recordset.h"
#include "support/FileMode.h"
#include "support/LockProbe.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;

// A database with an auto-numbered table of rows.
void MakeItemsDatabase(const std::string& path, int rows) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, "unix"),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE Items (ItemID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    for (int i = 0; i < rows; ++i)
        ASSERT_EQ(sqlite3_exec(db, "INSERT INTO Items (Name) VALUES ('x');", nullptr, nullptr, nullptr),
                  SQLITE_OK);
    sqlite3_close(db);
}

void AddItems(ado::Connection& cnn, int rows) {
    cnn.BeginTrans();
    for (int i = 0; i < rows; ++i)
        cnn.Execute("INSERT INTO Items (Name) VALUES ('x');");
    cnn.CommitTrans();
}

std::set<int64_t> Keys(ado::Connection& cnn) {
    std::set<int64_t> keys;
    ado::Recordset rs;
    for (rs.OpenQuery(cnn, "SELECT ItemID FROM Items;", {}); !rs.Eof(); rs.MoveNext())
        keys.insert(rs.Field("ItemID").AsLong());
    return keys;
}

std::vector<fs::path> LostCopiesIn(const fs::path& folder) {
    std::vector<fs::path> out;
    for (const auto& f : fs::directory_iterator(folder))
        if (f.path().filename().string().rfind("items-lost-", 0) == 0)
            out.push_back(f.path());
    return out;
}

class ReplacedFileKeys : public ::testing::Test {
protected:
    void SetUp() override { ado::GuardSqliteFiles(); }
    test_support::TempDir tmp{"ado-keys"};
    std::string path = tmp.File("items.sqlite");
};

TEST_F(ReplacedFileKeys, KeysGoOnAboveTheFileBeforeAndEveryLostCopy) {
    enum class NewFile { RestoredBackup, MadeByAnotherTool };
    struct Case {
        const char* name;
        NewFile newFile;
        int olderLostCopyKeys; // a copy left by an earlier replacement, with keys up to this; 0: none
        bool restartBeforeWriting;
        int64_t largestLostKey; // the program's file got keys above the older copy's too
    };
    const Case cases[] = {
        {"a backup restored by hand", NewFile::RestoredBackup, 0, false, 4},
        {"a new file of another tool", NewFile::MadeByAnotherTool, 0, false, 4},
        {"a new file, and an older lost copy with larger keys", NewFile::MadeByAnotherTool, 9, false, 11},
        {"a backup restored, the program started again before it wrote", NewFile::RestoredBackup, 0, true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& f : fs::directory_iterator(tmp.Path()))
            fs::remove(f.path());
        ASSERT_NO_FATAL_FAILURE(MakeItemsDatabase(path, 2));
        const std::string backup = tmp.File("backup.sqlite");
        fs::copy_file(path, backup);
        if (c.olderLostCopyKeys > 0) {
            const std::string older = tmp.File("items-lost-20200101-000000.sqlite");
            ASSERT_NO_FATAL_FAILURE(MakeItemsDatabase(older, c.olderLostCopyKeys));
        }

        ado::Connection cnn;
        cnn.Open(path);
        AddItems(cnn, 2); // keys 3 and 4 in the file the program uses (10 and 11 above an older copy)
        if (c.newFile == NewFile::RestoredBackup) {
            fs::rename(backup, path); // keys 1 and 2
        } else {
            const std::string fresh = tmp.File("fresh.sqlite");
            ASSERT_NO_FATAL_FAILURE(MakeItemsDatabase(fresh, 0));
            fs::rename(fresh, path);
        }
        try {
            Keys(cnn);
            ADD_FAILURE() << "the replacement went unsaid";
        } catch (const ado::Error& e) {
            EXPECT_EQ(e.number(), ado::kErrFileReplaced);
            EXPECT_NE(e.description().find("The program now uses the file at its path"), std::string::npos)
                << e.description();
        }
        ado::Connection restarted;
        ado::Connection& writer = c.restartBeforeWriting ? restarted : cnn;
        if (c.restartBeforeWriting) {
            cnn.Close();
            restarted.Open(path);
        }
        const std::set<int64_t> before = Keys(writer);
        AddItems(writer, 2);

        std::set<int64_t> lost;
        for (const fs::path& copy : LostCopiesIn(tmp.Path())) {
            ado::Connection reader;
            reader.Open(copy.string());
            for (int64_t key : Keys(reader))
                lost.insert(key);
        }
        ASSERT_FALSE(lost.empty());
        EXPECT_EQ(*lost.rbegin(), c.largestLostKey);
        const int64_t largestLost = *lost.rbegin();
        std::set<int64_t> added;
        for (int64_t key : Keys(writer))
            if (!before.count(key))
                added.insert(key);
        EXPECT_EQ(added, (std::set<int64_t>{largestLost + 1, largestLost + 2}));
        for (int64_t key : added)
            EXPECT_EQ(lost.count(key), 0u) << "key " << key << " names rows in two files";
    }
}

// A lost copy holds what the file held, so it is open to the same users as the file was: it takes the
// file's own mode, whatever the umask would make of a new file.
TEST_F(ReplacedFileKeys, LostCopyHasTheDatabasesMode) {
    const struct {
        const char* name;
        mode_t umask;
        int mode;
    } cases[] = {{"0600 under umask 022", 022, 0600},
                 {"0640 under umask 002", 002, 0640},
                 {"0660 under umask 077", 077, 0660}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& f : fs::directory_iterator(tmp.Path()))
            fs::remove(f.path());
        const test_support::UmaskScope umask(c.umask);
        ASSERT_NO_FATAL_FAILURE(MakeItemsDatabase(path, 1));
        ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(c.mode)), 0);
        ado::Connection cnn;
        cnn.Open(path);
        fs::remove(path);
        EXPECT_THROW(Keys(cnn), ado::Error);
        const std::vector<fs::path> copies = LostCopiesIn(tmp.Path());
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(test_support::FileMode(copies[0].string()), c.mode);
    }
}

// While another program holds a read transaction, a thread that set a short wait gets its store refused
// as busy at once, instead of waiting the connection's usual two seconds; the store succeeds once the
// reader lets go.
TEST_F(ReplacedFileKeys, AThreadsShortBusyWaitHolds) {
    ASSERT_NO_FATAL_FAILURE(MakeItemsDatabase(path, 1));
    FILE* reader = ::popen(("sqlite3 '" + path + "' >/dev/null 2>&1").c_str(), "w");
    ASSERT_NE(reader, nullptr);
    std::fputs("BEGIN; SELECT count(*) FROM Items;\n", reader);
    std::fflush(reader);
    bool held = false;
    for (int i = 0; i < 100 && !held; ++i) {
        held = test_support::LockedForOthers(path, 0x40000002, 510, F_WRLCK).value_or(false);
        if (!held)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(held) << "the reader took no lock";

    ado::Connection cnn;
    cnn.Open(path);
    {
        const ado::BusyWaitLimit shortWait(std::chrono::milliseconds(50));
        const ado::BusyWaitLimit longer(std::chrono::milliseconds(5000)); // cannot lengthen it
        const auto start = std::chrono::steady_clock::now();
        try {
            AddItems(cnn, 1);
            ADD_FAILURE() << "stored under the reader's lock";
        } catch (const ado::Error& e) {
            EXPECT_EQ(ado::SqlitePrimaryCode(e.number()), SQLITE_BUSY) << e.description();
            cnn.RollbackTrans();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    }
    ::pclose(reader);
    AddItems(cnn, 1);
    EXPECT_EQ(Keys(cnn).size(), 2u);
}

} // namespace
