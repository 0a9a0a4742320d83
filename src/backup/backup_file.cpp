#include "backup/backup_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "backup/backup_bundle.h"
#include "core/error_text.h"
#include "core/text_sink.h"
#include "platform/downloads.h"

namespace ostrabel {

namespace {

// The text goes into the open file a piece at a time.
class FileSink final : public TextSink {
 public:
  FileSink(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}

 private:
  void take(std::string_view piece) override {
    while (!piece.empty()) {
      const ssize_t n = ::write(fd_, piece.data(), piece.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw TextSinkError("Could not write " + name_ + ": " + error_text(n < 0 ? errno : EIO));
      piece.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  int fd_;
  std::string name_;
};

}  // namespace

Result<std::filesystem::path> save_backup_file(const HostContext& host, std::string_view file_name) {
  const std::string name = safe_download_name(file_name);
  if (host.download_dir.empty()) return fail("Could not save " + name + ": the download folder is unknown");
  int fd = -1;
  const DownloadFile file = open_download_file(host.download_dir, name, fd);
  if (fd < 0) return fail(file.error);
  const std::string saved_name = file.path.filename().string();
  // A file that is not complete is no copy: it does not stay behind.
  auto give_up = [&](std::string failure) -> Result<std::filesystem::path> {
    if (fd >= 0) ::close(fd);
    ::unlink(file.path.c_str());
    return fail(std::move(failure));
  };
  FileSink sink(fd, saved_name);
  if (Result<> written = write_backup_snapshot(host, sink, BackupLayout::Indented); !written)
    return give_up(std::move(written).error());
  if (::fsync(fd) != 0) return give_up("Could not write " + saved_name + " to the disk: " + error_text(errno));
  const int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return give_up("Could not write " + saved_name + " to the disk: " + error_text(errno));
  if (std::string failure = flush_download_file(file.path); !failure.empty()) return give_up(std::move(failure));
  return file.path;
}

}  // namespace ostrabel
