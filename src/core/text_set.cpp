/*
 * Keeps each text once. Insert appends the text's characters to one buffer and its hash, offset
 * and length to an entry. It then stores the entry's number plus one in a power-of-two slot table
 * found by linear probing. Growing keeps at most half the slots taken, so a probe always meets an
 * empty slot.
 */
#include "core/text_set.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <stdexcept>
#include <utility>

namespace ostrabel {

namespace {

std::size_t hash_of(std::string_view text) { return std::hash<std::string_view>{}(text); }

}  // namespace

std::size_t TextSet::slot_of(std::string_view text, std::size_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const std::uint32_t held = slots_[slot];
    if (held == 0) return slot;
    const Entry& entry = entries_[held - 1];
    // The stored hash is compared first, so most collisions skip the character comparison.
    if (entry.hash == hash && std::string_view(characters_).substr(entry.at, entry.length) == text) return slot;
  }
}

void TextSet::grow() {
  // At most half of the slots are taken, so that a search meets an empty one soon.
  std::vector<std::uint32_t> slots(slots_.empty() ? 64 : slots_.size() * 2, 0);
  const std::size_t mask = slots.size() - 1;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    // Stored hashes are reused, and entry numbers stay as they were; only their slots move.
    std::size_t slot = entries_[i].hash & mask;
    while (slots[slot] != 0) slot = (slot + 1) & mask;
    slots[slot] = static_cast<std::uint32_t>(i + 1);
  }
  slots_ = std::move(slots);
}

bool TextSet::insert(std::string_view text) {
  // The first insert grows the table to 64 slots; the 33rd sees (32+1)*2 = 66 > 64 and grows it to
  // 128.
  if ((entries_.size() + 1) * 2 > slots_.size()) {
    // Slots hold entry numbers plus one in 32 bits, which bounds how many entries fit.
    if (entries_.size() >= std::numeric_limits<std::uint32_t>::max() - 1)
      throw std::length_error("too many texts for one set");
    grow();
  }
  const std::size_t hash = hash_of(text);
  const std::size_t slot = slot_of(text, hash);
  if (slots_[slot] != 0) return false;
  entries_.push_back({hash, characters_.size(), text.size()});
  characters_.append(text);
  slots_[slot] = static_cast<std::uint32_t>(entries_.size());
  return true;
}

bool TextSet::contains(std::string_view text) const {
  if (slots_.empty()) return false;
  return slots_[slot_of(text, hash_of(text))] != 0;
}

void TextSet::clear() {
  characters_.clear();
  entries_.clear();
  std::fill(slots_.begin(), slots_.end(), 0);
}

}  // namespace ostrabel
