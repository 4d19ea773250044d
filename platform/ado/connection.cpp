#include "ado/connection.h"

#include "ado/ado_error.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace ado {

// Prepared statements of one open connection, kept by SQL text. Statements still lent out when the
// connection closes are finalized by their holders.
class StatementCache {
public:
    explicit StatementCache(sqlite3* db) : db_(db) {}
    ~StatementCache() { Clear(); }

    sqlite3* db() const { return db_; }

    sqlite3_stmt* Take(const std::string& sql) {
        auto it = idle_.find(sql);
        if (it == idle_.end() || it->second.empty())
            return nullptr;
        sqlite3_stmt* s = it->second.back();
        it->second.pop_back();
        return s;
    }

    void Give(const std::string& sql, sqlite3_stmt* stmt) {
        if (!db_) {
            sqlite3_finalize(stmt);
            return;
        }
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        idle_[sql].push_back(stmt);
    }

    // Finalizes every idle statement and forgets the database.
    void Clear() {
        for (auto& [sql, list] : idle_)
            for (sqlite3_stmt* s : list)
                sqlite3_finalize(s);
        idle_.clear();
        db_ = nullptr;
    }

private:
    sqlite3* db_;
    std::unordered_map<std::string, std::vector<sqlite3_stmt*>> idle_;
};

namespace {

[[noreturn]] void ThrowFromDb(sqlite3* db, int rc, const std::string& context) {
    int ext = db ? sqlite3_extended_errcode(db) : rc;
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    throw Error(ErrorNumberFromSqlite(ext), context.empty() ? msg : context + ": " + msg);
}

} // namespace

Statement::Statement(std::shared_ptr<StatementCache> cache, std::string sql, sqlite3_stmt* stmt)
    : cache_(std::move(cache)), sql_(std::move(sql)), stmt_(stmt) {}

Statement::~Statement() {
    Release();
}

Statement::Statement(Statement&& other) noexcept
    : cache_(std::move(other.cache_)), sql_(std::move(other.sql_)), stmt_(other.stmt_) {
    other.stmt_ = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        Release();
        cache_ = std::move(other.cache_);
        sql_ = std::move(other.sql_);
        stmt_ = other.stmt_;
        other.stmt_ = nullptr;
    }
    return *this;
}

void Statement::Release() {
    if (stmt_) {
        if (cache_)
            cache_->Give(sql_, stmt_);
        else
            sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
    cache_.reset();
}

void Statement::Bind(int index, const Value& v) {
    const auto& raw = v.raw();
    int rc;
    if (auto* i = std::get_if<int64_t>(&raw))
        rc = sqlite3_bind_int64(stmt_, index, *i);
    else if (auto* d = std::get_if<double>(&raw))
        rc = sqlite3_bind_double(stmt_, index, *d);
    else if (auto* s = std::get_if<std::string>(&raw))
        rc = sqlite3_bind_text(stmt_, index, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
    else if (auto* b = std::get_if<Value::Bytes>(&raw))
        rc = sqlite3_bind_blob(stmt_, index, b->data(), static_cast<int>(b->size()), SQLITE_TRANSIENT);
    else
        rc = sqlite3_bind_null(stmt_, index);
    if (rc != SQLITE_OK)
        ThrowFromDb(sqlite3_db_handle(stmt_), rc, "Cannot bind a value");
}

void Statement::BindAll(std::initializer_list<Value> values) {
    int index = 1;
    for (const Value& v : values)
        Bind(index++, v);
}

bool Statement::Step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    sqlite3* db = sqlite3_db_handle(stmt_);
    int ext = sqlite3_extended_errcode(db);
    std::string msg = sqlite3_errmsg(db);
    sqlite3_reset(stmt_);
    throw Error(ErrorNumberFromSqlite(ext), msg);
}

void Statement::Reset() {
    if (stmt_)
        sqlite3_reset(stmt_);
}

Connection::~Connection() {
    Close();
}

void Connection::RequireOpen() {
    if (!db_)
        throw Error(kErrConnectionClosed, "The database connection is not open.");
}

namespace {

sqlite3* OpenFile(const std::string& path) {
    if (path.empty())
        throw Error(ErrorNumberFromSqlite(SQLITE_CANTOPEN), "No database file name was given.");
    // Names that SQLite would read as a URI or as an in-memory database are made plain relative paths.
    std::string file = path;
    if (file == ":memory:" || file.rfind("file:", 0) == 0)
        file = "./" + file;

    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    auto fail = [&](int code) {
        int ext = db ? sqlite3_extended_errcode(db) : code;
        std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
        sqlite3_close_v2(db);
        throw Error(ErrorNumberFromSqlite(ext), "Cannot open the database \"" + path + "\": " + msg);
    };
    if (rc != SQLITE_OK)
        fail(rc);
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 2000);
    // Relations that the file declares are enforced; reading the schema also proves it is a database.
    rc = sqlite3_exec(db, "PRAGMA foreign_keys=ON; SELECT count(*) FROM sqlite_schema;", nullptr, nullptr,
                      nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
    return db;
}

// The mappings of this process of the file at path (as /proc/self/maps names it): how far they
// reach into the file, and the inode mapped; false when there is none.
bool MappedExtent(const std::string& path, uint64_t& end, uint64_t& inode, bool& deleted) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    bool found = false;
    end = 0;
    while (std::getline(maps, line)) {
        const size_t slash = line.find('/');
        if (slash == std::string::npos)
            continue;
        const std::string name = line.substr(slash);
        const bool gone = name == path + " (deleted)";
        if (name != path && !gone)
            continue;
        unsigned long long from = 0, to = 0, offset = 0, ino = 0;
        char perms[8] = {}, dev[32] = {};
        if (std::sscanf(line.c_str(), "%llx-%llx %7s %llx %31s %llu", &from, &to, perms, &offset, dev,
                        &ino) != 6)
            continue;
        found = true;
        end = std::max<uint64_t>(end, offset + (to - from));
        inode = ino;
        deleted = deleted || gone;
    }
    return found;
}

} // namespace

void Connection::Open(const std::string& path) {
    if (db_)
        throw Error(kErrUnexpected, "The database connection is already open.");
    db_ = OpenFile(path);
    path_ = path;
    follow_ = true;
    ++generation_;
    cache_ = std::make_shared<StatementCache>(db_);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        device_ = st.st_dev;
        inode_ = st.st_ino;
    }
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::canonical(path, ec);
    sharedMemoryPath_ = ec ? std::string() : canonical.string() + "-shm";
    sharedMemoryInode_ = 0;
    sharedMemorySize_ = 0;
}

void Connection::Close() {
    follow_ = false;
    if (!db_)
        return;
    cache_->Clear();
    cache_.reset();
    // Statements still lent out keep the handle alive until they are finalized.
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

void Connection::Abandon() {
    if (!db_)
        return;
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    cache_->Clear();
    cache_.reset();
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

bool Connection::FileMoved() const {
    if (!db_)
        return false;
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0)
        return true;
    return st.st_dev != device_ || st.st_ino != inode_;
}

bool Connection::SharedMemoryDamaged() const {
    if (!db_ || sharedMemoryPath_.empty())
        return false;
    struct stat st {};
    const bool there = ::stat(sharedMemoryPath_.c_str(), &st) == 0;
    // The file as it was at the last check that found the mappings backed: nothing to read again.
    if (there && st.st_ino == sharedMemoryInode_ && static_cast<uint64_t>(st.st_size) == sharedMemorySize_)
        return false;
    uint64_t end = 0, inode = 0;
    bool deleted = false;
    if (!MappedExtent(sharedMemoryPath_, end, inode, deleted))
        return false;
    if (deleted || !there || st.st_ino != inode || static_cast<uint64_t>(st.st_size) < end)
        return true;
    sharedMemoryInode_ = st.st_ino;
    sharedMemorySize_ = static_cast<uint64_t>(st.st_size);
    return false;
}

void Connection::FollowFile(bool forWriting) {
    if (!follow_ || InTransaction())
        return;
    if (db_) {
        const bool damaged = SharedMemoryDamaged();
        const bool moved = FileMoved();
        const bool readOnly = forWriting && (reopenForWriting_ || sqlite3_db_readonly(db_, "main") == 1);
        if (!damaged && !moved && !readOnly)
            return;
        if (moved && !damaged) {
            // The write-ahead log at the path would be read into the file now there: it is emptied
            // into the old file first.
            sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        }
        Abandon();
    }
    reopenForWriting_ = false;
    const std::string path = path_;
    if (maker_ && ::access(path.c_str(), F_OK) != 0 && errno == ENOENT) {
        try {
            maker_(path);
        } catch (const std::exception& e) {
            throw Error(ErrorNumberFromSqlite(SQLITE_CANTOPEN),
                        "The database \"" + path + "\" was deleted and cannot be made again: " + e.what());
        }
    }
    Open(path);
}

Statement Connection::Prepare(std::string_view sql) {
    // A reopening that failed is tried again with the next statement.
    FollowFile(false);
    RequireOpen();
    std::string text(sql);
    if (sqlite3_stmt* s = cache_->Take(text))
        return Statement(cache_, std::move(text), s);
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v3(db_, text.data(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT,
                                &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        ThrowLastError();
    }
    if (!stmt)
        throw Error(kErrUnexpected, "The SQL text holds no statement.");
    return Statement(cache_, std::move(text), stmt);
}

int64_t Connection::Execute(std::string_view sql, std::initializer_list<Value> params) {
    Statement st = Prepare(sql);
    st.BindAll(params);
    while (st.Step()) {
    }
    return sqlite3_changes64(db_);
}

void Connection::BeginTrans() {
    FollowFile(true);
    Execute("BEGIN IMMEDIATE");
}
void Connection::CommitTrans() {
    Execute("COMMIT");
    if (FileMoved())
        throw Error(kErrFileMoved,
                    "The database file \"" + path_ +
                        "\" was deleted or replaced while it was written; what was written went "
                        "into the old file.");
}
void Connection::RollbackTrans() {
    Execute("ROLLBACK");
}

bool Connection::InTransaction() const {
    return db_ && sqlite3_get_autocommit(db_) == 0;
}

void Connection::ThrowLastError(const std::string& context) const {
    ThrowFromDb(db_, SQLITE_ERROR, context);
}

std::string QuoteIdentifier(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

} // namespace ado
