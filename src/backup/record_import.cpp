/*
 * Checks a batch of module records and inserts it into the local database in one immediate
 * transaction. validate_record_import walks the records once and stops at the first problem: the
 * six text fields, the business, duplicate ids, then whether data_json is a JSON object.
 * insert_record_batch runs that check before anything else and then binds each record to one
 * prepared INSERT, stepping and resetting it per record. Any database error during the inserts
 * leads to a rollback, so none of the batch stays, and only a pass with no errors reaches the
 * commit.
 */
#include "backup/record_import.h"

#include <string_view>
#include <unordered_set>

#include "backup/backup_bundle.h"
#include "core/local_database.h"

namespace ostrabel {

using nlohmann::json;

namespace {

// These are the six fields every record must hold as non-blank text. The insert binds the same
// six, except that workspace_id comes from the argument, which the check has already found equal.
constexpr std::string_view kRecordFields[] = {"id",        "workspace_id", "module_id",
                                              "data_json", "created_at",   "updated_at"};

// The field's text when the record holds a non-blank text under it.
const std::string* required_text(const json& record, std::string_view field) {
  // A record that is not an object fails like a missing field, so a bare number in the batch
  // yields "Backup id is missing or invalid."
  if (!record.is_object()) return nullptr;
  auto it = record.find(field);
  if (it == record.end() || !it->is_string()) return nullptr;
  const auto& text = it->get_ref<const std::string&>();
  return is_blank_text(text) ? nullptr : &text;
}

}  // namespace

std::optional<std::string> validate_record_import(const std::string& workspace_id, const json& records) {
  if (is_blank_text(workspace_id)) return "A business is required for the record import.";
  // The set holds views into the records' own id strings, which stay alive for the whole loop.
  std::unordered_set<std::string_view> ids;
  ids.reserve(records.size());
  for (const auto& record : records) {
    // All six fields are checked before anything else in the record, so the at() and get_ref calls
    // that follow cannot throw.
    for (auto field : kRecordFields) {
      if (!required_text(record, field)) return "Backup " + std::string(field) + " is missing or invalid.";
    }
    if (record.at("workspace_id").get_ref<const std::string&>() != workspace_id)
      return "Imported records must belong to the selected business.";
    // For example, with ids "a", "b", "a", the third insert answers false and the batch is
    // refused.
    if (!ids.insert(record.at("id").get_ref<const std::string&>()).second)
      return "The record import contains duplicate IDs.";
    switch (classify_embedded_json(record.at("data_json").get_ref<const std::string&>())) {
      case EmbeddedJson::Invalid:
        return "An imported record contains invalid JSON.";
      case EmbeddedJson::NotObject:
        return "Imported record data must be an object.";
      case EmbeddedJson::Object:
        break;
    }
  }
  return std::nullopt;
}

Result<> insert_record_batch(const HostContext& host, const std::string& workspace_id, const json& records) {
  // Validation runs before the data folder is checked or the database is opened, so a bad batch
  // never touches the file.
  if (auto message = validate_record_import(workspace_id, records)) return fail(std::move(*message));
  // An empty batch passes validation trivially and succeeds without opening the database.
  if (records.empty()) return {};
  if (host.data_dir.empty())
    return fail(std::string("Could not locate the local business database: ") + kDataFolderUnknown);

  // The open already words its failure as "Could not open the local business database: ...".
  auto opened = open_local_database(host.database_path(), host.database_vfs_name());
  if (!opened) return fail(std::move(opened).error());
  Database& db = *opened;
  // The transaction is an optional so that a failure to begin it can be caught on its own and
  // worded as such.
  std::optional<Transaction> transaction;
  try {
    transaction.emplace(db, Transaction::Kind::Immediate);
  } catch (const DbError& e) {
    return fail(std::string("Could not begin the record import: ") + e.what());
  }

  // The error is kept as text rather than returned from the catch. The statement is scoped to the
  // try, so it is gone before the rollback below runs.
  std::string failure;
  try {
    auto stmt = db.prepare(
        "INSERT INTO module_records (id, workspace_id, module_id, data_json, created_at, updated_at) "
        "VALUES (?, ?, ?, ?, ?, ?)");
    sqlite3_stmt* h = stmt.handle();
    auto bind = [&](int index, const std::string& text) {
      // The batch outlives each step, so SQLite may read the texts in place.
      if (sqlite3_bind_text64(h, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8) != SQLITE_OK)
        throw DbError(db.last_error());
    };
    for (const auto& record : records) {
      bind(1, record.at("id").get_ref<const std::string&>());
      bind(2, workspace_id);
      bind(3, record.at("module_id").get_ref<const std::string&>());
      bind(4, record.at("data_json").get_ref<const std::string&>());
      bind(5, record.at("created_at").get_ref<const std::string&>());
      bind(6, record.at("updated_at").get_ref<const std::string&>());
      // The reset lets the same prepared statement run again with the next record's bindings.
      stmt.step();
      stmt.reset();
    }
  } catch (const DbError& e) {
    failure = e.what();
  }
  if (!failure.empty()) {
    // The rollback answers an error or nothing. When it fails too, both sentences reach the
    // caller.
    if (auto rollback_error = transaction->rollback())
      return fail("Record import failed: " + failure + "; rollback also failed: " + *rollback_error);
    return fail("Record import failed; no records from this batch were saved: " + failure);
  }
  try {
    transaction->commit();
  } catch (const DbError& e) {
    return fail(std::string("Could not commit the record import: ") + e.what());
  }
  return {};
}

}  // namespace ostrabel
