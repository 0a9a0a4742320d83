#include "core/memory_page_cache.h"

#include <sqlite3.h>
#include <sys/mman.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ostrabel {

namespace {

// SQLite's own cache, which keeps the pages of databases in files.
sqlite3_pcache_methods2 g_base{};
std::atomic<bool> g_in_use{false};

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// The first block of a cache is small (most databases in memory hold a few pages); every
// further one is a few huge pages.
constexpr std::size_t kFirstBlockBytes = std::size_t{256} << 10;
constexpr std::size_t kBlockBytes = std::size_t{4} << 20;

// One page of a cache and what SQLite keeps beside it; its buffers follow it in the block.
struct Slot {
  sqlite3_pcache_page page;  // first: SQLite hands this back
  unsigned key;
};
constexpr std::size_t kSlotHead = (sizeof(Slot) + 15) / 16 * 16;

// Memory asked of the system; a large block (`huge`) laid out in huge pages where it can be and
// filled in now. nullptr when none can be had.
void* map_block(std::size_t bytes, bool huge) {
  const std::size_t reserve = huge ? bytes + kHugePage : bytes;
  void* mapped = ::mmap(nullptr, reserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  auto* start = static_cast<char*>(mapped);
  if (huge) {
    // Only what lies on the huge pages' boundaries can be laid out in them.
    const auto address = reinterpret_cast<std::uintptr_t>(start);
    char* aligned = start + ((kHugePage - address % kHugePage) % kHugePage);
    if (aligned > start) ::munmap(start, static_cast<std::size_t>(aligned - start));
    const std::size_t tail = static_cast<std::size_t>(start + reserve - (aligned + bytes));
    if (tail) ::munmap(aligned + bytes, tail);
    start = aligned;
    ::madvise(start, bytes, MADV_HUGEPAGE);  // a hint: where it is refused, pages stay small
  }
#ifdef MADV_POPULATE_WRITE
  // A large block is filled in at once (a hint too: where refused, pages come as touched); the
  // small first one only as far as it is used.
  if (huge) ::madvise(start, bytes, MADV_POPULATE_WRITE);
#endif
  return start;
}

// Large blocks laid out ahead of a database in memory that grows, on a thread of its own: the
// system fills each one in there (on another processor) while the database writes its rows.
// A few are kept ready at a time; those not taken are given back when it ends.
class BlockFiller {
 public:
  BlockFiller() : thread_([this] { run(); }) {}
  BlockFiller(const BlockFiller&) = delete;
  BlockFiller& operator=(const BlockFiller&) = delete;
  ~BlockFiller() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
    for (void* block : ready_) ::munmap(block, kBlockBytes);
  }

  // A block of kBlockBytes laid out already, or nullptr when none is ready yet.
  void* take() {
    void* block = nullptr;
    {
      std::lock_guard lock(mutex_);
      if (ready_.empty()) return nullptr;
      block = ready_.front();
      ready_.pop_front();
    }
    wake_.notify_one();
    return block;
  }

 private:
  static constexpr std::size_t kAhead = 4;

  void run() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
      if (ready_.size() >= kAhead) {
        wake_.wait(lock);
        continue;
      }
      lock.unlock();
      void* block = map_block(kBlockBytes, true);
      lock.lock();
      if (!block) return;  // none to be had: the database asks for its own
      ready_.push_back(block);
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<void*> ready_;
  bool stop_ = false;
  std::thread thread_;
};

// A cache of a database in memory: every page stays until SQLite lets go of it.
struct MemoryPages {
  std::unique_ptr<BlockFiller> filler;  // from its second large block on
  std::size_t page_bytes = 0;
  std::size_t extra_bytes = 0;
  std::size_t slot_bytes = 0;
  std::vector<std::pair<void*, std::size_t>> blocks;
  char* next = nullptr;
  char* end = nullptr;
  std::vector<Slot*> unused;
  std::unordered_map<unsigned, Slot*> pages;

  ~MemoryPages() {
    filler.reset();
    for (const auto& [block, bytes] : blocks) ::munmap(block, bytes);
  }

  // A slot for a new page, or nullptr when no memory can be had. Throws std::bad_alloc.
  Slot* take() {
    if (!unused.empty()) {
      Slot* slot = unused.back();
      unused.pop_back();
      return slot;
    }
    if (next == nullptr || static_cast<std::size_t>(end - next) < slot_bytes) {
      const bool first = blocks.empty();
      std::size_t bytes = first ? kFirstBlockBytes : kBlockBytes;
      if (bytes < slot_bytes) bytes = (slot_bytes + kHugePage - 1) / kHugePage * kHugePage;
      void* block = nullptr;
      if (!first && bytes == kBlockBytes) {
        if (!filler) {
          try {
            filler = std::make_unique<BlockFiller>();
          } catch (const std::system_error&) {
            // No thread to be had: every block is laid out here.
          }
        }
        if (filler) block = filler->take();
      }
      if (!block) block = map_block(bytes, !first);
      if (!block) return nullptr;
      blocks.reserve(blocks.size() + 1);
      blocks.emplace_back(block, bytes);
      next = static_cast<char*>(block);
      end = next + bytes;
    }
    auto* slot = reinterpret_cast<Slot*>(next);
    slot->page.pBuf = next + kSlotHead;
    slot->page.pExtra = next + kSlotHead + page_bytes;
    next += slot_bytes;
    return slot;
  }

  void discard(Slot* slot) {
    pages.erase(slot->key);
    unused.push_back(slot);
  }
};

// What SQLite holds for each cache: SQLite's own cache, or one of databases in memory.
struct Cache {
  sqlite3_pcache* base = nullptr;
  MemoryPages* memory = nullptr;
};

Cache* cache_of(sqlite3_pcache* cache) { return reinterpret_cast<Cache*>(cache); }
Slot* slot_of(sqlite3_pcache_page* page) { return reinterpret_cast<Slot*>(page); }

int init(void*) { return g_base.xInit ? g_base.xInit(g_base.pArg) : SQLITE_OK; }

void shutdown(void*) {
  if (g_base.xShutdown) g_base.xShutdown(g_base.pArg);
}

sqlite3_pcache* create(int page_bytes, int extra_bytes, int purgeable) {
  auto* cache = new (std::nothrow) Cache;
  if (!cache) return nullptr;
  if (purgeable) {
    cache->base = g_base.xCreate(page_bytes, extra_bytes, purgeable);
    if (!cache->base) {
      delete cache;
      return nullptr;
    }
  } else {
    cache->memory = new (std::nothrow) MemoryPages;
    if (!cache->memory) {
      delete cache;
      return nullptr;
    }
    cache->memory->page_bytes = static_cast<std::size_t>(page_bytes);
    cache->memory->extra_bytes = static_cast<std::size_t>(extra_bytes);
    cache->memory->slot_bytes = (kSlotHead + cache->memory->page_bytes + cache->memory->extra_bytes + 15) / 16 * 16;
  }
  return reinterpret_cast<sqlite3_pcache*>(cache);
}

void cache_size(sqlite3_pcache* handle, int pages) {
  Cache* cache = cache_of(handle);
  if (cache->base) g_base.xCachesize(cache->base, pages);
}

int page_count(sqlite3_pcache* handle) {
  Cache* cache = cache_of(handle);
  if (cache->base) return g_base.xPagecount(cache->base);
  return static_cast<int>(cache->memory->pages.size());
}

sqlite3_pcache_page* fetch(sqlite3_pcache* handle, unsigned key, int create_flag) {
  Cache* cache = cache_of(handle);
  if (cache->base) return g_base.xFetch(cache->base, key, create_flag);
  MemoryPages& memory = *cache->memory;
  if (auto found = memory.pages.find(key); found != memory.pages.end()) return &found->second->page;
  if (create_flag == 0) return nullptr;
  try {
    Slot* slot = memory.take();
    if (!slot) return nullptr;
    slot->key = key;
    // SQLite tells a page it has not set up yet by the first pointer of its extra bytes.
    std::memset(slot->page.pExtra, 0, sizeof(void*));
    memory.pages.emplace(key, slot);
    return &slot->page;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void unpin(sqlite3_pcache* handle, sqlite3_pcache_page* page, int discard) {
  Cache* cache = cache_of(handle);
  if (cache->base) return g_base.xUnpin(cache->base, page, discard);
  if (discard) cache->memory->discard(slot_of(page));  // else it stays, as every page here does
}

void rekey(sqlite3_pcache* handle, sqlite3_pcache_page* page, unsigned old_key, unsigned new_key) {
  Cache* cache = cache_of(handle);
  if (cache->base) return g_base.xRekey(cache->base, page, old_key, new_key);
  MemoryPages& memory = *cache->memory;
  Slot* slot = slot_of(page);
  memory.pages.erase(old_key);
  // A page already under the new key is not in use: it goes.
  if (auto found = memory.pages.find(new_key); found != memory.pages.end()) memory.discard(found->second);
  slot->key = new_key;
  memory.pages[new_key] = slot;
}

void truncate(sqlite3_pcache* handle, unsigned limit) {
  Cache* cache = cache_of(handle);
  if (cache->base) return g_base.xTruncate(cache->base, limit);
  MemoryPages& memory = *cache->memory;
  for (auto it = memory.pages.begin(); it != memory.pages.end();) {
    if (it->first >= limit) {
      memory.unused.push_back(it->second);
      it = memory.pages.erase(it);
    } else {
      ++it;
    }
  }
}

void destroy(sqlite3_pcache* handle) {
  Cache* cache = cache_of(handle);
  if (cache->base) g_base.xDestroy(cache->base);
  delete cache->memory;
  delete cache;
}

void shrink(sqlite3_pcache* handle) {
  Cache* cache = cache_of(handle);
  if (cache->base) g_base.xShrink(cache->base);
}

}  // namespace

void use_memory_page_cache() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    if (sqlite3_config(SQLITE_CONFIG_GETPCACHE2, &g_base) != SQLITE_OK || !g_base.xCreate) return;
    static const sqlite3_pcache_methods2 methods{1,     nullptr, init,  shutdown, create,  cache_size, page_count,
                                                 fetch, unpin,   rekey, truncate, destroy, shrink};
    if (sqlite3_config(SQLITE_CONFIG_PCACHE2, &methods) == SQLITE_OK) g_in_use = true;
  });
}

bool memory_page_cache_in_use() { return g_in_use.load(); }

}  // namespace ostrabel
