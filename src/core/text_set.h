#pragma once
// A set of texts that keeps their characters one after another in one buffer and finds them
// through an open-addressed table of their places: adding a text allocates nothing of its own,
// and looking one up reads one table and one buffer. Checks that remember every identifier of
// a hundred thousand rows spend their time there.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ostrabel {

class TextSet {
 public:
  // Adds `text`: false when the set already held it (and nothing changes).
  bool insert(std::string_view text);
  bool contains(std::string_view text) const;
  std::size_t size() const { return entries_.size(); }
  // Forgets every text; the memory stays for the next ones.
  void clear();

 private:
  struct Entry {
    std::size_t hash;
    std::size_t at;  // in characters_
    std::size_t length;
  };
  // The slot holding `text`, or the empty slot where it would go. Needs a table with room.
  std::size_t slot_of(std::string_view text, std::size_t hash) const;
  void grow();

  std::string characters_;
  std::vector<Entry> entries_;
  std::vector<std::uint32_t> slots_;  // 0: empty; else the number of an entry, plus one
};

}  // namespace ostrabel
