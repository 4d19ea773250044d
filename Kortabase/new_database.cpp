#include "kortabase/new_database.h"

#include "ado/file_guard.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace kortabase {

void CreateDatabaseFile(const std::string& path) {
    if (path.empty())
        throw std::runtime_error("No database file name was given.");
    ado::GuardSqliteFiles();
    // Readable by the owner and the group only; SQLite gives its journal files the same mode.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0640);
    if (fd < 0)
        throw std::runtime_error("Cannot create \"" + path + "\": " + std::strerror(errno));
    ::close(fd);

    sqlite3* db = nullptr;
    std::string error;
    // The empty file just made is opened as a file name, never as a URI.
    std::string file = path.rfind("file:", 0) == 0 ? "./" + path : path;
    int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK) {
        char* msg = nullptr;
        // A rollback journal: no file is mapped that another process could cut short.
        std::string sql = std::string("PRAGMA journal_mode=DELETE;\nBEGIN;\n") + kSchemaSql + "\nCOMMIT;";
        rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg);
        if (rc != SQLITE_OK)
            error = msg ? msg : sqlite3_errstr(rc);
        sqlite3_free(msg);
    } else {
        error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    }
    if (sqlite3_close(db) != SQLITE_OK && error.empty())
        error = "cannot close the new file";
    if (!error.empty()) {
        ::unlink(path.c_str());
        throw std::runtime_error("Cannot make the database \"" + path + "\": " + error);
    }
}

} // namespace kortabase
