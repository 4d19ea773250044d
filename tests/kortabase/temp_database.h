// Test fixture: a fresh vehicle database file in its own temporary folder, and a plain SQLite
// connection to it for setting up faults and checking what was written.
#pragma once

#include "support/TempDir.h"

#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace kortabase_test {

class TempFolder : public test_support::TempDir {
public:
    TempFolder() : TempDir("kortabase"), path_(Path().string()) {}
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A direct connection for the test's own statements; fails the test on any SQL error.
class RawDb {
public:
    explicit RawDb(const std::string& path);
    ~RawDb();
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;
    void Exec(const std::string& sql);
    // The first column of the first row as an integer (NULL gives -999999).
    int64_t Int(const std::string& sql);
    std::string Text(const std::string& sql);

private:
    sqlite3* db_ = nullptr;
};

// Makes a new vehicle database in the folder and returns its path.
std::string NewDatabase(const TempFolder& folder, const std::string& name = "vehicles.sqlite");

} // namespace kortabase_test
