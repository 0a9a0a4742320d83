#pragma once
// Argument decoding of host commands, with the wording the page sees:
//   "invalid args `<key>` for command `<name>`: <reason>"
//   "command <name> missing required key <key>"
#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace ostrabel {

// Thrown by ArgReader; its what() is the complete message for the page.
class ArgError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ArgReader {
 public:
  ArgReader(std::string command, const nlohmann::json& args);

  std::string text(const std::string& key) const;
  bool boolean(const std::string& key) const;
  std::uint64_t u64(const std::string& key) const;
  const nlohmann::json& any(const std::string& key) const;  // present (null allowed)
  const nlohmann::json& list(const std::string& key) const;

  // For bodies that decode structured values themselves: the message for a bad `key`.
  ArgError invalid(const std::string& key, const std::string& reason) const;
  // The JSON reader's description of a mismatch: "invalid type: string \"x\", expected u64".
  static std::string describe_mismatch(const nlohmann::json& got, const std::string& expected);

  const std::string& command() const { return command_; }

 private:
  const nlohmann::json& require(const std::string& key) const;
  std::string command_;
  const nlohmann::json& args_;
};

}  // namespace ostrabel
