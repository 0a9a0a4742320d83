#pragma once
// The pages of databases held in memory (":memory:", such as the one a restore builds its data
// in) are kept in large blocks of memory asked of the system a few megabytes at a time, instead
// of one allocation per page: every page of such a database stays until it is freed, and each
// new page of memory the system hands out costs a trap of its own, which on a virtual machine
// may cost more than the row written into it. A block is laid out in huge pages where the
// system offers them, and filled in at once where it does not. Once a database outgrows its
// first block, a thread of its own lays the next few blocks out ahead of it, so that the system
// fills them in on another processor while the database writes into the ones it has. The pages
// of databases kept in files are left to SQLite's own cache.

namespace ostrabel {

// Puts the cache in place for every connection opened from now on. Needs to run before SQLite
// is first used; afterwards (or when SQLite refuses) it changes nothing, and pages are kept as
// before. Idempotent.
void use_memory_page_cache();

// Whether the cache is in place.
bool memory_page_cache_in_use();

}  // namespace ostrabel
