#pragma once
// A connection that writes many pages at once into a write-ahead log (a restore, which puts
// every page of the database into it) hands SQLite's log two writes per page: the frame's header
// and the page. Opened through the VFS named here, its log's writes that follow one another are
// gathered in memory and written out in pieces of about 120 KiB: before the log is synced,
// read, truncated or measured, before any write elsewhere in it, and when it is closed. Every
// other file of the connection (the database, its index of the log, journals) is the base VFS's
// own, untouched. Every 2 MiB written one after another, the disk is asked to begin writing them
// (sync_file_range), so that the sync of a large commit waits only for the last of them; the
// sync itself is SQLite's, as ever.
//
// SQLite makes frames visible to other connections only when it commits, and a commit of a
// connection in write-ahead-log mode with `synchronous = FULL` (SQLite's default, and the host's)
// syncs the log first: every gathered write is then in the file before any other connection may
// read it. A connection opened through this VFS must keep `synchronous` at FULL (or EXTRA).
namespace ostrabel {

// The name of the VFS that gathers log writes over `base` (null: SQLite's default VFS),
// registered at the first call for that base; null when it cannot be registered (the base is
// unknown, or SQLite refused it).
const char* gathered_log_writes_vfs(const char* base);

}  // namespace ostrabel
