#include "ado/connection.h"

#include "ado/ado_error.h"
#include "ado/file_guard.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <thread>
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

constexpr std::chrono::milliseconds kBusyWait{2000};
constexpr const char* kBusyWaitRegistryName = "varnolux-busy-wait";

// The lock waits of the process's threads that stand below the default, and when each thread's present
// wait began. Kept in ordinary memory rather than in thread-local storage, which a component loaded
// later would hold in blocks of its own.
struct BusyWaits {
    std::mutex mutex;
    std::unordered_map<std::thread::id, std::chrono::milliseconds> limits;
    std::unordered_map<std::thread::id, std::chrono::steady_clock::time_point> since;
};

// The program and the components it loads each hold a copy of this code; they share one table, that of
// the module that looked first, through SQLite's list of file systems: a copy of the default one,
// registered under a name of its own, carries the table. (Components are never unloaded.)
struct BusyWaitRegistry {
    sqlite3_vfs vfs;
    BusyWaits* waits;
};

BusyWaits& SharedBusyWaits() {
    static BusyWaits* const shared = [] {
        auto* own = new BusyWaits; // never destroyed: connections may close during static destruction
        if (sqlite3_initialize() != SQLITE_OK)
            return own;
        if (sqlite3_vfs* found = sqlite3_vfs_find(kBusyWaitRegistryName)) {
            delete own;
            return reinterpret_cast<BusyWaitRegistry*>(found)->waits;
        }
        sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
        if (!real)
            return own;
        auto* registry = new BusyWaitRegistry{*real, own};
        registry->vfs.zName = kBusyWaitRegistryName;
        registry->vfs.pNext = nullptr;
        sqlite3_vfs_register(&registry->vfs, 0);
        return own;
    }();
    return *shared;
}

std::chrono::milliseconds BusyWaitOfThread() {
    BusyWaits& waits = SharedBusyWaits();
    const std::lock_guard lock(waits.mutex);
    const auto found = waits.limits.find(std::this_thread::get_id());
    return found == waits.limits.end() ? kBusyWait : found->second;
}

void SetBusyWaitOfThread(std::chrono::milliseconds limit) {
    BusyWaits& waits = SharedBusyWaits();
    const std::lock_guard lock(waits.mutex);
    if (limit >= kBusyWait)
        waits.limits.erase(std::this_thread::get_id());
    else
        waits.limits[std::this_thread::get_id()] = limit;
}

// When the calling thread's present wait began; a first call of a wait (count 0) starts it.
std::chrono::steady_clock::time_point BusySince(int count, std::chrono::steady_clock::time_point now) {
    BusyWaits& waits = SharedBusyWaits();
    const std::lock_guard lock(waits.mutex);
    auto [entry, added] = waits.since.try_emplace(std::this_thread::get_id(), now);
    if (count == 0)
        entry->second = now;
    return entry->second;
}

// How long a statement waits for another connection's lock: the calling thread's limit, in steps that
// start short as SQLite's own busy timeout does.
int WaitWhileBusy(void*, int count) {
    using namespace std::chrono;
    const auto now = steady_clock::now();
    const auto left = BusyWaitOfThread() - duration_cast<milliseconds>(now - BusySince(count, now));
    if (left <= milliseconds(0))
        return 0;
    static constexpr int kSteps[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    const milliseconds step(kSteps[std::min<size_t>(static_cast<size_t>(count), std::size(kSteps) - 1)]);
    std::this_thread::sleep_for(std::min(step, left));
    return 1;
}

// Runs SQL text that returns no rows; false with the database's error code in rc.
bool Run(sqlite3* db, const char* sql, int& rc) {
    rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    return rc == SQLITE_OK;
}

sqlite3* OpenFile(const std::string& path) {
    GuardSqliteFiles();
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
    sqlite3_busy_handler(db, &WaitWhileBusy, nullptr);
    // The database is kept in rollback-journal mode, which maps no file that another process could cut
    // short. A file in write-ahead-log mode is switched over: its log is read into private memory under
    // an exclusive lock (no index file is mapped), written back and removed. While another program
    // has the file open in that mode the switch is busy and the open fails; it is tried again with the
    // next open. Reading the schema also proves the file is a database.
    if (!Run(db, "PRAGMA locking_mode=EXCLUSIVE; SELECT count(*) FROM sqlite_schema;", rc) ||
        !Run(db, "PRAGMA journal_mode=DELETE;", rc) ||
        !Run(db, "PRAGMA locking_mode=NORMAL; SELECT count(*) FROM sqlite_schema;", rc))
        fail(rc);
    // Relations that the file declares are enforced.
    if (!Run(db, "PRAGMA foreign_keys=ON;", rc))
        fail(rc);
    return db;
}

} // namespace

BusyWaitLimit::BusyWaitLimit(std::chrono::milliseconds limit) : previous_(BusyWaitOfThread()) {
    SetBusyWaitOfThread(std::min(limit, previous_));
}

BusyWaitLimit::~BusyWaitLimit() {
    SetBusyWaitOfThread(previous_);
}

void Connection::Open(const std::string& path) {
    if (db_)
        throw Error(kErrUnexpected, "The database connection is already open.");
    db_ = OpenFile(path);
    path_ = path;
    follow_ = true;
    reopen_ = false;
    keysChecked_ = false;
    ++generation_;
    cache_ = std::make_shared<StatementCache>(db_);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        device_ = st.st_dev;
        inode_ = st.st_ino;
        fileMode_ = st.st_mode & 07777;
    }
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

namespace {

// A new empty file beside path for a copy of the file, "<name>-lost-<local time><extension>", with the
// database file's own mode, so that the copy is never open to more users than the file was; empty
// when none can be made.
std::string MakeLostCopyFile(const std::string& path, mode_t mode) {
    const std::filesystem::path p(path);
    char stamp[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    for (int n = 0;; ++n) {
        std::string name = p.stem().string() + "-lost-" + stamp + (n ? "-" + std::to_string(n) : "") +
                           p.extension().string();
        const std::filesystem::path candidate = p.parent_path() / name;
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            const int error = ::fchmod(fd, mode) == 0 ? 0 : errno;
            ::close(fd);
            if (error == 0)
                return candidate.string();
            ::unlink(candidate.c_str());
            errno = error;
            return {};
        }
        if (errno != EEXIST || n > 1000)
            return {};
    }
}

bool IsLostCopyOf(const std::filesystem::path& file, const std::filesystem::path& path) {
    const std::string name = file.filename().string();
    const std::string prefix = path.stem().string() + "-lost-";
    const std::string extension = path.extension().string();
    return name.size() > prefix.size() + extension.size() && name.rfind(prefix, 0) == 0 &&
           name.compare(name.size() - extension.size(), extension.size(), extension) == 0;
}

using Keys = std::vector<std::pair<std::string, int64_t>>;

// Keeps the larger last key of every table of more in keys.
void MergeKeys(Keys& keys, const Keys& more) {
    for (const auto& entry : more) {
        auto it =
            std::find_if(keys.begin(), keys.end(), [&](const auto& k) { return k.first == entry.first; });
        if (it == keys.end())
            keys.push_back(entry);
        else
            it->second = std::max(it->second, entry.second);
    }
}

// The last keys of the auto-numbered tables of a database.
Keys LastKeys(sqlite3* db) {
    Keys keys;
    if (sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT name, seq FROM sqlite_sequence;", -1, &s, nullptr) == SQLITE_OK) {
        while (sqlite3_step(s) == SQLITE_ROW)
            if (const unsigned char* name = sqlite3_column_text(s, 0))
                keys.emplace_back(reinterpret_cast<const char*>(name), sqlite3_column_int64(s, 1));
        sqlite3_finalize(s);
    }
    return keys;
}

// The last keys of every copy kept beside path of a file that was deleted or replaced.
Keys LastKeysOfLostCopies(const std::string& path) {
    Keys keys;
    const std::filesystem::path p(path);
    std::error_code ec;
    const std::filesystem::path folder = p.parent_path().empty() ? "." : p.parent_path();
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!IsLostCopyOf(it->path(), p))
            continue;
        sqlite3* copy = nullptr;
        if (sqlite3_open_v2(it->path().c_str(), &copy, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_busy_handler(copy, &WaitWhileBusy, nullptr);
            MergeKeys(keys, LastKeys(copy));
        }
        sqlite3_close_v2(copy);
    }
    return keys;
}

// Copies the whole database of db into a new file at target; the error text, empty on success.
std::string CopyDatabase(sqlite3* db, const std::string& target) {
    sqlite3* copy = nullptr;
    int rc = sqlite3_open_v2(target.c_str(), &copy, SQLITE_OPEN_READWRITE, nullptr);
    std::string error;
    if (rc == SQLITE_OK) {
        sqlite3_backup* backup = sqlite3_backup_init(copy, "main", db, "main");
        if (!backup) {
            error = sqlite3_errmsg(copy);
        } else {
            rc = sqlite3_backup_step(backup, -1);
            if (rc != SQLITE_DONE)
                error = sqlite3_errstr(rc);
            sqlite3_backup_finish(backup);
        }
    } else {
        error = copy ? sqlite3_errmsg(copy) : sqlite3_errstr(rc);
    }
    sqlite3_close_v2(copy);
    if (!error.empty())
        ::unlink(target.c_str());
    return error;
}

} // namespace

std::string Connection::LeaveMovedFile() {
    // The file this connection has open, deleted or moved away: what it holds is kept in a copy beside
    // the path, and the last keys it gave are kept for a file made again at the path.
    MergeKeys(keyFloor_, LastKeys(db_));
    const std::string copy = MakeLostCopyFile(path_, fileMode_);
    const std::string error = copy.empty()
                                  ? std::string("no file can be made beside it: ") + std::strerror(errno)
                                  : CopyDatabase(db_, copy);
    Abandon();
    std::string text = "The database file \"" + path_ + "\" was deleted or replaced while the program ran.";
    if (error.empty())
        text += " What it held when the program last used it is kept in \"" + copy + "\".";
    else
        text += " Its contents could not be kept (" + error + ").";
    return text;
}

void Connection::FollowFile(bool forWriting) {
    if (!follow_ || InTransaction())
        return;
    std::string moved;
    if (db_) {
        const bool gone = FileMoved();
        const bool readOnly = forWriting && (reopenForWriting_ || sqlite3_db_readonly(db_, "main") == 1);
        if (!gone && !readOnly && !reopen_)
            return;
        if (gone)
            moved = LeaveMovedFile();
        else
            Abandon();
    }
    reopenForWriting_ = false;
    const std::string path = path_;
    bool made = false;
    if (maker_ && ::access(path.c_str(), F_OK) != 0 && errno == ENOENT) {
        try {
            maker_(path);
            made = true;
        } catch (const std::exception& e) {
            throw Error(ErrorNumberFromSqlite(SQLITE_CANTOPEN),
                        (moved.empty() ? "" : moved + " ") + "The database \"" + path +
                            "\" is missing and cannot be made again: " + e.what());
        }
    }
    Open(path);
    if (!moved.empty()) {
        if (made)
            moved += " A new database was made at its path; its keys go on from those of the file before.";
        else
            moved += " The program now uses the file at its path. Its new keys go on from those of the "
                     "file before.";
        throw Error(kErrFileReplaced, moved);
    }
}

void Connection::RaiseKeys() {
    // Whoever put the file at the path (the program, a tool that makes databases, a backup restored by
    // hand), its keys go on above those of the file before and of every copy kept of a lost file, so
    // that no key names two different rows among them.
    if (!keysChecked_) {
        MergeKeys(keyFloor_, LastKeysOfLostCopies(path_));
        keysChecked_ = true;
    }
    if (keyFloor_.empty())
        return;
    if (Statement s = Prepare("SELECT 1 FROM sqlite_schema WHERE name = 'sqlite_sequence';"); !s.Step()) {
        keyFloor_.clear(); // no auto-numbered table
        return;
    }
    for (const auto& [name, seq] : keyFloor_) {
        if (Execute("UPDATE sqlite_sequence SET seq = ?2 WHERE name = ?1 AND seq < ?2;",
                    {Value(name), Value(seq)}) > 0)
            continue;
        Execute("INSERT INTO sqlite_sequence(name, seq) SELECT ?1, ?2 WHERE NOT EXISTS (SELECT 1 FROM "
                "sqlite_sequence WHERE name = ?1) AND EXISTS (SELECT 1 FROM sqlite_schema WHERE type = "
                "'table' AND name = ?1);",
                {Value(name), Value(seq)});
    }
    keysRaised_ = true;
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
    try {
        RaiseKeys();
    } catch (...) {
        RollbackTrans();
        throw;
    }
}
void Connection::CommitTrans() {
    Execute("COMMIT");
    if (keysRaised_) {
        keyFloor_.clear();
        keysRaised_ = false;
    }
    if (FileMoved())
        throw Error(kErrFileMoved,
                    "The database file \"" + path_ +
                        "\" was deleted or replaced while it was written; what was written went "
                        "into the old file.");
}
void Connection::RollbackTrans() {
    keysRaised_ = false;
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
