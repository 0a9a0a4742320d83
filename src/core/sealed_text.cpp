/*
 * Moves text into sealed memory files. A sink creates its file only when the first piece is passed
 * on and writes each piece at the file's end. On seal it adds the NUL, seals the file and hands
 * the descriptor to a SealedText, which closes it.
 */
#include "core/sealed_text.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace ostrabel {

namespace {

std::string memory_failure(int error) {
  return "The desktop host could not hold its answer in memory: " + std::generic_category().message(error);
}

}  // namespace

int new_text_file() { return ::memfd_create("ostrabel-text", MFD_CLOEXEC | MFD_ALLOW_SEALING); }

bool write_text_piece(int fd, std::string_view piece) {
  while (!piece.empty()) {
    // Partial writes resume with the rest of the piece; EINTR retries, and a zero-byte write
    // counts as failure so the loop cannot spin.
    const ssize_t n = ::write(fd, piece.data(), piece.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    piece.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool seal_text_file(int fd) {
  constexpr char kEnd[1] = {'\0'};
  return write_text_piece(fd, std::string_view(kEnd, 1)) &&
         ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0;
}

SealedText::~SealedText() {
  if (fd_ >= 0) ::close(fd_);
}

std::string SealedText::read() const {
  std::string text(size_, '\0');
  std::size_t filled = 0;
  while (filled < size_) {
    const ssize_t n = ::pread(fd_, text.data() + filled, size_ - filled, static_cast<off_t>(filled));
    if (n < 0 && errno == EINTR) continue;
    // On a short or failed read, the string is cut to the bytes that arrived.
    if (n <= 0) break;
    filled += static_cast<std::size_t>(n);
  }
  text.resize(filled);
  return text;
}

SealedTextSink::~SealedTextSink() {
  if (fd_ >= 0) ::close(fd_);
}

void SealedTextSink::take(std::string_view piece) {
  if (fd_ < 0) {
    fd_ = new_text_file();
    if (fd_ < 0) throw TextSinkError(memory_failure(errno));
  }
  if (!write_text_piece(fd_, piece)) throw TextSinkError(memory_failure(errno ? errno : EIO));
  size_ += piece.size();
}

std::shared_ptr<const SealedText> SealedTextSink::seal() {
  if (fd_ < 0) return nullptr;
  flush();
  if (!seal_text_file(fd_)) throw TextSinkError(memory_failure(errno ? errno : EIO));
  auto sealed = std::make_shared<const SealedText>(fd_, size_);
  // The SealedText now owns the descriptor; clearing it keeps this sink's destructor from closing
  // it.
  fd_ = -1;
  return sealed;
}

}  // namespace ostrabel
