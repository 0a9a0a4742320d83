#pragma once
// Whether a database file is damaged: a file that is no SQLite database (a bad header, a file cut
// short in its first page), or one whose pages fail SQLite's quick check (a damaged page, a file
// cut short later on). The page's SQL service checks the business database when it loads it, and
// a restore checks it before it writes, so that neither works on a damaged file as if it were sound.
#include <sqlite3.h>

#include <optional>
#include <string>
#include <string_view>

namespace ostrabel {

// The start of the sentence that says the business database is damaged; the cause follows. The
// page recognises a damaged file by it and offers a restore.
inline constexpr std::string_view kDamagedDatabase = "The local business database is damaged: ";

// True for a result code of SQLite that says the file is damaged: not a database, or corrupt.
bool means_damage(int result_code);

// The cause when the open connection's file is damaged (the library's text, or the first finding
// of the quick check); nothing when it is sound. A failure that says nothing about the file
// itself (it is busy, it cannot be read) throws DbError with the library's text.
std::optional<std::string> database_damage(sqlite3* db);

}  // namespace ostrabel
