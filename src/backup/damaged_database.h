#pragma once
// A business database found damaged is never written over. A restore builds the restored data in
// a new file beside it; then the damaged file, with its write-ahead log and rollback journal, is
// set aside in the same folder under "lindenvale-damaged-<time>.db" (its companions keep their
// "-wal" and "-journal" endings, so the set-aside copy still opens with them), and the new file
// takes the database's name.
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/result.h"

namespace ostrabel {

// "lindenvale-damaged-<time>.db", <time> the moment as ISO-8601 UTC with milliseconds, every ":"
// and "." replaced by "-" (2025-03-04T09-15-02-123Z).
std::string damaged_copy_name(std::uint64_t unix_ms);

// Sets `database` (with its "-wal" and "-journal" files; its "-shm" index is removed) aside under
// the damaged-copy name for `unix_ms`, a later millisecond when that name is taken, and gives
// `replacement` (a file of the same folder) the database's name; the folder is then flushed.
// Answers the damaged copy's path. A failure puts back what was moved, and leaves `replacement`.
Result<std::filesystem::path> set_damaged_database_aside(const std::filesystem::path& database,
                                                         const std::filesystem::path& replacement,
                                                         std::uint64_t unix_ms);

}  // namespace ostrabel
