/*
 * Writes a text plus a NUL into a sealed memory file and maps such a file back read-only.
 * SharedText owns its mapping, is move-only, and unmaps when destroyed or assigned over.
 */
#include "platform/shared_text.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/sealed_text.h"

namespace ostrabel {

int make_shared_text(std::string_view text) {
  const int fd = new_text_file();
  if (fd < 0) return -1;
  // On a failed write or seal the descriptor is closed here, so the caller gets only -1.
  if (!write_text_piece(fd, text) || !seal_text_file(fd)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

SharedText::SharedText(int fd) {
  struct stat st {};
  int seals = ::fcntl(fd, F_GET_SEALS);
  constexpr int kNeeded = F_SEAL_SHRINK | F_SEAL_WRITE;
  // The seals make the size from fstat final. An empty file is refused because it cannot hold the
  // required NUL.
  if (seals < 0 || (seals & kNeeded) != kNeeded || ::fstat(fd, &st) != 0 || st.st_size <= 0) return;
  const auto size = static_cast<std::size_t>(st.st_size);
  void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  if (data == MAP_FAILED) return;
  if (static_cast<const char*>(data)[size - 1] != '\0') {  // not a text written whole by the other side
    ::munmap(data, size);
    return;
  }
  data_ = data;
  size_ = size;
}

SharedText::~SharedText() {
  if (data_) ::munmap(data_, size_);
}

// The moved-from object is left empty, so its destructor unmaps nothing.
SharedText::SharedText(SharedText&& other) noexcept : data_(other.data_), size_(other.size_) {
  other.data_ = nullptr;
  other.size_ = 0;
}

SharedText& SharedText::operator=(SharedText&& other) noexcept {
  if (this != &other) {
    // The current mapping is released before the other's is taken over.
    if (data_) ::munmap(data_, size_);
    data_ = other.data_;
    size_ = other.size_;
    other.data_ = nullptr;
    other.size_ = 0;
  }
  return *this;
}

}  // namespace ostrabel
