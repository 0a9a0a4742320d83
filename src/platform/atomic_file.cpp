/*
 * Writes files so that no reader sees them half-done: the bytes go to a dot-prefixed ".tmp"
 * temporary in the target folder, are flushed, and only then does the temporary take its final
 * name and the folder get flushed. write_in_folder makes one attempt under one name.
 * write_new_file, replace_file and write_new_stamped_file open the folder and call it, and
 * write_new_stamped_file moves to the next stamp while names are taken. fill_new_stamped_file runs
 * the same steps itself, so that a caller's fill function can stream the bytes. Failures come back
 * as an AtomicWrite naming the step and the system's error text, with one exception: anything
 * thrown by fill is passed on.
 */
#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "core/error_text.h"

namespace ostrabel {

namespace {

// How many names a stamped write tries before it gives up: far more than a folder written by
// one program at a time ever needs.
constexpr int kMaxStampedNames = 1000;

// Owns one descriptor, where a negative number means none; copying is deleted so that a descriptor
// is never closed twice.
class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() { close(); }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int get() const { return fd_; }
  // Closes now; 0 or the error number.
  int close() {
    // After an explicit close the destructor finds -1 and does nothing, so an error from close is
    // reported only once.
    if (fd_ < 0) return 0;
    const int result = ::close(fd_) == 0 ? 0 : errno;
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

// Writes in pieces of at most 1 GiB until every byte is out. A write interrupted by a signal is
// retried, and a write of zero bytes is answered with EIO instead of looping forever. Returns 0 or
// the error number.
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    constexpr std::size_t kChunk = std::size_t{1} << 30;
    const ssize_t n = ::write(fd, bytes.data(), std::min(bytes.size(), kChunk));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// These error numbers mean the kernel or file system does not offer the kind of rename or link
// asked for, so rename_without_replacing falls back to its next method instead of failing.
bool cannot_do_it_here(int error) {
  return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP || error == EPERM;
}

// Gives `from` the name `to` in the same folder unless `to` is taken; 0 or the error number
// (EEXIST for a taken name). File systems without a rename that refuses to replace get a hard
// link, which can only take a free name; those without either get a check of the name just
// before a plain rename.
int rename_without_replacing(int dir_fd, const char* from, const char* to) {
  if (::renameat2(dir_fd, from, dir_fd, to, RENAME_NOREPLACE) == 0) return 0;
  int error = errno;
  if (!cannot_do_it_here(error)) return error;
  // After the link the file carries both names; removing the temporary one is best effort.
  if (::linkat(dir_fd, from, dir_fd, to, 0) == 0) {
    ::unlinkat(dir_fd, from, 0);  // a leftover temporary name is removed by the next write
    return 0;
  }
  error = errno;
  if (!cannot_do_it_here(error)) return error;
  struct stat st {};
  if (::fstatat(dir_fd, to, &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  return ::renameat(dir_fd, from, dir_fd, to) == 0 ? 0 : errno;
}

// name_taken is set for EEXIST at any step, so a taken temporary name at Create counts as taken
// just like a taken final name at Rename.
AtomicWrite failure(AtomicWriteStep step, int error) {
  AtomicWrite result;
  result.failed = step;
  result.error = error_text(error);
  result.name_taken = error == EEXIST;
  return result;
}

// How the final name is given.
struct Naming {
  bool replace = false;  // replace a file of that name instead of refusing a taken name
  mode_t mode = 0600;
};

// One attempt under one name, in the open folder.
AtomicWrite write_in_folder(int dir_fd, const std::filesystem::path& dir, const std::string& name,
                            std::string_view bytes, Naming naming = {}) {
  const std::string temporary = temporary_name_of(name);
  // O_EXCL makes a leftover or concurrent temporary of the same name fail with EEXIST instead of
  // being overwritten, and O_NOFOLLOW refuses to create the file through a symbolic link.
  FileHandle file(::openat(dir_fd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (file.get() < 0) return failure(AtomicWriteStep::Create, errno);

  // Every failure after creation closes and removes the temporary, so nothing is left under either
  // name.
  auto give_up = [&](AtomicWriteStep step, int error) {
    file.close();
    ::unlinkat(dir_fd, temporary.c_str(), 0);
    return failure(step, error);
  };
  if (int error = write_all(file.get(), bytes)) return give_up(AtomicWriteStep::Write, error);
  // The file is created as 0600, so fchmod runs only for another mode, which only replace_file
  // passes.
  if (naming.mode != 0600 && ::fchmod(file.get(), naming.mode) != 0) return give_up(AtomicWriteStep::Write, errno);
  if (::fsync(file.get()) != 0) return give_up(AtomicWriteStep::Flush, errno);
  if (int error = file.close()) return give_up(AtomicWriteStep::Flush, error);
  // renameat replaces an existing file in one step; without replace, a taken final name makes the
  // write fail with EEXIST.
  if (naming.replace) {
    if (::renameat(dir_fd, temporary.c_str(), dir_fd, name.c_str()) != 0)
      return give_up(AtomicWriteStep::Rename, errno);
  } else if (int error = rename_without_replacing(dir_fd, temporary.c_str(), name.c_str())) {
    return give_up(AtomicWriteStep::Rename, error);
  }

  AtomicWrite result;
  result.path = dir / name;
  // The file already has its final name here, so a failed folder flush keeps path set and only
  // records FlushFolder.
  if (::fsync(dir_fd) != 0) {
    result.failed = AtomicWriteStep::FlushFolder;
    result.error = error_text(errno);
  }
  return result;
}

}  // namespace

AtomicWrite fill_new_stamped_file(const std::filesystem::path& dir, std::uint64_t stamp,
                                  const std::function<std::string(std::uint64_t)>& name_for, const FileFill& fill) {
  FileHandle folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return failure(AtomicWriteStep::OpenFolder, errno);
  const int dir_fd = folder.get();
  std::string temporary;
  int fd = -1;
  // The temporary name is fixed first: each stamp whose temporary already exists is skipped, for
  // up to kMaxStampedNames tries, and any other create error ends the write.
  for (int attempt = 0; attempt < kMaxStampedNames && fd < 0; ++attempt) {
    temporary = temporary_name_of(name_for(stamp));
    fd = ::openat(dir_fd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return failure(AtomicWriteStep::Create, errno);
    if (fd < 0) ++stamp;
  }
  // Every try found a taken temporary; reporting EEXIST sets name_taken.
  if (fd < 0) return failure(AtomicWriteStep::Create, EEXIST);
  FileHandle file(fd);
  auto give_up = [&](AtomicWriteStep step, int error) {
    file.close();
    ::unlinkat(dir_fd, temporary.c_str(), 0);
    return failure(step, error);
  };
  int written = 0;
  // If fill throws, the temporary is removed before the exception is rethrown, and the AtomicWrite
  // from give_up is dropped.
  try {
    written = fill(fd);
  } catch (...) {
    give_up(AtomicWriteStep::Write, ECANCELED);
    throw;
  }
  // A nonzero answer from fill is an error number and becomes a Write failure.
  if (written != 0) return give_up(AtomicWriteStep::Write, written);
  if (::fsync(fd) != 0) return give_up(AtomicWriteStep::Flush, errno);
  if (int error = file.close()) return give_up(AtomicWriteStep::Flush, error);
  std::string name;
  // The final name starts at the temporary's stamp and moves up while names are taken. For
  // example, a temporary made at stamp 7, with final names 7 and 8 taken, ends at stamp 9, and
  // result.stamp reports 9.
  for (int attempt = 0;; ++attempt, ++stamp) {
    name = name_for(stamp);
    const int error = rename_without_replacing(dir_fd, temporary.c_str(), name.c_str());
    if (error == 0) break;
    if (error != EEXIST || attempt + 1 >= kMaxStampedNames) return give_up(AtomicWriteStep::Rename, error);
  }
  AtomicWrite result;
  result.path = dir / name;
  result.stamp = stamp;
  if (::fsync(dir_fd) != 0) {
    result.failed = AtomicWriteStep::FlushFolder;
    result.error = error_text(errno);
  }
  return result;
}

std::string temporary_name_of(std::string_view name) { return "." + std::string(name) + ".tmp"; }

void remove_leftover_temporaries(const std::filesystem::path& dir,
                                 const std::function<bool(std::string_view name)>& is_own) {
  DIR* folder = ::opendir(dir.c_str());
  if (!folder) return;
  struct Closer {
    DIR* folder;
    ~Closer() { ::closedir(folder); }
  } closer{folder};
  constexpr std::string_view kLead = ".", kTail = ".tmp";
  while (const dirent* entry = ::readdir(folder)) {
    const std::string_view name = entry->d_name;
    // A name must be longer than the dot plus ".tmp" and carry both, and only the part between
    // them is passed to is_own: ".a.json.tmp" asks about "a.json".
    if (name.size() <= kLead.size() + kTail.size() || !name.starts_with(kLead) || !name.ends_with(kTail)) continue;
    if (!is_own(name.substr(kLead.size(), name.size() - kLead.size() - kTail.size()))) continue;
    struct stat st {};
    // Links are not followed, and only regular files are removed, so a symbolic link or a folder
    // with such a name stays.
    if (::fstatat(::dirfd(folder), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      ::unlinkat(::dirfd(folder), entry->d_name, 0);
  }
}

AtomicWrite write_new_file(const std::filesystem::path& dir, const std::string& name, std::string_view bytes) {
  FileHandle folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return failure(AtomicWriteStep::OpenFolder, errno);
  return write_in_folder(folder.get(), dir, name, bytes);
}

AtomicWrite replace_file(const std::filesystem::path& dir, const std::string& name, std::string_view bytes,
                         unsigned mode) {
  FileHandle folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return failure(AtomicWriteStep::OpenFolder, errno);
  ::unlinkat(folder.get(), temporary_name_of(name).c_str(), 0);
  return write_in_folder(folder.get(), dir, name, bytes, Naming{true, static_cast<mode_t>(mode)});
}

AtomicWrite write_new_stamped_file(const std::filesystem::path& dir, std::uint64_t stamp,
                                   const std::function<std::string(std::uint64_t)>& name_for, std::string_view bytes) {
  FileHandle folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return failure(AtomicWriteStep::OpenFolder, errno);
  AtomicWrite result;
  // Each try writes all the bytes again under a new stamp. Only a taken name, temporary or final,
  // moves on, and after kMaxStampedNames taken names the last failure is returned.
  for (int attempt = 0; attempt < kMaxStampedNames; ++attempt, ++stamp) {
    result = write_in_folder(folder.get(), dir, name_for(stamp), bytes);
    result.stamp = stamp;
    if (!result.name_taken) return result;
  }
  return result;
}

}  // namespace ostrabel
