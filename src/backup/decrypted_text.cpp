#include "backup/decrypted_text.h"

#include <sodium.h>
#include <sys/mman.h>

#include <memory>
#include <new>
#include <utility>

namespace ostrabel {

namespace {

// The size of a large page on x86-64 and arm64: the room starts at such a boundary so that
// whole large pages can back it.
constexpr std::size_t kLargePage = std::size_t{2} << 20;

}  // namespace

DecryptedText::DecryptedText(std::size_t size) : size_(size), kept_(size) {
  if (size == 0) return;
  mapped_ = size + kLargePage;
  void* mapping = ::mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) throw std::bad_alloc();
  mapping_ = mapping;
  void* aligned = mapping;
  std::size_t space = mapped_;
  room_ = static_cast<unsigned char*>(std::align(kLargePage, size, aligned, space));
  // Advice only: where it is not taken the room works the same, a small page at a time.
  ::madvise(room_, size, MADV_HUGEPAGE);
  ::madvise(mapping, mapped_, MADV_DONTDUMP);
}

DecryptedText::~DecryptedText() { release(); }

DecryptedText::DecryptedText(DecryptedText&& other) noexcept
    : mapping_(std::exchange(other.mapping_, nullptr)),
      mapped_(std::exchange(other.mapped_, 0)),
      room_(std::exchange(other.room_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      first_(std::exchange(other.first_, 0)),
      kept_(std::exchange(other.kept_, 0)) {}

DecryptedText& DecryptedText::operator=(DecryptedText&& other) noexcept {
  if (this != &other) {
    release();
    mapping_ = std::exchange(other.mapping_, nullptr);
    mapped_ = std::exchange(other.mapped_, 0);
    room_ = std::exchange(other.room_, nullptr);
    size_ = std::exchange(other.size_, 0);
    first_ = std::exchange(other.first_, 0);
    kept_ = std::exchange(other.kept_, 0);
  }
  return *this;
}

void DecryptedText::keep(std::size_t first, std::size_t size) {
  first_ = first <= size_ ? first : size_;
  kept_ = size <= size_ - first_ ? size : size_ - first_;
}

void DecryptedText::release() noexcept {
  if (!mapping_) return;
  sodium_memzero(room_, size_);
  ::munmap(mapping_, mapped_);
  mapping_ = nullptr;
  room_ = nullptr;
  size_ = first_ = kept_ = 0;
}

}  // namespace ostrabel
