// A connection to one SQLite database file, with transactions and a cache of prepared statements.
#pragma once

#include "ado/value.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// How long statements of the calling thread wait for another connection's lock before they fail as
// busy: 2 s, or less while a BusyWaitLimit of the thread stands (the shortest of those standing). The
// limit holds for the connections of every module of the process (a component's too).
class BusyWaitLimit {
public:
    explicit BusyWaitLimit(std::chrono::milliseconds limit);
    ~BusyWaitLimit();
    BusyWaitLimit(const BusyWaitLimit&) = delete;
    BusyWaitLimit& operator=(const BusyWaitLimit&) = delete;

private:
    std::chrono::milliseconds previous_;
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

    // Once opened, the connection follows its path: before a statement outside a transaction it is
    // opened again when the file was deleted or replaced, after a failure that asked for it, and,
    // before a write transaction, when it was opened read-only. A file deleted or replaced is not
    // followed silently: what the connection's file held is copied beside the path (a "-lost-" copy
    // with the file's own mode), a missing file is made again by the maker (when one is set), and the
    // statement fails once with kErrFileReplaced, whose description says all this. Whoever made the
    // file now at the path, the first write transaction on it raises its keys above those of the file
    // before and of every lost copy beside it. Each opening counts a generation.
    void SetFileMaker(std::function<void(const std::string&)> maker) { maker_ = std::move(maker); }
    uint64_t Generation() const { return generation_; }
    // A write found the connection read-only: it is opened again before the next write transaction.
    void ReopenBeforeWriting() { reopenForWriting_ = true; }
    // A statement failed on the file itself (an I/O error): it is opened again before the next one.
    void ReopenBeforeNextUse() { reopen_ = true; }
    // The open connection no longer reaches the file at its path.
    bool FileMoved() const;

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
    void RequireOpen();
    // Keeps the connection on the file at its path; see SetFileMaker.
    void FollowFile(bool forWriting);
    // Closes without a checkpoint and without removing the journal, which may be another database's by
    // now.
    void Abandon();
    // Copies what the open file holds beside the path, keeps its last keys and abandons it; the text
    // that tells what happened.
    std::string LeaveMovedFile();
    // Inside a write transaction: raises the file's keys above those of the file left behind and of
    // the lost copies beside it.
    void RaiseKeys();

    sqlite3* db_ = nullptr;
    std::shared_ptr<StatementCache> cache_;
    std::string path_;
    uint64_t device_ = 0, inode_ = 0;
    unsigned fileMode_ = 0600; // the permission bits of the file when it was opened
    bool follow_ = false;      // opened once: keep reaching the path
    bool reopenForWriting_ = false;
    bool reopen_ = false;
    uint64_t generation_ = 0;
    std::function<void(const std::string&)> maker_;
    // The keys of the auto-numbered tables that the file at the path must go on above: those of the
    // files left behind and of their lost copies. Kept until a transaction that raised them commits.
    std::vector<std::pair<std::string, int64_t>> keyFloor_;
    bool keysChecked_ = false; // the lost copies were read since the file was opened
    bool keysRaised_ = false;  // the open transaction raised the keys
    int mode_ = 0;
};

// Quotes an identifier (table or column name) for an SQL text.
std::string QuoteIdentifier(std::string_view name);

} // namespace ado
