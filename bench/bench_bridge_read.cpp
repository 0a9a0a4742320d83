// Reading one bridge message: the JSON text of a restore call carrying 1,000 to 100,000
// records, read as the bridge reads every message (the restore takes its arguments as text:
// the call is checked once and its arguments found where they stand), beside a call of another
// command carrying the same rows, which is parsed into its arguments. Prints the median time
// per size and the time per megabyte (flat when reading is linear in the size of the message);
// asserts nothing.
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "bench_timing.h"
#include "core/command_call.h"

namespace {

// {"cmd":"<command>","args":{"bundle":{...}}} with `count` records.
std::string restore_message(const std::string& command, int count) {
  std::string text =
      R"({"cmd":")" + command +
      R"(","args":{"bundle":{"version":1,"exported_at":"2026-01-01T00:00:00.000Z",)"
      R"("workspaces":[{"id":"ws_bench","name":"Bench Co","industry":"Retail","created_at":"2026-01-01T00:00:00.000Z"}],)"
      R"("records":[)";
  for (int i = 0; i < count; ++i) {
    if (i) text += ',';
    std::string n = std::to_string(i);
    text +=
        R"({"id":"rec_bench_)" + n +
        R"(","workspace_id":"ws_bench","module_id":"contacts","data_json":)"
        R"("{\"name\":\"Customer )" +
        n + R"(\",\"email\":\"customer)" + n +
        R"(@example.com\",\"status\":\"active\",\"notes\":\"Prefers morning visits; gate code at the side door.\"}",)"
        R"("created_at":"2026-01-01T00:00:00.000Z","updated_at":"2026-01-01T00:00:00.000Z"})";
  }
  text += R"(],"workflows":[],"workflow_runs":[],"settings":[]}}})";
  return text;
}

}  // namespace

// The size in bytes of what a call read: its arguments' text, or its parsed records.
std::size_t records_read(const ostrabel::CommandCall& call) {
  if (call.args_text) return call.args_text->size();
  return call.args["bundle"]["records"].size();
}

int main() {
  // (command, what a call of `count` records must have read: its arguments' text or its records)
  const std::pair<const char*, bool> kinds[] = {{"restore_desktop_backup", true}, {"export_desktop_backup", false}};
  for (const auto& [command, as_text] : kinds) {
    for (int count : {1'000, 10'000, 30'000, 100'000}) {
      std::string message = restore_message(command, count);
      const int runs = count >= 30'000 ? 3 : 7;
      ostrabel::CommandCall call;
      bool read = true;
      const double median = ostrabel::bench::median_ms(
          runs, [&] { call = {}; }, [&] { read = read && ostrabel::read_command_call(message, call); });
      const std::size_t expected =
          as_text ? message.size() - std::string_view(R"({"cmd":"","args":})").size() - std::string_view(command).size()
                  : static_cast<std::size_t>(count);
      if (!read || records_read(call) != expected) {
        std::fprintf(stderr, "the message of %d records was not read whole\n", count);
        return 1;
      }
      const double megabytes = static_cast<double>(message.size()) / 1e6;
      std::printf(
          "[figures] reading a call of %s with %d records (%.1f MB, %s): median %.1f ms, %.1f ms per MB (%d runs)\n",
          command, count, megabytes, as_text ? "checked, arguments as text" : "parsed", median, median / megabytes,
          runs);
    }
  }
  return 0;
}
