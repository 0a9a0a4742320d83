#include "backup/backup_bundle.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <limits>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "backup/backup_check.h"
#include "backup/damaged_database.h"
#include "core/database_copy.h"
#include "core/database_health.h"
#include "core/error_text.h"
#include "core/gathered_log_writes.h"
#include "core/json_cursor.h"
#include "core/json_text.h"
#include "core/later_checkpoint.h"
#include "local_schema.h"

namespace ostrabel {

using Rule = BackupColumnRule;
using Kind = BackupValue::Kind;

namespace {

constexpr BackupColumn kWorkspaceColumns[] = {
    {"id", Rule::RequiredText},
    {"name", Rule::RequiredText},
    {"industry", Rule::RequiredText},
    {"created_at", Rule::RequiredText},
};
constexpr BackupColumn kRecordColumns[] = {
    {"id", Rule::RequiredText},        {"workspace_id", Rule::RequiredText}, {"module_id", Rule::RequiredText},
    {"data_json", Rule::RequiredText}, {"created_at", Rule::RequiredText},   {"updated_at", Rule::RequiredText},
};
// A rule may watch any field, and "any value" is a rule too: the trigger field and value
// may be empty, as the Workflows screen allows.
constexpr BackupColumn kWorkflowColumns[] = {
    {"id", Rule::RequiredText},          {"workspace_id", Rule::RequiredText},
    {"name", Rule::RequiredText},        {"trigger_module", Rule::RequiredText},
    {"trigger_field", Rule::Text},       {"trigger_value", Rule::Text},
    {"action_type", Rule::RequiredText}, {"action_config_json", Rule::RequiredText},
    {"enabled", Rule::Enabled},          {"created_at", Rule::RequiredText},
    {"updated_at", Rule::RequiredText},
};
constexpr BackupColumn kRunColumns[] = {
    {"id", Rule::RequiredText},
    {"workflow_id", Rule::RequiredText},
    {"workspace_id", Rule::RequiredText},
    {"source_record_id", Rule::RequiredText},
    {"idempotency_key", Rule::RequiredText},
    {"status", Rule::RequiredText},
    {"attempts", Rule::Attempts},
    {"result_json", Rule::NullableText},
    {"error", Rule::NullableText},
    {"started_at", Rule::RequiredText},
    {"finished_at", Rule::NullableText},
};
constexpr BackupColumn kSettingColumns[] = {
    {"workspace_id", Rule::RequiredText},
    {"setting_key", Rule::RequiredText},
    {"setting_value", Rule::Text},
};

const std::array<BackupTableSpec, 5> kTables = {{
    {"workspaces", "workspaces", kWorkspaceColumns},
    {"records", "module_records", kRecordColumns},
    {"workflows", "workflows", kWorkflowColumns},
    {"workflow_runs", "workflow_runs", kRunColumns},
    {"settings", "workspace_settings", kSettingColumns},
}};

// The rows of a table carry these members wherever they appear; the check reads them in any row.
constexpr std::string_view kDataJson = "data_json";
constexpr std::string_view kActionConfigJson = "action_config_json";

std::string sql_identifier(std::string_view identifier) {
  std::string text = "\"";
  for (char c : identifier) text += c == '"' ? std::string("\"\"") : std::string(1, c);
  return text + "\"";
}

std::string select_sql(const BackupTableSpec& spec) {
  std::string names;
  for (const auto& column : spec.columns) {
    if (!names.empty()) names += ", ";
    names += sql_identifier(column.name);
  }
  return "SELECT " + names + " FROM " + sql_identifier(spec.table);
}

std::string insert_sql(const BackupTableSpec& spec) {
  std::string names, marks;
  for (const auto& column : spec.columns) {
    if (!names.empty()) {
      names += ", ";
      marks += ", ";
    }
    names += sql_identifier(column.name);
    marks += "?";
  }
  return "INSERT INTO " + sql_identifier(spec.table) + " (" + names + ") VALUES (" + marks + ")";
}

// Column positions of a table in ascending name order, the member order of its rows.
std::vector<std::size_t> sorted_positions(const BackupTableSpec& spec) {
  std::vector<std::size_t> order(spec.columns.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return spec.columns[a].name < spec.columns[b].name; });
  return order;
}

// ---- The check of a parsed bundle ----

template <class J>
const J* member(const J& row, std::string_view name) {
  auto it = row.find(name);
  return it == row.end() ? nullptr : &*it;
}

template <class J>
BackupValue value_of(const J* value) {
  BackupValue out;
  if (!value) return out;
  if (value->is_null()) {
    out.kind = Kind::null;
  } else if (value->is_number_unsigned()) {
    out.kind = Kind::unsigned_integer;
    out.unsigned_integer = value->template get<std::uint64_t>();
  } else if (value->is_number_integer()) {
    out.kind = Kind::integer;
    out.integer = value->template get<std::int64_t>();
  } else if (value->is_number()) {
    out.kind = Kind::other_number;
  } else if (value->is_string()) {
    out.kind = Kind::text;
    out.text = value->template get_ref<const std::string&>();
  } else {
    out.kind = Kind::other;
  }
  return out;
}

template <class J>
std::optional<std::string> validate_bundle(const J& bundle) {
  if (!bundle.is_object()) return BackupCheck::not_an_object();
  if (auto message = BackupCheck::head(value_of(member(bundle, "version")), value_of(member(bundle, "exported_at"))))
    return message;
  BackupCheck check;
  std::vector<BackupValue> values;
  for (const auto& spec : kTables) {
    const J* rows = member(bundle, spec.key);
    if (!rows || !rows->is_array()) return BackupCheck::missing_table(spec);
    check.begin_table(spec);
    for (const auto& row : *rows) {
      if (!row.is_object()) return BackupCheck::row_not_an_object(spec);
      values.clear();
      for (const auto& column : spec.columns) values.push_back(value_of(member(row, column.name)));
      if (auto message = check.row(values, value_of(member(row, kDataJson)), value_of(member(row, kActionConfigJson))))
        return message;
    }
  }
  return std::nullopt;
}

// ---- The snapshot, written as text ----

struct SnapshotFailure {
  std::string text;
};

// The database's own clock, UTC with milliseconds. Throws DbError.
std::string database_clock(Database& db) {
  auto stmt = db.prepare("SELECT strftime('%Y-%m-%dT%H:%M:%fZ', 'now')");
  if (!stmt.step()) throw DbError("the database did not report the current time");
  return stmt.text(0);
}

// The punctuation of a bundle's text: compact, or indented by two spaces a level with a blank
// after each colon, as JSON.stringify(bundle, null, 2) writes it. The bundle's members sit one
// level in, its rows two and their members three.
struct TextLayout {
  std::string_view member_start;  // before a member of the bundle
  std::string_view colon;
  std::string_view rows_open;   // opens a table's array that has rows
  std::string_view row_sep;     // between two rows
  std::string_view rows_close;  // closes a table's array that has rows
  std::string_view row_open;    // opens a row, before its first member
  std::string_view column_sep;  // between two members of a row
  std::string_view row_close;
  std::string_view bundle_close;

  static const TextLayout& of(BackupLayout layout) {
    static const TextLayout compact{"", ":", "[", ",", "]", "{", ",", "}", "}"};
    static const TextLayout indented{"\n  ",      ": ",        "[\n    ", ",\n    ", "\n  ]",
                                     "{\n      ", ",\n      ", "\n    }", "\n}"};
    return layout == BackupLayout::Indented ? indented : compact;
  }
};

// Which tables are read before the others: those whose rows the check of other tables looks up
// (workspaces for every table, workflows for the runs). Their rows come last in the text (its
// members are in ascending name order), so they wait in a text of their own; every other table
// goes straight into the sink as it is read.
bool read_first(const BackupTableSpec& spec) { return spec.key == "workspaces" || spec.key == "workflows"; }

// One value of a row copied out of the statement (a text's bytes are in its batch's `texts`).
struct CopiedValue {
  Kind kind = Kind::null;
  std::int64_t integer = 0;      // kind integer
  double number = 0;             // kind other_number: a stored real
  std::size_t at = 0, size = 0;  // kind text
};

// Rows of a table copied out of the statement, one after another, each row's values in the
// table's column order.
struct CopiedRows {
  std::string texts;
  std::vector<CopiedValue> values;
  std::size_t rows = 0;

  void clear() {
    texts.clear();
    values.clear();
    rows = 0;
  }
};

// Batches of rows go from the thread that reads them to a thread that writes them as text, one
// batch at a time in order (here, as each batch is handed over, where no thread can be had). A
// failure of the writing is thrown on the reading thread at its next hand-over or at finish(),
// and the writing ends with it.
class RowHandoff {
 public:
  explicit RowHandoff(std::function<void(const CopiedRows&)> write) : write_(std::move(write)) {
    for (auto& batch : batches_) free_.push_back(&batch);
    filling_ = take_free();
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      // Each batch is written as it is handed over.
    }
  }
  // Batches not yet written are dropped.
  ~RowHandoff() {
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
      dropped_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  RowHandoff(const RowHandoff&) = delete;
  RowHandoff& operator=(const RowHandoff&) = delete;

  // The batch the reading thread fills.
  CopiedRows& filling() { return *filling_; }

  // The batch filled so far goes to the writing thread; another one is then being filled.
  void hand_over() {
    if (!thread_.joinable()) return write_here();
    if (!filling_->rows) return;
    std::unique_lock lock(mutex_);
    rethrow_failure();
    full_.push_back(filling_);
    changed_.notify_all();
    changed_.wait(lock, [&] { return !free_.empty() || failure_; });
    rethrow_failure();
    filling_ = take_free();
  }

  // Hands over the batch being filled and waits until every batch is written.
  void finish() {
    if (!thread_.joinable()) return write_here();
    hand_over();
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
    }
    changed_.notify_all();
    thread_.join();
    rethrow_failure();
  }

 private:
  // Where no thread can be had: writes the batch being filled, unless a batch failed before.
  void write_here() {
    rethrow_failure();
    try {
      if (filling_->rows) write_(*filling_);
    } catch (...) {
      failure_ = std::current_exception();
      throw;
    }
    filling_->clear();
  }

  CopiedRows* take_free() {
    CopiedRows* batch = free_.back();
    free_.pop_back();
    batch->clear();
    return batch;
  }

  void rethrow_failure() {
    if (failure_) std::rethrow_exception(failure_);
  }

  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return !full_.empty() || ended_; });
      if (full_.empty() || dropped_) return;
      CopiedRows* batch = full_.front();
      full_.pop_front();
      lock.unlock();
      std::exception_ptr failure;
      try {
        write_(*batch);
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      free_.push_back(batch);
      changed_.notify_all();
      if (failure) {
        failure_ = failure;
        return;
      }
    }
  }

  std::function<void(const CopiedRows&)> write_;
  std::array<CopiedRows, 3> batches_;
  CopiedRows* filling_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<CopiedRows*> full_;
  std::vector<CopiedRows*> free_;
  std::exception_ptr failure_;
  bool ended_ = false, dropped_ = false;
  std::thread thread_;
};

// Rows read and checked before their batch goes to be written as text.
constexpr std::size_t kRowsABatch = 256;

// Reads every row of one table as it is stored, checks it (up to the table's first refusal,
// which is kept) and writes the rows into the sink as a JSON array, members in ascending name
// order, offering the sink each row. The rows are written as text on a thread of their own while
// the next ones are read and checked; a failure is that of the first row that has one, as if
// each row had been written as soon as it was read.
void write_table(Database& db, const BackupTableSpec& spec, const TextLayout& layout, BackupCheck& check,
                 std::optional<std::string>& refusal, TextSink& sink) {
  const std::string key(spec.key);
  const std::size_t columns = spec.columns.size();
  const auto order = sorted_positions(spec);
  std::vector<std::string> names;  // each as `"name":`, with the layout's blank
  for (const auto& column : spec.columns) {
    std::string name;
    append_json_string(name, column.name);
    names.push_back(name + std::string(layout.colon));
  }
  const int data_json = spec.column_position(kDataJson);
  const int action_config_json = spec.column_position(kActionConfigJson);
  auto column_value = [](const std::vector<BackupValue>& values, int position) {
    return position >= 0 ? values[static_cast<std::size_t>(position)] : BackupValue{};
  };
  std::vector<BackupValue> values(columns);
  std::vector<double> numbers(columns);
  check.begin_table(spec);

  bool first_row = true;
  // Writes a batch of rows as text (on the writing thread). Throws SnapshotFailure or TextSinkError.
  auto write_rows = [&](const CopiedRows& batch) {
    std::string& out = sink.text();
    for (std::size_t row = 0; row < batch.rows; ++row) {
      const CopiedValue* copied = batch.values.data() + row * columns;
      out += first_row ? layout.rows_open : layout.row_sep;
      first_row = false;
      out += layout.row_open;
      for (std::size_t k = 0; k < order.size(); ++k) {
        const std::size_t position = order[k];
        if (k) out += layout.column_sep;
        out += names[position];
        const CopiedValue& value = copied[position];
        switch (value.kind) {
          case Kind::null:
            out += "null";
            break;
          case Kind::integer:
            append_json_integer(out, value.integer);
            break;
          case Kind::text:
            // Text that is not well-formed UTF-8 fails the whole snapshot, whatever the check
            // found; its string is looked at once, as it is written.
            if (!append_json_string(out, std::string_view(batch.texts).substr(value.at, value.size)))
              throw SnapshotFailure{"Could not encode local " + key + ": " + std::string(spec.columns[position].name) +
                                    " holds text that is not valid UTF-8"};
            break;
          default:  // a stored real, written as the JSON library writes numbers
            out += nlohmann::ordered_json(value.number).dump();
        }
      }
      out += layout.row_close;
      sink.offer();
    }
  };

  RowHandoff handoff(write_rows);
  std::optional<SnapshotFailure> failed;
  try {
    auto stmt = db.prepare(select_sql(spec));
    sqlite3_stmt* h = stmt.handle();
    while (stmt.step()) {
      for (std::size_t k = 0; k < order.size(); ++k) {
        const std::size_t position = order[k];
        const int c = static_cast<int>(position);
        BackupValue& value = values[position];
        value = BackupValue{};
        switch (sqlite3_column_type(h, c)) {
          case SQLITE_NULL:
            value.kind = Kind::null;
            break;
          case SQLITE_INTEGER:
            value.kind = Kind::integer;
            value.integer = sqlite3_column_int64(h, c);
            break;
          case SQLITE_FLOAT:
            value.kind = Kind::other_number;
            numbers[position] = sqlite3_column_double(h, c);
            break;
          case SQLITE_BLOB:
            // The row's members before it are written first: a text among them that is not
            // UTF-8 fails first.
            for (std::size_t before = 0; before < k; ++before) {
              const std::size_t at = order[before];
              std::string ignored;
              if (values[at].kind == Kind::text && !append_json_string(ignored, values[at].text))
                throw SnapshotFailure{"Could not encode local " + key + ": " + std::string(spec.columns[at].name) +
                                      " holds text that is not valid UTF-8"};
            }
            throw DbError("JSON cannot hold BLOB values");
          default: {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(h, c));
            value.kind = Kind::text;
            value.text = std::string_view(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(h, c)));
          }
        }
      }
      if (!refusal)
        refusal = check.row(values, column_value(values, data_json), column_value(values, action_config_json));

      CopiedRows& batch = handoff.filling();
      for (std::size_t position = 0; position < columns; ++position) {
        const BackupValue& value = values[position];
        CopiedValue& copied = batch.values.emplace_back();
        copied.kind = value.kind;
        copied.integer = value.integer;
        copied.number = numbers[position];
        if (value.kind == Kind::text) {
          copied.at = batch.texts.size();
          copied.size = value.text.size();
          batch.texts += value.text;
        }
      }
      if (++batch.rows == kRowsABatch) handoff.hand_over();
    }
  } catch (const DbError& e) {
    failed = SnapshotFailure{"Could not snapshot local " + key + ": " + e.what()};
  } catch (const SnapshotFailure& e) {
    failed = e;
  }
  // The rows read before a failure are written first: a failure of theirs comes first.
  handoff.finish();
  if (failed) throw *failed;
  sink.text() += first_row ? "[]" : layout.rows_close;
}

// Writes a bundle's text into the sink: its members in ascending name order, each table's
// array written by `write_rows(index in the table list, sink)`.
template <class WriteRows>
void write_bundle(TextSink& sink, BackupLayout layout, const std::string& exported_at, WriteRows&& write_rows) {
  const TextLayout& punctuation = TextLayout::of(layout);
  std::vector<std::pair<std::string_view, std::size_t>> members;  // name, table index (kTables.size(): none)
  members.emplace_back("exported_at", kTables.size());
  members.emplace_back("version", kTables.size());
  for (std::size_t i = 0; i < kTables.size(); ++i) members.emplace_back(kTables[i].key, i);
  std::sort(members.begin(), members.end());
  std::string& out = sink.text();
  out += '{';
  for (std::size_t m = 0; m < members.size(); ++m) {
    const auto& [name, table] = members[m];
    if (m) out += ',';
    out += punctuation.member_start;
    append_json_string(out, name);
    out += punctuation.colon;
    if (name == "exported_at")
      append_json_string(out, exported_at);
    else if (name == "version")
      out += '1';
    else
      write_rows(table, sink);
  }
  out += punctuation.bundle_close;
  sink.offer();
}

// Writes the text of a bundle without rows.
void write_empty_bundle(TextSink& sink, BackupLayout layout, const std::string& exported_at) {
  write_bundle(sink, layout, exported_at, [](std::size_t, TextSink& out) { out.text() += "[]"; });
}

// ---- The restore, read from text ----

// A bundle the check refuses: its sentence, as it is.
struct Refusal {
  std::string text;
};

struct RestoreFailure {
  std::string text;
};

// The value at the cursor as the check sees it; a string's characters are kept in `buffer`.
BackupValue read_value(JsonCursor& cursor, std::string& buffer) {
  BackupValue value;
  switch (cursor.peek()) {
    case '"':
      cursor.read_string(buffer);
      value.kind = Kind::text;
      value.text = buffer;
      break;
    case 'n':
      cursor.skip();
      value.kind = Kind::null;
      break;
    case '{':
    case '[':
    case 't':
    case 'f':
      cursor.skip();
      value.kind = Kind::other;
      break;
    default: {
      const JsonNumber number = read_json_number(cursor.skip());
      switch (number.kind) {
        case JsonNumber::Kind::integer:
          value.kind = Kind::integer;
          value.integer = number.integer;
          break;
        case JsonNumber::Kind::unsigned_integer:
          value.kind = Kind::unsigned_integer;
          value.unsigned_integer = number.unsigned_integer;
          break;
        case JsonNumber::Kind::floating:
          value.kind = Kind::other_number;
      }
    }
  }
  return value;
}

void bind_value(Database& db, Statement& stmt, int index, const BackupValue& value) {
  int rc = SQLITE_OK;
  sqlite3_stmt* h = stmt.handle();
  switch (value.kind) {
    case Kind::absent:
    case Kind::null:
      rc = sqlite3_bind_null(h, index);
      break;
    case Kind::unsigned_integer:
      if (value.unsigned_integer > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        throw RestoreFailure{"Backup contains an unsupported database value."};
      rc = sqlite3_bind_int64(h, index, static_cast<sqlite3_int64>(value.unsigned_integer));
      break;
    case Kind::integer:
      rc = sqlite3_bind_int64(h, index, value.integer);
      break;
    case Kind::text:
      // The text is kept until the row was stepped, so SQLite may read it in place.
      rc = sqlite3_bind_text64(h, index, value.text.data(), value.text.size(), SQLITE_STATIC, SQLITE_UTF8);
      break;
    default:
      throw RestoreFailure{"Backup contains an unsupported database value."};
  }
  if (rc != SQLITE_OK) throw DbError(db.last_error());
}

// Reads the rows of one table from the text of its array, checking each in turn (unless `check`
// is null: rows of a text that passed the check as it stands) and handing every row that passed
// to `take(values)` (one value per column, in list order). Throws Refusal.
template <class Take>
void read_table_rows(const BackupTableSpec& spec, std::optional<std::string_view> rows, BackupCheck* check,
                     Take&& take) {
  if (!rows || !rows->starts_with('[')) throw Refusal{BackupCheck::missing_table(spec)};
  if (check) check->begin_table(spec);
  // One slot per column in list order, then data_json and action_config_json where the table
  // has no column of that name.
  const std::size_t columns = spec.columns.size();
  const int data_json_column = spec.column_position(kDataJson);
  const int action_config_column = spec.column_position(kActionConfigJson);
  const std::size_t data_json = data_json_column >= 0 ? static_cast<std::size_t>(data_json_column) : columns;
  const std::size_t action_config_json =
      action_config_column >= 0 ? static_cast<std::size_t>(action_config_column) : columns + 1;
  auto slot_of = [&](std::string_view name) -> std::size_t {
    for (std::size_t i = 0; i < columns; ++i)
      if (spec.columns[i].name == name) return i;
    if (name == kDataJson) return data_json;
    if (name == kActionConfigJson) return action_config_json;
    return columns + 2;  // not read
  };
  std::vector<BackupValue> values(columns + 2);
  std::vector<std::string> texts(columns + 2);

  JsonCursor cursor(*rows);
  cursor.enter();
  std::string name;
  while (cursor.next_item()) {
    if (cursor.peek() != '{') throw Refusal{BackupCheck::row_not_an_object(spec)};
    std::fill(values.begin(), values.end(), BackupValue{});
    cursor.enter();
    while (cursor.next_member(name)) {
      const std::size_t slot = slot_of(name);
      if (slot < values.size())
        values[slot] = read_value(cursor, texts[slot]);
      else
        cursor.skip();
    }
    const auto row = std::span<const BackupValue>(values).first(columns);
    if (!check) {
      take(row);
      continue;
    }
    if (auto message = check->row(row, values[data_json], values[action_config_json]))
      throw Refusal{std::move(*message)};
    take(row);
  }
}

// Checks (see read_table_rows) and inserts the rows of one table from the text of its array.
// Throws Refusal, RestoreFailure or DbError.
void restore_table(Database& db, const BackupTableSpec& spec, std::optional<std::string_view> rows,
                   BackupCheck* check) {
  auto stmt = db.prepare(insert_sql(spec));
  read_table_rows(spec, rows, check, [&](std::span<const BackupValue> values) {
    for (std::size_t i = 0; i < values.size(); ++i) bind_value(db, stmt, static_cast<int>(i + 1), values[i]);
    stmt.step();
    stmt.reset();
  });
}

// Where the five tables' arrays stand in a bundle's text.
using BundleTables = std::array<std::optional<std::string_view>, 5>;

// How a restore reads the rows, and what it asks before it commits.
struct RestoreRules {
  // The text passed check_backup_text as it stands: its rows are not checked again.
  bool checked = false;
  // Asked once every row is in: false refuses the restore with `changed`, nothing changed.
  const std::function<bool()>* still_same = nullptr;
  std::string_view changed;
};

// Where a bundle's members stand in its text (the last one of a name given twice).
struct BundleText {
  std::optional<std::string_view> version, exported_at;
  BundleTables tables;
};

// Finds the members of a bundle's text (well-formed) and checks its own: the check's sentence
// when it is no bundle.
Result<BundleText> locate_members(std::string_view text) {
  JsonCursor bundle(text);
  if (bundle.peek() != '{') return fail(BackupCheck::not_an_object());
  BundleText found;
  bundle.enter();
  std::string name;
  while (bundle.next_member(name)) {
    const std::string_view value = bundle.skip();
    if (name == "version") found.version = value;
    if (name == "exported_at") found.exported_at = value;
    for (std::size_t i = 0; i < kTables.size(); ++i)
      if (name == kTables[i].key) found.tables[i] = value;
  }
  std::string version_text, exported_at_text;
  auto value_at = [](std::optional<std::string_view> at, std::string& buffer) {
    if (!at) return BackupValue{};
    JsonCursor cursor(*at);
    return read_value(cursor, buffer);
  };
  if (auto message =
          BackupCheck::head(value_at(found.version, version_text), value_at(found.exported_at, exported_at_text)))
    return fail(std::move(*message));
  return found;
}

// The beginnings of a restore's failures; the library's text follows.
constexpr std::string_view kBeginFailed = "Could not begin local backup restoration: ";
constexpr std::string_view kPreserved = "Backup restoration failed; previous data was preserved: ";
constexpr std::string_view kCommitFailed = "Could not commit local backup restoration: ";

// An index of a backup table that is there to find rows, not to keep them unique: its name and
// the statement that makes it.
struct LookupIndex {
  std::string name;
  std::string sql;
};

// The lookup indexes of the five tables, as the schema holds them. Throws DbError.
std::vector<LookupIndex> lookup_indexes(Database& db) {
  std::string tables = "?";
  for (std::size_t i = 1; i < kTables.size(); ++i) tables += ", ?";
  auto stmt = db.prepare(
      "SELECT s.name, s.sql FROM sqlite_schema AS s WHERE s.type = 'index' AND s.sql IS NOT NULL AND s.tbl_name IN (" +
      tables +
      ") AND (SELECT l.\"unique\" FROM pragma_index_list(s.tbl_name) AS l WHERE l.name = s.name) = 0 "
      "ORDER BY s.name");
  int at = 1;
  for (const auto& spec : kTables) stmt.bind(at++, spec.table);
  std::vector<LookupIndex> indexes;
  while (stmt.step()) indexes.push_back({stmt.text(0), stmt.text(1)});
  return indexes;
}

// The most memory a restore takes for pages of a database (128 MiB).
constexpr std::size_t kMostRestoreMemoryKib = 131072;

// The memory a restore's own connection keeps pages of the database in: about as many bytes as
// the bundle's text has (from 2 MiB, SQLite's own default, to 128 MiB), so that the rows and the
// indexes being built stay in memory instead of being written out and read back as they grow.
// Set before the database's health check reads every page: the pages it read are then still in
// memory when the old rows are deleted (each page of a table is read to free it), and the new
// rows take the very pages, and the memory, the old ones held.
std::string restore_cache_pragma(std::size_t text_bytes) {
  const std::size_t kib = std::clamp<std::size_t>(text_bytes / 1024, 2048, kMostRestoreMemoryKib);
  return "PRAGMA cache_size = -" + std::to_string(kib);
}

// Where a restore writes the rows: into the database itself, or into a new file that takes its
// place once it holds them all (a failed commit of that file changes nothing of the database).
enum class RowsInto { database, new_file };

// Replaces every row of the five tables with the bundle's (`text_bytes` long), in one write
// transaction on `db`, a connection of this restore alone. A refusal or failure leaves every
// table as it was.
Result<> replace_tables(Database& db, const BundleTables& tables, std::size_t text_bytes, const RestoreRules& rules,
                        RowsInto into = RowsInto::database) {
  std::optional<Transaction> transaction;
  try {
    // References are checked once, over the whole database, when every row is in (below):
    // the tables are then emptied at once instead of row by row, and no insert looks its
    // references up. The setting holds for this connection only.
    db.exec("PRAGMA foreign_keys = OFF");
    db.exec(restore_cache_pragma(text_bytes));
    // Every row is replaced, and the pages the old rows free are taken again by the new ones as
    // they go in: zeroing each freed page first would only write the whole database one more time.
    db.exec("PRAGMA secure_delete = FAST");
    transaction.emplace(db, Transaction::Kind::Immediate);
  } catch (const DbError& e) {
    return fail(std::string(kBeginFailed) + e.what());
  }

  std::string failure;
  bool refused = false;
  try {
    // The lookup indexes go first and are made anew once every row is in: one sort each,
    // instead of one descent per row and index; the transaction holds their removal too.
    const std::vector<LookupIndex> indexes = lookup_indexes(db);
    for (const auto& index : indexes) db.exec("DROP INDEX " + sql_identifier(index.name));
    // Children first: runs, workflows, settings, records, workspaces.
    for (std::size_t index : {3, 2, 4, 1, 0}) db.exec("DELETE FROM " + sql_identifier(kTables[index].table));
    BackupCheck check;
    for (std::size_t i = 0; i < kTables.size(); ++i)
      restore_table(db, kTables[i], tables[i], rules.checked ? nullptr : &check);
    for (const auto& index : indexes) db.exec(index.sql);
    // Every reference of every table must hold, as it would have row by row.
    if (db.prepare("PRAGMA foreign_key_check").step()) throw DbError("FOREIGN KEY constraint failed");
    if (rules.still_same && !(*rules.still_same)()) throw Refusal{std::string(rules.changed)};
  } catch (const Refusal& e) {
    failure = e.text;
    refused = true;
  } catch (const DbError& e) {
    failure = e.what();
  } catch (const RestoreFailure& e) {
    failure = e.text;
  }
  if (!failure.empty()) {
    if (auto rollback_error = transaction->rollback())
      return fail("Backup restoration failed: " + failure + "; rollback also failed: " + *rollback_error);
    if (refused) return fail(std::move(failure));
    return fail(std::string(kPreserved) + failure);
  }
  try {
    transaction->commit();
  } catch (const DbError& e) {
    if (into == RowsInto::new_file) return fail(std::string(kPreserved) + e.what());
    return fail(std::string(kCommitFailed) + e.what());
  }
  return {};
}

std::uint64_t unix_ms_now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

// The file a restore builds the restored data in, beside the database. What an interrupted
// restore left of it is removed before the next one begins.
std::filesystem::path building_path(const HostContext& host) { return host.data_dir / ".lindenvale.db.restore.tmp"; }

void remove_building(const std::filesystem::path& building) {
  std::error_code ignored;
  for (const char* ending : {"", "-journal", "-wal", "-shm"})
    std::filesystem::remove(building.string() + ending, ignored);
}

// How the database a restore replaces is laid out, for a new file that is to take its place page
// by page: the same page size (a database in write-ahead-log mode takes no pages of another
// size) and the same schema.
struct DatabaseLayout {
  bool write_ahead_log = false;
  std::int64_t page_size = 0;
  std::int64_t auto_vacuum = 0;
  std::vector<std::string> schema;  // tables first, then indexes, views and triggers
  bool only_backup_tables = true;   // the file holds no table but the five of a backup
};

// Throws DbError (a file too damaged to read its schema, or a busy one).
DatabaseLayout read_layout(Database& db) {
  DatabaseLayout layout;
  auto value = [&](const char* pragma) {
    auto stmt = db.prepare(pragma);
    if (!stmt.step()) throw DbError(std::string("no answer to ") + pragma);
    return stmt;
  };
  layout.write_ahead_log = value("PRAGMA journal_mode").text(0) == "wal";
  layout.page_size = value("PRAGMA page_size").integer(0);
  layout.auto_vacuum = value("PRAGMA auto_vacuum").integer(0);
  auto stmt = db.prepare(
      "SELECT type, name, sql FROM sqlite_schema WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
      "ORDER BY CASE type WHEN 'table' THEN 0 WHEN 'index' THEN 1 WHEN 'view' THEN 2 ELSE 3 END, rowid");
  while (stmt.step()) {
    const std::string name = stmt.text(1);
    if (stmt.text(0) == "table" &&
        std::none_of(kTables.begin(), kTables.end(), [&](const BackupTableSpec& spec) { return spec.table == name; }))
      layout.only_backup_tables = false;
    layout.schema.push_back(stmt.text(2));
  }
  return layout;
}

// A new database at `file` (none may be there; ":memory:" for one in memory) laid out as `layout`
// (the local schema where it is null), empty; on failure the library's text. The file is of this
// restore alone and only used once it is complete: it keeps its rollback journal in memory and is
// never flushed to the disk while it is built.
Result<Database> create_new_database(const std::filesystem::path& file, const char* vfs, const DatabaseLayout* layout) {
  auto created = open_database(file, {.create = true, .one_thread = true, .vfs = vfs});
  if (!created) return fail(std::move(created).error());
  try {
    if (layout && layout->page_size > 0) created->exec("PRAGMA page_size = " + std::to_string(layout->page_size));
    if (layout) created->exec("PRAGMA auto_vacuum = " + std::to_string(layout->auto_vacuum));
    created->exec("PRAGMA journal_mode = MEMORY");
    created->exec("PRAGMA synchronous = OFF");
    Transaction transaction(*created, Transaction::Kind::Immediate);
    if (!layout) created->exec(kLocalSchemaSql);
    if (layout)
      for (const std::string& statement : layout->schema) created->exec(statement);
    transaction.commit();
  } catch (const DbError& e) {
    return fail(e.what());
  }
  return std::move(*created);
}

// Writes the file's data out to the disk.
Result<> flush_file(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) {
    const std::string reason = error_text(errno);
    if (fd >= 0) ::close(fd);
    return fail("the restored database could not be written out: " + reason);
  }
  ::close(fd);
  return {};
}

// The restore onto a damaged database: the bundle goes into a new file with the local schema,
// which then takes the database's name; the damaged file is set aside beside it, never written
// to. A refused bundle leaves the damaged file as it was and no new file behind.
Result<> restore_into_new_database(const HostContext& host, const BundleTables& tables, std::size_t text_bytes,
                                   const RestoreRules& rules) {
  const std::filesystem::path database = host.database_path();
  const std::filesystem::path building = building_path(host);
  {
    auto created = create_new_database(building, host.database_vfs_name(), nullptr);
    if (!created) {
      remove_building(building);
      return fail("Could not prepare a new local business database: " + created.error());
    }
    if (auto built = replace_tables(*created, tables, text_bytes, rules, RowsInto::new_file); !built) {
      created = Database();
      remove_building(building);
      return built;
    }
  }  // closed before it is flushed and takes the name
  if (auto flushed = flush_file(building); !flushed) {
    remove_building(building);
    return fail(std::string(kPreserved) + flushed.error());
  }
  // Nothing of the program may go on with the damaged file once the new one has its name.
  if (host.release_database) host.release_database();
  auto set_aside = set_damaged_database_aside(database, building, unix_ms_now());
  if (!set_aside) {
    remove_building(building);
    return fail(std::string(kPreserved) + set_aside.error());
  }
  return {};
}

// The checkpoints restores leave to run after they answered.
LaterCheckpoints& restore_checkpoints() {
  static LaterCheckpoints checkpoints;
  return checkpoints;
}

// What the health check of the database found: nothing wrong, its damage, or why it could not
// look (the sentence to answer).
struct Health {
  std::optional<std::string> damage;
  std::optional<std::string> failure;
};

// Checks every page of the database, on a connection of its own.
Health check_health(const HostContext& host) {
  Health health;
  auto opened = open_local_database(host.database_path(), host.database_vfs_name());
  if (!opened) {
    health.failure = std::move(opened).error();
    return health;
  }
  try {
    health.damage = database_damage(opened->handle());
  } catch (const DbError& e) {
    health.failure = std::string(kBeginFailed) + e.what();
  }
  return health;
}

// Replaces a sound database's rows by building the restored data in a new file beside it and
// then copying that file's pages into it in one commit (`live` is this restore's connection to
// the database, laid out as `layout`). Other writers wait from before the rows are built until
// the copy ends, then write into the restored data; readers of a database in write-ahead-log
// mode read what it held until then. The database's pages are checked meanwhile, on another
// thread where the log lets them be read beside the lock, else first; a damaged database is
// restored into a new file instead. A refusal or failure leaves the database as it was and no
// new file behind.
Result<> restore_by_copy(const HostContext& host, Database& live, const DatabaseLayout& layout,
                         const BundleTables& tables, std::size_t text_bytes, const RestoreRules& rules) {
  const std::filesystem::path building = building_path(host);
  auto restore_into_new_file = [&] {
    live = Database();  // a damaged file is closed before it is set aside
    return restore_into_new_database(host, tables, text_bytes, rules);
  };
  std::future<Health> pending;
  std::optional<Health> health;
  auto checked = [&]() -> const Health& {
    if (!health) health = pending.get();
    return *health;
  };
  if (layout.write_ahead_log) {
    // On its own thread (here, when asked for, where no thread can be had).
    pending = std::async(std::launch::async | std::launch::deferred, [&host] { return check_health(host); });
  } else {
    health = check_health(host);
    if (health->failure) return fail(*health->failure);
    if (health->damage) return restore_into_new_file();
  }
  // Every way out waits for the check first: its thread reads the database.
  auto failed = [&](std::string failure) -> Result<> {
    checked();
    remove_building(building);
    return fail(std::move(failure));
  };

  // A bundle whose rows fit the memory a restore may take is built in memory: the database takes
  // its pages from there, and nothing is written beside it. A larger one is built in the file.
  const bool in_memory = text_bytes / 1024 <= kMostRestoreMemoryKib;
  auto created = create_new_database(in_memory ? std::filesystem::path(":memory:") : building,
                                     in_memory ? nullptr : host.database_vfs_name(), &layout);
  if (!created) return failed(std::string(kPreserved) + created.error());
  Database& fresh = *created;
  std::optional<DatabaseCopy> copy;
  try {
    copy.emplace(live, fresh);
  } catch (const DbError& e) {
    if (!checked().damage) return failed(std::string(kBeginFailed) + e.what());
  }
  if (copy) {
    if (auto built = replace_tables(fresh, tables, text_bytes, rules, RowsInto::new_file); !built) {
      copy.reset();
      return failed(std::move(built).error());
    }
  }
  if (checked().failure || checked().damage) {
    copy.reset();
    fresh = Database();
    remove_building(building);
    if (checked().failure) return fail(*checked().failure);
    return restore_into_new_file();
  }
  try {
    copy->complete();
  } catch (const DbError& e) {
    copy.reset();
    return failed(std::string(kCommitFailed) + e.what());
  }
  copy.reset();
  fresh = Database();
  remove_building(building);
  // The log now holds every page of the database: they are copied into the file once the restore
  // has answered, rather than by the next writer, whose commit would otherwise wait for them. A
  // checkpoint that cannot finish leaves the rest to a later one.
  if (layout.write_ahead_log) restore_checkpoints().start(std::move(live));
  return {};
}

}  // namespace

int BackupTableSpec::column_position(std::string_view name) const {
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (columns[i].name == name) return static_cast<int>(i);
  return -1;
}

const std::array<BackupTableSpec, 5>& backup_tables() { return kTables; }

std::optional<std::string> validate_backup_bundle(const nlohmann::json& bundle) { return validate_bundle(bundle); }
std::optional<std::string> validate_backup_bundle(const nlohmann::ordered_json& bundle) {
  return validate_bundle(bundle);
}

nlohmann::ordered_json new_backup_bundle(Database& db) {
  std::string text;
  StringSink sink(text);
  write_empty_bundle(sink, BackupLayout::Compact, database_clock(db));
  sink.flush();
  return nlohmann::ordered_json::parse(text);
}

Result<> write_backup_snapshot(const HostContext& host, TextSink& sink, BackupLayout layout) {
  if (host.data_dir.empty())
    return fail(std::string("Could not locate the local business database: ") + kDataFolderUnknown);
  const auto path = host.database_path();
  std::error_code ec;
  const bool exists = std::filesystem::exists(path, ec);
  if (ec) return fail("Could not inspect the local business database: " + ec.message());

  if (!exists) {
    // An empty bundle with the database library's clock, from a connection of its own in memory.
    auto memory = open_database(":memory:", {.create = true, .one_thread = true});
    if (!memory) return fail("Could not prepare an empty recovery snapshot: " + memory.error());
    std::string exported_at;
    try {
      exported_at = database_clock(*memory);
    } catch (const DbError& e) {
      return fail(std::string("Could not prepare an empty recovery snapshot: ") + e.what());
    }
    try {
      write_empty_bundle(sink, layout, exported_at);
      sink.flush();
    } catch (const TextSinkError& e) {
      return fail(e.what());
    }
    return {};
  }

  auto opened = open_local_database(path, host.database_vfs_name());
  if (!opened) return fail(std::move(opened).error());
  Database& db = *opened;
  std::optional<Transaction> transaction;
  try {
    transaction.emplace(db, Transaction::Kind::Deferred);
  } catch (const DbError& e) {
    return fail(std::string("Could not begin a consistent recovery snapshot: ") + e.what());
  }

  std::string failure;
  std::string exported_at;
  try {
    exported_at = database_clock(db);
  } catch (const DbError& e) {
    failure = std::string("Could not read the time of the recovery snapshot: ") + e.what();
  }
  // Each table's first refusal; the check's answer is that of the first table in list order
  // that has one, as if the tables had been checked in that order (no table's rules look at a
  // table that comes after it in the list).
  std::array<std::optional<std::string>, kTables.size()> refusals;
  try {
    if (failure.empty()) {
      const TextLayout& punctuation = TextLayout::of(layout);
      BackupCheck check;
      std::array<std::string, kTables.size()> waiting;
      for (std::size_t i = 0; i < kTables.size(); ++i) {
        if (!read_first(kTables[i])) continue;
        StringSink kept(waiting[i]);
        write_table(db, kTables[i], punctuation, check, refusals[i], kept);
        kept.flush();
      }
      write_bundle(sink, layout, exported_at, [&](std::size_t i, TextSink& out) {
        if (!read_first(kTables[i])) return write_table(db, kTables[i], punctuation, check, refusals[i], out);
        out.text() += waiting[i];
        std::string().swap(waiting[i]);
      });
      sink.flush();
    }
  } catch (const SnapshotFailure& e) {
    failure = e.text;
  } catch (const TextSinkError& e) {
    failure = e.what();
  }
  if (failure.empty()) {
    for (auto& refusal : refusals) {
      if (!refusal) continue;
      failure = std::move(*refusal);
      break;
    }
  }
  if (!failure.empty()) {
    if (auto rollback_error = transaction->rollback())
      failure += "; recovery snapshot rollback also failed: " + *rollback_error;
    return fail(std::move(failure));
  }
  try {
    transaction->commit();
  } catch (const DbError& e) {
    return fail(std::string("Could not finish the recovery snapshot: ") + e.what());
  }
  return {};
}

Result<> write_backup_snapshot(const HostContext& host, std::string& out, BackupLayout layout) {
  StringSink sink(out);
  return write_backup_snapshot(host, sink, layout);
}

Result<nlohmann::ordered_json> build_backup_snapshot(const HostContext& host) {
  std::string text;
  if (auto written = write_backup_snapshot(host, text); !written) return fail(std::move(written).error());
  return nlohmann::ordered_json::parse(text);
}

Result<CheckedBackupText> check_backup_text_whole(std::string_view text) {
  Result<BundleText> found = locate_members(text);
  if (!found) return fail(std::move(found).error());
  CheckedBackupText checked;
  try {
    BackupCheck check;
    for (std::size_t i = 0; i < kTables.size(); ++i)
      read_table_rows(kTables[i], found->tables[i], &check, [&](std::span<const BackupValue>) { ++checked.counts[i]; });
  } catch (const Refusal& e) {
    return fail(e.text);
  }
  // Every table was found (a missing one is refused above).
  for (std::size_t i = 0; i < kTables.size(); ++i)
    checked.tables[i] = {static_cast<std::size_t>(found->tables[i]->data() - text.data()), found->tables[i]->size()};
  return checked;
}

Result<BackupRowCounts> check_backup_text(std::string_view text) {
  Result<CheckedBackupText> checked = check_backup_text_whole(text);
  if (!checked) return fail(std::move(checked).error());
  return checked->counts;
}

namespace {

// Replaces all five tables with the rows found in a bundle's text (`text_bytes` long): through a
// new file copied into the database, in place when the database holds tables a backup does not
// know (they keep their rows), or, when it is damaged, into a new file that takes its name.
Result<> restore_tables(const HostContext& host, const BundleTables& tables, std::size_t text_bytes,
                        const RestoreRules& rules) {
  if (host.data_dir.empty())
    return fail(std::string("Could not locate the local business database: ") + kDataFolderUnknown);
  // One restore at a time looks at the file and writes: a second one finds what the first left,
  // and never sets aside a file the first has just put in place.
  static std::mutex one_at_a_time;
  std::lock_guard lock(one_at_a_time);
  // The last restore's checkpoint ends first: its connection is closed before this restore may set
  // the file aside.
  restore_checkpoints().wait();
  remove_building(building_path(host));  // what an interrupted restore left
  {
    // A copy into a database in write-ahead-log mode puts every page into the log: its writes are
    // gathered into large ones (core/gathered_log_writes.h, which wants `synchronous` at FULL).
    const char* gathering = gathered_log_writes_vfs(host.database_vfs_name());
    auto opened = open_local_database(host.database_path(), gathering ? gathering : host.database_vfs_name());
    if (!opened) return fail(std::move(opened).error());
    std::optional<DatabaseLayout> layout;
    try {
      opened->exec("PRAGMA synchronous = FULL");  // as the gathered log writes want it
      layout = read_layout(*opened);
    } catch (const DbError&) {
      // A file too damaged to read its schema is named so by the check below.
    }
    if (layout && layout->only_backup_tables) return restore_by_copy(host, *opened, *layout, tables, text_bytes, rules);
    try {
      opened->exec(restore_cache_pragma(text_bytes));
    } catch (const DbError&) {
      // As above.
    }
    try {
      if (!database_damage(opened->handle())) return replace_tables(*opened, tables, text_bytes, rules);
    } catch (const DbError& e) {
      return fail(std::string(kBeginFailed) + e.what());
    }
  }  // a damaged file is closed before it is set aside
  return restore_into_new_database(host, tables, text_bytes, rules);
}

}  // namespace

void wait_for_restore_checkpoint() { restore_checkpoints().wait(); }

Result<> restore_backup_text(const HostContext& host, std::string_view text) {
  Result<BundleText> found = locate_members(text);
  if (!found) return fail(std::move(found).error());
  return restore_tables(host, found->tables, text.size(), RestoreRules{});
}

Result<> restore_checked_backup_text(const HostContext& host, std::string_view text, const CheckedBackupText& checked,
                                     const std::function<bool()>& still_same, std::string_view changed) {
  BundleTables tables;
  for (std::size_t i = 0; i < kTables.size(); ++i) {
    const auto [at, size] = checked.tables[i];
    if (at > text.size() || size > text.size() - at) return fail(std::string(changed));
    tables[i] = text.substr(at, size);
  }
  return restore_tables(host, tables, text.size(),
                        RestoreRules{.checked = true, .still_same = &still_same, .changed = changed});
}

}  // namespace ostrabel
