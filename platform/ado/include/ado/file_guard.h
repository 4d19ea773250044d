// Keeps SQLite's hold on its files whatever other code of the process or other processes do to them.
#pragma once

namespace ado {

// Installs, once per process and before any SQLite connection opens, the guards that every connection
// of the process then uses (the Qt SQL driver's too, which shares the system SQLite library):
// - SQLite's file locks are open-file-description locks on one descriptor per file that only the
//   guard closes, so a close() of the file elsewhere in the process (a file dialog probing it, a
//   MIME-type sniff) no longer drops them; other processes still see them as ordinary locks.
// - The default file system offers neither shared memory nor memory-mapped I/O, so no connection
//   maps a file that another process may cut short (a write-ahead-log index, a truncated database):
//   databases are kept in rollback-journal mode (see Connection::Open).
// Safe to call from several places; only the first call installs.
void GuardSqliteFiles();

// True once GuardSqliteFiles has run in this process (by any module).
bool SqliteFilesGuarded();

} // namespace ado
