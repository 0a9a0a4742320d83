// Reading one bridge message: the JSON text of a restore call carrying 1,000 to 100,000
// records, read into the call's name, arguments and repeated keys as the bridge does for every
// message. Prints the median time per size and the time per megabyte (flat when reading is
// linear in the size of the message); asserts nothing.
#include <cstdio>
#include <string>

#include "bench_timing.h"
#include "core/command_call.h"

namespace {

// {"cmd":"restore_desktop_backup","args":{"bundle":{...}}} with `count` records.
std::string restore_message(int count) {
  std::string text =
      R"({"cmd":"restore_desktop_backup","args":{"bundle":{"version":1,"exported_at":"2026-01-01T00:00:00.000Z",)"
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

int main() {
  for (int count : {1'000, 10'000, 30'000, 100'000}) {
    std::string message = restore_message(count);
    const int runs = count >= 30'000 ? 3 : 7;
    ostrabel::CommandCall call;
    bool read = true;
    const double median = ostrabel::bench::median_ms(
        runs, [&] { call = {}; }, [&] { read = read && ostrabel::read_command_call(message, call); });
    if (!read || call.args["bundle"]["records"].size() != static_cast<std::size_t>(count)) {
      std::fprintf(stderr, "the message of %d records was not read whole\n", count);
      return 1;
    }
    double megabytes = static_cast<double>(message.size()) / 1e6;
    std::printf("[figures] reading a restore call of %d records (%.1f MB): median %.1f ms, %.1f ms per MB (%d runs)\n",
                count, megabytes, median, median / megabytes, runs);
  }
  return 0;
}
