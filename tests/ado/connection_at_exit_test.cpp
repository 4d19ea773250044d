// A connection that a global object holds is closed during the process's static destruction, after the
// function-local statics of the library are gone: closing its file must not reach freed memory.
#include "ado/connection.h"
#include "ado/recordset.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr const char* kExitDatabaseVariable = "VARNOLUX_TEST_DATABASE_AT_EXIT";

// Made before main, so destroyed after every function-local static that its use makes.
ado::Connection connectionClosedAtExit;

TEST(ConnectionAtExit, DISABLED_HoldAConnectionToTheEnd) {
    const char* path = std::getenv(kExitDatabaseVariable);
    ASSERT_NE(path, nullptr);
    connectionClosedAtExit.Open(path);
    connectionClosedAtExit.BeginTrans();
    connectionClosedAtExit.Execute("INSERT INTO Items (Name) VALUES ('x');");
    connectionClosedAtExit.CommitTrans();
    ado::Recordset rs;
    rs.OpenQuery(connectionClosedAtExit, "SELECT count(*) AS n FROM Items;", {});
    EXPECT_EQ(rs.Field("n").AsLong(), 1);
}

TEST(ConnectionAtExit, AGlobalConnectionClosesCleanlyAtExit) {
    test_support::TempDir tmp("ado-exit");
    const std::string path = tmp.File("held.sqlite");
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE Items (ItemID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    const std::string output = tmp.File("child.txt");
    std::vector<std::string> args = {"/proc/self/exe", "--gtest_filter=ConnectionAtExit.DISABLED_*",
                                     "--gtest_also_run_disabled_tests"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string variable = std::string(kExitDatabaseVariable) + "=" + path;
    std::vector<char*> envp = {const_cast<char*>(variable.c_str())};
    for (char** e = environ; *e; ++e)
        envp.push_back(*e);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t child = -1;
    ASSERT_EQ(posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::stringstream text;
    text << std::ifstream(output).rdbuf();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text.str();
    EXPECT_NE(text.str().find("[  PASSED  ] 1 test"), std::string::npos) << text.str();
    EXPECT_EQ(text.str().find("Sanitizer"), std::string::npos) << text.str();
}

} // namespace
