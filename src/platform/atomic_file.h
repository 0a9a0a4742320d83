#pragma once
// Files that must never be seen half-written: each is written to a temporary file of its own
// in the same folder, flushed to the disk, and only then given its final name, which never
// replaces anything already there.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace ostrabel {

// The step at which a write stopped.
enum class AtomicWriteStep {
  None,         // written: the file is complete on disk under its final name
  OpenFolder,   // the folder could not be opened
  Create,       // the temporary file could not be created
  Write,        // its bytes could not be written
  Flush,        // they could not be flushed to the disk
  Rename,       // the temporary file could not take its final name
  FlushFolder,  // the new name could not be flushed to the disk (the file is in place)
};

struct AtomicWrite {
  std::filesystem::path path;  // the final path (also set when only FlushFolder failed)
  std::uint64_t stamp = 0;     // the stamp of the name that was used
  AtomicWriteStep failed = AtomicWriteStep::None;
  std::string error;        // the system's text of the failure; empty when written
  bool name_taken = false;  // the failure was a name already in use (`write_new_file` only)

  bool ok() const { return failed == AtomicWriteStep::None; }
};

// The temporary name of a file while it is written: "." + name + ".tmp".
std::string temporary_name_of(std::string_view name);

// Removes from `dir` what writes that were interrupted (a kill, a crash, a power loss) left
// behind: the regular files named `temporary_name_of(name)` for a `name` that `is_own` accepts.
// Links, folders and every other name stay. Best effort: a folder or an entry that cannot be
// read or removed is left as it is, and a write of the same kind running meanwhile in another
// process loses its temporary file and fails without a trace.
void remove_leftover_temporaries(const std::filesystem::path& dir,
                                 const std::function<bool(std::string_view name)>& is_own);

// Writes `bytes` as the new file `dir`/`name` (the folder must exist):
//  1. creates "."+name+".tmp" exclusively, never through a symbolic link, with mode 0600;
//  2. writes every byte and flushes the file to the disk;
//  3. gives it the final name with a rename that never replaces an existing entry;
//  4. flushes the folder, so that the new name survives a power loss.
// A failure before step 3 ends removes the temporary file (nothing is left behind). A taken
// temporary or final name fails with `name_taken`.
AtomicWrite write_new_file(const std::filesystem::path& dir, const std::string& name, std::string_view bytes);

// As `write_new_file`, under the name `name_for(stamp)`; a taken name moves on to the next
// stamp (stamp + 1), so that two writes never share a file.
AtomicWrite write_new_stamped_file(const std::filesystem::path& dir, std::uint64_t stamp,
                                   const std::function<std::string(std::uint64_t)>& name_for, std::string_view bytes);

// Writes the bytes of a new file into its open descriptor, once; answers 0 or the error number of
// a failed write. It may also throw, which removes the temporary file and passes the exception on.
using FileFill = std::function<int(int fd)>;

// As `write_new_stamped_file`, but the bytes are written by `fill` into the temporary file of the
// first stamp whose temporary name is free, so that they need not be held whole; should the
// final name have been taken meanwhile, the finished file takes the next free stamp's name.
AtomicWrite fill_new_stamped_file(const std::filesystem::path& dir, std::uint64_t stamp,
                                  const std::function<std::string(std::uint64_t)>& name_for, const FileFill& fill);

// As `write_new_file`, but the new file gets the permission bits `mode` and its final name
// replaces the file of that name in one step: a reader sees the old file or the new one, never
// a mixture. A temporary file left by an earlier interrupted replace is removed first.
AtomicWrite replace_file(const std::filesystem::path& dir, const std::string& name, std::string_view bytes,
                         unsigned mode);

}  // namespace ostrabel
