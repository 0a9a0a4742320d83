#pragma once
// Ending all SQLite work of the process at once, when the application shuts down. Every
// connection opened after watch_sqlite_connections() (those of the host commands and of the
// page's SQL service alike) checks, every few steps of a running statement, whether work has
// stopped; from stop_sqlite_work() on, each running and later statement ends with the error
// "interrupted", and SQLite rolls back the transaction it was part of. A command cut off that
// way answers with its failure (dropped, the window being gone) and the file holds the data as
// it was before the command.
namespace ostrabel {

// Installs the check on every connection opened from now on. Idempotent; call it before the
// first connection opens.
void watch_sqlite_connections();

// From now on every statement of the watched connections ends with "interrupted".
void stop_sqlite_work();

// Lets statements run again (for tests that stopped work).
void resume_sqlite_work();

bool sqlite_work_stopped();

}  // namespace ostrabel
