#pragma once
// Argument decoding of host commands, with the wording the page sees:
//   "invalid args `<key>` for command `<name>`: <reason>"
//   "command <name> missing required key <key>"
#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ostrabel {

// Thrown by ArgReader; its what() is the complete message for the page.
class ArgError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Object keys that the raw argument text of one call gave more than once, each as the path of
// keys (and array positions) from the top joined by '/': "before/id". A parsed JSON value keeps
// only one of the repeated entries, so decoders that refuse repetition consult this set.
using DuplicateKeys = std::set<std::string>;

struct ParsedArgs {
  nlohmann::json value;
  DuplicateKeys duplicate_keys;
};

// Deepest nesting of objects and lists that a call may bring. Deeper values are refused when
// read: copying or writing them out would exhaust the stack.
inline constexpr std::size_t kMaxArgsDepth = 128;

// Parses the raw JSON text of a call's arguments in one pass, in time linear in its size,
// noting repeated keys (the later entry is the one kept); throws nlohmann::json::parse_error on
// text that is not JSON and std::length_error on text nested deeper than kMaxArgsDepth.
ParsedArgs parse_command_args(std::string_view text);

// The message of an argument the call does not bring.
ArgError missing_arg(const std::string& command, const std::string& key);

// The JSON text of the argument `key` of a call whose arguments came as their text (well-formed
// JSON, as a text body gets them; the last one when given twice). Throws missing_arg when the
// arguments are no object or lack it.
std::string_view arg_text(const std::string& command, std::string_view args, const std::string& key);

class ArgReader {
 public:
  ArgReader(std::string command, const nlohmann::json& args, const DuplicateKeys* duplicates = nullptr);

  std::string text(const std::string& key) const;
  bool boolean(const std::string& key) const;
  std::uint64_t u64(const std::string& key) const;
  const nlohmann::json& any(const std::string& key) const;  // present (null allowed)
  const nlohmann::json& list(const std::string& key) const;
  // A structure whose fields are all texts, called `name` in messages ("struct <name>"). Accepted
  // as an object holding each field exactly once as a text (other keys are ignored), or as an
  // array of exactly as many texts in field order. Answers the texts in field order.
  std::vector<std::string> text_struct(const std::string& key, const std::string& name,
                                       std::initializer_list<std::string_view> fields) const;

  // For bodies that decode structured values themselves: the message for a bad `key`.
  ArgError invalid(const std::string& key, const std::string& reason) const;
  // The JSON reader's description of a mismatch: "invalid type: string \"x\", expected u64".
  static std::string describe_mismatch(const nlohmann::json& got, const std::string& expected);

  const std::string& command() const { return command_; }

 private:
  const nlohmann::json& require(const std::string& key) const;
  std::string command_;
  const nlohmann::json& args_;
  const DuplicateKeys* duplicates_;
};

}  // namespace ostrabel
