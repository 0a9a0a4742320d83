#pragma once
// The backup bundle: one JSON object holding a complete copy of the five tables of business
// data. One static table list drives the snapshot, the check and the restore, so SQL
// identifiers only ever come from here; every value is bound.
#include <array>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/host_context.h"
#include "core/local_database.h"
#include "core/result.h"
#include "core/text_sink.h"

namespace ostrabel {

// How the check treats a column's value.
enum class BackupColumnRule {
  RequiredText,  // a string that is not blank after trimming Unicode white space
  Text,          // any string, empty allowed
  Enabled,       // the JSON integer 0 or 1
  Attempts,      // a JSON integer from 0 to INT64_MAX
  NullableText,  // absent, null or any string
};

struct BackupColumn {
  std::string_view name;
  BackupColumnRule rule;
};

struct BackupTableSpec {
  std::string_view key;    // member of the bundle
  std::string_view table;  // table of the local database
  std::span<const BackupColumn> columns;

  // The position of a column in this table's order; -1 when the table has none of that name.
  [[nodiscard]] int column_position(std::string_view name) const;
};

// The five tables in an order that puts every referenced table before the tables that
// reference it (snapshot, check and inserts follow it; deletes run in reverse).
const std::array<BackupTableSpec, 5>& backup_tables();

// Checks a bundle without changing it; answers the first failure's sentence, or nothing.
std::optional<std::string> validate_backup_bundle(const nlohmann::json& bundle);
std::optional<std::string> validate_backup_bundle(const nlohmann::ordered_json& bundle);

// How a text holding embedded JSON reads: a JSON object, some other JSON value, or no JSON at all.
enum class EmbeddedJson { Object, NotObject, Invalid };
EmbeddedJson classify_embedded_json(std::string_view text);

// True when the text is empty or only Unicode white space.
bool is_blank_text(std::string_view utf8);

// `version` 1, the database's own clock as `exported_at`, five empty arrays, members in
// ascending name order. Throws DbError.
nlohmann::ordered_json new_backup_bundle(Database& db);

// How a bundle's text is laid out: compact (the host's answer, the plaintext of a protected
// backup), or indented by two spaces as JSON.stringify(bundle, null, 2) writes it (the files a
// person saves).
enum class BackupLayout { Compact, Indented };

// A consistent snapshot of the local database in one read transaction, written into `sink` as
// the JSON text of a bundle that passed the check, straight from the rows as they are read:
// the members of the bundle and of every row in ascending name order, text as strings,
// integers as numbers, NULL as null. An empty bundle when the database file does not exist yet
// (no file is created). On failure its sentence (a sink's own included), and the sink holds
// part of a text.
Result<> write_backup_snapshot(const HostContext& host, TextSink& sink, BackupLayout layout = BackupLayout::Compact);
// The same, appended to a text.
Result<> write_backup_snapshot(const HostContext& host, std::string& out, BackupLayout layout = BackupLayout::Compact);

// The same snapshot as a value (for writers that keep it whole, such as recovery files).
Result<nlohmann::ordered_json> build_backup_snapshot(const HostContext& host);

// How many rows a bundle holds, table by table in list order.
using BackupRowCounts = std::array<std::size_t, 5>;

// Checks a bundle given as its JSON text (well-formed, as is_json_text checks) row by row, with
// the sentences of validate_backup_bundle, as a restore reads it, touching no database: its row
// counts, or the first refusal.
Result<BackupRowCounts> check_backup_text(std::string_view text);

// What the check learned of a bundle's text: its row counts, and where each table's array stands
// in the text (offset and length, table by table in list order).
struct CheckedBackupText {
  BackupRowCounts counts{};
  std::array<std::pair<std::size_t, std::size_t>, 5> tables{};
};
// The same check, answering what it learned.
Result<CheckedBackupText> check_backup_text_whole(std::string_view text);

// Replaces all five tables with the rows of a bundle given as its JSON text (well-formed, as
// is_json_text checks), in one write transaction: each row is checked as it is read, with the
// sentences of validate_backup_bundle, and inserted. A refusal or failure leaves every table as
// it was. A damaged database file (core/database_health.h) is not written to: the rows go into
// a new file that takes its name, and the damaged one is set aside beside it
// (backup/damaged_database.h).
Result<> restore_backup_text(const HostContext& host, std::string_view bundle);

// The same restore of a text that passed check_backup_text_whole exactly as it stands (`checked`
// is what that check learned): the text and its rows are not checked again. `still_same` is asked
// once every row is in, before the commit: false refuses the restore with `changed` and changes
// nothing. The caller makes sure, at the latest in `still_same`, that the text is the one
// checked: the reading of any other text stays within it and fails or is refused without a change.
Result<> restore_checked_backup_text(const HostContext& host, std::string_view text, const CheckedBackupText& checked,
                                     const std::function<bool()>& still_same, std::string_view changed);

// A restore of a database in write-ahead-log mode answers once the restored data is committed
// to the log; the log is copied into the file after that, on a thread of its own (readers and
// writers go on meanwhile). Returns once that copy has ended.
void wait_for_restore_checkpoint();

}  // namespace ostrabel
