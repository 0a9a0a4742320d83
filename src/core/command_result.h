#pragma once
// The reply of every host command: one JSON value on success, one message text on failure.
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/result.h"
#include "core/sealed_text.h"
#include "core/text_sink.h"

namespace ostrabel {

// A reply's wire text as it goes to the page: a text, or a sealed memory file holding a long one.
struct WireReply {
  std::string text;                        // when `file` is null
  std::shared_ptr<const SealedText> file;  // a long reply written straight into memory
  // The text, read back from the file when it is there.
  std::string whole() const { return file ? file->read() : text; }
};

struct CommandResult {
  bool ok = true;
  nlohmann::ordered_json value;  // the reply on success
  std::string error;             // the user-facing sentence on failure
  // A large reply written straight as its whole wire text (see success_table); used instead
  // of `value`, and handed on without a copy.
  std::string wire_text;
  // A long reply written into a sealed memory file as its whole wire text (see
  // success_streamed); used instead of `value` and `wire_text`.
  std::shared_ptr<const SealedText> wire_file;

  static CommandResult success(nlohmann::ordered_json v = nullptr) {
    CommandResult r;
    r.value = std::move(v);
    return r;
  }
  // A reply whose value `write` writes as JSON text into a sink, piece by piece, never built as
  // a value: a long one goes straight into a memory file, so that it is never held whole.
  // `write` answers a Result<>, whose failure becomes the reply's, as does a sink's failure.
  template <typename Write>
  static CommandResult success_streamed(Write&& write) {
    try {
      SealedTextSink sink;
      sink.text() = kWireStart;
      Result<> written = write(static_cast<TextSink&>(sink));
      if (!written) return failure(std::move(written).error());
      sink.text() += '}';
      CommandResult r;
      r.wire_file = sink.seal();
      if (!r.wire_file) r.wire_text = std::move(sink.text());
      return r;
    } catch (const TextSinkError& e) {
      return failure(e.what());
    }
  }
  // A list of rows written as its columns: the column names once, then one list per column of
  // its values' JSON texts (comma-separated, one per row), as {"names":[...],"columns":[[...]]}.
  // The page's bridge turns it back into one object per row, as reply_value() does here.
  static CommandResult success_table(const std::vector<std::string>& names, const std::vector<std::string>& columns);
  static CommandResult failure(std::string message) {
    CommandResult r;
    r.ok = false;
    r.error = std::move(message);
    return r;
  }
  // The reply of an operation's outcome: its value (null when it has none), or its sentence.
  template <typename T>
  static CommandResult from(Result<T> result) {
    if (!result) return failure(std::move(result).error());
    if constexpr (std::is_void_v<T>)
      return success(nullptr);
    else
      return success(nlohmann::ordered_json(std::move(result).value()));
  }
  // The reply value, parsed from its text when it was written as text; a table's rows as objects.
  nlohmann::ordered_json reply_value() const;
  // The wire form the bridge sends to the page: {ok:true, value} or {ok:false, error}.
  nlohmann::ordered_json to_wire() const {
    nlohmann::ordered_json j;
    j["ok"] = ok;
    if (ok)
      j["value"] = reply_value();
    else
      j["error"] = error;
    return j;
  }
  // The wire form as JSON text; text that is not valid UTF-8 has its bad bytes replaced instead
  // of failing the reply. Taken from a result that is done with, a reply written as text moves.
  std::string to_wire_text() const& {
    if (wire_file) return wire_file->read();
    if (!wire_text.empty()) return wire_text;
    return dump_wire();
  }
  std::string to_wire_text() && {
    if (wire_file) return wire_file->read();
    if (!wire_text.empty()) return std::move(wire_text);
    return dump_wire();
  }
  // The wire form as it goes to the page: a long reply written into memory stays there.
  WireReply to_wire_reply() && {
    if (wire_file) return {{}, std::move(wire_file)};
    return {std::move(*this).to_wire_text(), nullptr};
  }

 private:
  static constexpr std::string_view kWireStart = "{\"ok\":true,\"value\":";
  static constexpr std::string_view kTableStart = "{\"ok\":true,\"table\":";
  bool table_ = false;  // wire_text holds a table (success_table)

  std::string dump_wire() const {
    constexpr auto kReplace = nlohmann::ordered_json::error_handler_t::replace;
    if (!ok) return to_wire().dump(-1, ' ', false, kReplace);
    std::string text(kWireStart);
    text += value.dump(-1, ' ', false, kReplace);
    text += '}';
    return text;
  }
};

}  // namespace ostrabel
