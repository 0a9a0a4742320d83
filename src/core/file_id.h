#pragma once
// Which file stands at a path: its device and inode. Connections kept open compare it with the file
// they opened, so that one whose name another file has taken since is noticed.
#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>

namespace ostrabel {

struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileId&) const = default;
};

// The file at `path` (a link is followed); nothing when there is none.
inline std::optional<FileId> file_id_of(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileId{info.st_dev, info.st_ino};
}

}  // namespace ostrabel
