#include "backup/backup_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "backup/backup_bundle.h"
#include "core/error_text.h"
#include "core/text_sink.h"
#include "platform/downloads.h"

namespace ostrabel {

namespace {

// The text goes into the open file a piece at a time, written by a thread of its own while the
// snapshot makes the next pieces (here, as each piece is made, where no thread can be had). The
// disk is asked to start writing each piece as soon as it is in the file, so that the flush at
// the end waits only for the last of them. The first failure to write ends the snapshot at its
// next piece.
class FileSink final : public TextSink {
 public:
  FileSink(int fd, std::string name) : fd_(fd), name_(std::move(name)) {
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      // Each piece is written as it is made.
    }
  }
  ~FileSink() override { finish(); }
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  // Waits until every piece handed over is in the file (or was dropped after a failure): empty,
  // or the sentence of the first failure.
  std::string finish() {
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(mutex_);
    return failure_;
  }

 private:
  // Pieces made and not yet written, at most: the snapshot waits for the disk beyond them.
  static constexpr std::size_t kMostWaiting = 4;

  void take(std::string_view piece) override {
    if (std::string failure = write_piece(piece); !failure.empty()) throw TextSinkError(failure);
  }

  void take_buffer(std::string& buffer) override {
    if (!thread_.joinable()) return take(buffer);
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return waiting_.size() < kMostWaiting || !failure_.empty(); });
    if (!failure_.empty()) throw TextSinkError(failure_);
    std::string next;
    if (!spare_.empty()) {
      next = std::move(spare_.back());
      spare_.pop_back();
    }
    waiting_.push_back(std::move(buffer));
    buffer = std::move(next);
    lock.unlock();
    changed_.notify_all();
  }

  // The writing thread: each piece in turn, until the snapshot has ended and none is left.
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return !waiting_.empty() || ended_; });
      if (waiting_.empty()) return;
      std::string piece = std::move(waiting_.front());
      waiting_.pop_front();
      const bool failed = !failure_.empty();
      lock.unlock();
      std::string failure = failed ? std::string() : write_piece(piece);
      piece.clear();
      lock.lock();
      if (!failure.empty()) failure_ = std::move(failure);
      spare_.push_back(std::move(piece));
      changed_.notify_all();
    }
  }

  // Writes one piece behind the last: empty, or the failure's sentence.
  std::string write_piece(std::string_view piece) {
    const off_t start = written_;
    while (!piece.empty()) {
      const ssize_t n = ::write(fd_, piece.data(), piece.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return "Could not write " + name_ + ": " + error_text(n < 0 ? errno : EIO);
      piece.remove_prefix(static_cast<std::size_t>(n));
      written_ += n;
    }
    // Only asks the disk to begin: the flush at the end still waits for every byte and reports
    // what failed.
    ::sync_file_range(fd_, start, written_ - start, SYNC_FILE_RANGE_WRITE);
    return {};
  }

  int fd_;
  std::string name_;
  off_t written_ = 0;  // by the writing thread alone once it runs
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> waiting_;
  std::vector<std::string> spare_;
  bool ended_ = false;
  std::string failure_;
  std::thread thread_;
};

}  // namespace

Result<std::filesystem::path> save_backup_file(const HostContext& host, std::string_view file_name) {
  const std::string name = safe_download_name(file_name);
  if (host.download_dir.empty()) return fail("Could not save " + name + ": the download folder is unknown");
  int fd = -1;
  const DownloadFile file = open_download_file(host.download_dir, name, fd);
  if (fd < 0) return fail(file.error);
  const std::string saved_name = file.path.filename().string();
  // The file's name goes to the disk while its text is being written: its folder is flushed on a
  // thread of its own (at the end, where no thread can be had).
  std::future<std::string> named = std::async(std::launch::async | std::launch::deferred,
                                              [path = file.path] { return flush_download_folder(path); });
  FileSink sink(fd, saved_name);
  // A file that is not complete is no copy: it does not stay behind.
  auto give_up = [&](std::string failure) -> Result<std::filesystem::path> {
    sink.finish();  // nothing writes to the file any more
    if (fd >= 0) ::close(fd);
    ::unlink(file.path.c_str());
    return fail(std::move(failure));
  };
  if (Result<> written = write_backup_snapshot(host, sink, BackupLayout::Indented); !written)
    return give_up(std::move(written).error());
  if (std::string failure = sink.finish(); !failure.empty()) return give_up(std::move(failure));
  if (::fsync(fd) != 0) return give_up("Could not write " + saved_name + " to the disk: " + error_text(errno));
  const int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return give_up("Could not write " + saved_name + " to the disk: " + error_text(errno));
  if (std::string failure = named.get(); !failure.empty()) return give_up(std::move(failure));
  return file.path;
}

}  // namespace ostrabel
