#include "ado/connection.h"

#include "ado/ado_error.h"

#include <sqlite3.h>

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

void Connection::RequireOpen() const {
    if (!db_)
        throw Error(kErrConnectionClosed, "The database connection is not open.");
}

void Connection::Open(const std::string& path) {
    if (db_)
        throw Error(kErrUnexpected, "The database connection is already open.");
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
    db_ = db;
    path_ = path;
    cache_ = std::make_shared<StatementCache>(db_);
}

void Connection::Close() {
    if (!db_)
        return;
    cache_->Clear();
    cache_.reset();
    // Statements still lent out keep the handle alive until they are finalized.
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

Statement Connection::Prepare(std::string_view sql) {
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
    Execute("BEGIN IMMEDIATE");
}
void Connection::CommitTrans() {
    Execute("COMMIT");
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
