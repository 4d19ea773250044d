// A connection to one SQLite database file, with transactions and a cache of prepared statements.
#pragma once

#include "ado/value.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace ado {

class StatementCache;

// A prepared statement borrowed from the connection's cache; reset and handed back when released.
class Statement {
public:
    Statement() = default;
    Statement(std::shared_ptr<StatementCache> cache, std::string sql, sqlite3_stmt* stmt);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* get() const { return stmt_; }
    explicit operator bool() const { return stmt_ != nullptr; }
    void Bind(int index, const Value& v);
    void BindAll(std::initializer_list<Value> values);
    // Steps once; true for a row, false when done. A failure raises the database's error.
    bool Step();
    void Reset();
    void Release();

private:
    std::shared_ptr<StatementCache> cache_;
    std::string sql_;
    sqlite3_stmt* stmt_ = nullptr;
};

class Connection {
public:
    // Other connections and processes may read and write the file.
    static constexpr int kModeShareDenyNone = 16;

    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void SetMode(int mode) { mode_ = mode; }
    int Mode() const { return mode_; }

    // Opens an existing database file for reading and writing; never creates one. The path is taken as
    // a file name as it stands (no URI or connection-string parsing).
    void Open(const std::string& path);
    void Close();
    bool IsOpen() const { return db_ != nullptr; }
    const std::string& Path() const { return path_; }

    void BeginTrans();
    void CommitTrans();
    void RollbackTrans();
    bool InTransaction() const;

    // Runs a statement that returns no rows, with bound values; returns the number of rows changed.
    int64_t Execute(std::string_view sql, std::initializer_list<Value> params = {});

    // Borrows a prepared statement for the SQL text; raises the database's error when it does not compile.
    Statement Prepare(std::string_view sql);

    [[noreturn]] void ThrowLastError(const std::string& context = {}) const;
    sqlite3* Handle() const { return db_; }

private:
    void RequireOpen() const;

    sqlite3* db_ = nullptr;
    std::shared_ptr<StatementCache> cache_;
    std::string path_;
    int mode_ = 0;
};

// Quotes an identifier (table or column name) for an SQL text.
std::string QuoteIdentifier(std::string_view name);

} // namespace ado
