// The backup subsystem's host commands: backup export and restore, the protected backup files
// and the batch record insert of imports. The bodies decode their arguments and shape replies;
// the work is in backup_bundle, protected_backup_store and record_import.
#include "backup/backup_bundle.h"
#include "backup/backup_check.h"
#include "backup/backup_file.h"
#include "backup/chosen_backup.h"
#include "backup/protected_backup_store.h"
#include "backup/protected_snapshot.h"
#include "backup/record_import.h"
#include "core/args.h"
#include "core/command_registry.h"
#include "core/json_check.h"
#include "core/json_cursor.h"

namespace ostrabel {

namespace {

// The bundle is written and read as text: a business's whole data is never built as one value,
// and a long answer goes into its memory file as its rows are read.
CommandResult export_desktop_backup(const nlohmann::json&, const HostContext& host) {
  return CommandResult::success_streamed([&](TextSink& sink) { return write_backup_snapshot(host, sink); });
}

// A backup file written by the host into the download folder, straight from the rows: the page
// holds none of the data. Replies with the file's name and path once it is on disk.
CommandResult save_desktop_backup_file(const nlohmann::json& args, const HostContext& host) {
  const std::string file_name = ArgReader("save_desktop_backup_file", args).text("file_name");
  Result<std::filesystem::path> saved = save_backup_file(host, file_name);
  if (!saved) return CommandResult::failure(std::move(saved).error());
  nlohmann::ordered_json reply;
  reply["name"] = saved->filename().string();
  reply["path"] = saved->string();
  return CommandResult::success(std::move(reply));
}

// The bundle comes as a JSON value, or as a text holding one: the text of a backup file as the
// page read it, handed over without being parsed and written out again. A text that holds no
// JSON is no bundle.
CommandResult restore_desktop_backup(std::string_view args, const HostContext& host) {
  const std::string_view bundle = arg_text("restore_desktop_backup", args, "bundle");
  if (!bundle.starts_with('"')) return CommandResult::from(restore_backup_text(host, bundle));
  std::string file_text;
  JsonCursor(bundle).read_string(file_text);
  if (!is_json_text(file_text, kMaxArgsDepth)) return CommandResult::failure(BackupCheck::not_an_object());
  return CommandResult::from(restore_backup_text(host, file_text));
}

CommandResult insert_desktop_records_batch(const nlohmann::json& args, const HostContext& host) {
  ArgReader reader("insert_desktop_records_batch", args);
  const auto workspace_id = reader.text("workspaceId");
  const auto& records = reader.list("records");
  return CommandResult::from(insert_record_batch(host, workspace_id, records));
}

// The protected backup store (its bodies named *_command beside the store's own functions): each
// command names its folder; nothing is kept between calls but
// the files themselves and this installation's tag.

nlohmann::ordered_json file_reply(const ProtectedBackupFile& file) {
  nlohmann::ordered_json reply;
  reply["name"] = file.name;
  reply["path"] = file.path.string();
  reply["modified_ms"] = file.modified_ms;
  reply["size"] = file.size;
  return reply;
}

bool is_folder(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

std::filesystem::path existing_backup_folder(const std::string& directory) {
  std::filesystem::path folder = validate_backup_folder(directory);
  if (!is_folder(folder)) throw BackupStoreError("Protected backup folder does not exist.");
  return folder;
}

CommandResult contents_reply(const ProtectedBackupContents& read) {
  nlohmann::ordered_json reply = file_reply(read.file);
  reply["contents"] = read.contents;
  return CommandResult::success(std::move(reply));
}

template <class Body>
CommandResult store_call(Body&& body) {
  try {
    return body();
  } catch (const BackupStoreError& e) {
    return CommandResult::failure(e.what());
  }
}

// The file a call names in the folder, checked as read_protected_backup checks it.
std::string named_backup(const std::string& raw_name) {
  const std::string_view name = trim_ascii_whitespace(raw_name);
  if (name.empty() || name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos)
    throw BackupStoreError("Protected backup filename is invalid.");
  if (name == "." || name == ".." || !is_protected_backup_file(name))
    throw BackupStoreError("Ostrabel will only read protected backup files from the configured backup folder.");
  return std::string(name);
}

// The newest file of this installation in the folder.
std::string newest_backup(const std::filesystem::path& folder, const HostContext& host) {
  const auto tag = read_backup_device_tag(host.data_dir);
  const auto files = tag ? list_own_backups(folder, *tag) : std::vector<ProtectedBackupFile>{};
  if (files.empty()) throw BackupStoreError("No protected Ostrabel backup was found in this folder.");
  return files.front().name;
}

CommandResult read_protected_backup_command(const nlohmann::json& args, const HostContext&) {
  ArgReader r("read_protected_backup", args);
  const std::string directory = r.text("directory");
  const std::string raw_name = r.text("name");
  return store_call([&] {
    const std::filesystem::path folder = existing_backup_folder(directory);
    return contents_reply(read_protected_backup_file(folder, named_backup(raw_name)));
  });
}

CommandResult write_reply(const ProtectedBackupWrite& write) {
  nlohmann::ordered_json reply;
  reply["path"] = write.path.string();
  reply["removed"] = write.prune.removed;
  reply["saved_at"] = write.saved_at;
  reply["kept_recent"] = write.prune.kept_recent;
  reply["kept_daily"] = write.prune.kept_daily;
  reply["kept_weekly"] = write.prune.kept_weekly;
  reply["kept_total"] = write.prune.kept_total;
  reply["prune_error"] = write.prune.error;
  return CommandResult::success(std::move(reply));
}

CommandResult write_protected_backup_command(const nlohmann::json& args, const HostContext& host) {
  ArgReader r("write_protected_backup", args);
  const std::string directory = r.text("directory");
  const std::string contents = r.text("contents");
  const std::uint64_t retention = r.u64("retention");
  return store_call([&] {
    return write_reply(write_protected_backup(host.data_dir, directory, contents, retention, current_time_ms()));
  });
}

CommandResult list_protected_backups_command(const nlohmann::json& args, const HostContext& host) {
  const std::string directory = ArgReader("list_protected_backups", args).text("directory");
  return store_call([&] {
    const std::filesystem::path folder = validate_backup_folder(directory);
    nlohmann::ordered_json reply = nlohmann::ordered_json::array();
    if (!is_folder(folder)) return CommandResult::success(std::move(reply));
    const auto tag = read_backup_device_tag(host.data_dir);
    if (!tag) return CommandResult::success(std::move(reply));  // this installation wrote none yet
    for (const auto& file : list_own_backups(folder, *tag)) reply.push_back(file_reply(file));
    return CommandResult::success(std::move(reply));
  });
}

CommandResult suggest_backup_directory_command(const nlohmann::json&, const HostContext&) {
  const BackupDirectorySuggestion suggestion = suggest_backup_directory();
  nlohmann::ordered_json reply;
  reply["path"] = suggestion.path.string();
  reply["provider"] = suggestion.provider;
  reply["cloud_detected"] = suggestion.cloud_detected;
  return CommandResult::success(std::move(reply));
}

CommandResult read_latest_protected_backup_command(const nlohmann::json& args, const HostContext& host) {
  const std::string directory = ArgReader("read_latest_protected_backup", args).text("directory");
  return store_call([&] {
    const std::filesystem::path folder = existing_backup_folder(directory);
    return contents_reply(read_protected_backup_file(folder, newest_backup(folder, host)));
  });
}

// A protected backup written by the host from the database, encrypted with the recovery key the
// page hands over for this call: the page holds none of the data. Its reply is
// write_protected_backup's.
CommandResult write_protected_snapshot_command(const nlohmann::json& args, const HostContext& host) {
  ArgReader r("write_protected_snapshot", args);
  const std::string directory = r.text("directory");
  const std::string key = r.text("recovery_key");
  const std::uint64_t retention = r.u64("retention");
  return store_call(
      [&] { return write_reply(write_protected_snapshot(host, directory, key, retention, current_time_ms())); });
}

// The file a test or protected restore names: `name` in the folder, or this installation's
// newest file when `name` is empty.
std::pair<std::filesystem::path, std::string> chosen_backup(const std::string& directory, const std::string& name,
                                                            const HostContext& host) {
  std::filesystem::path folder = existing_backup_folder(directory);
  std::string chosen = trim_ascii_whitespace(name).empty() ? newest_backup(folder, host) : named_backup(name);
  return {std::move(folder), std::move(chosen)};
}

// A recovery test made by the host: the file read back, decrypted with the key and its bundle
// checked row by row, nothing written. The reply names the file and counts the bundle's
// businesses, records and workflows; `refusal` is the check's sentence for a bundle that is not
// sound (null when it is).
CommandResult test_protected_backup_command(const nlohmann::json& args, const HostContext& host) {
  ArgReader r("test_protected_backup", args);
  const std::string directory = r.text("directory");
  const std::string name = r.text("name");
  const std::string key = r.text("recovery_key");
  return store_call([&] {
    const auto [folder, chosen] = chosen_backup(directory, name, host);
    const OpenedProtectedBackup opened = open_protected_backup(folder, chosen, key);
    const Result<BackupRowCounts> counts = check_backup_text(opened.plaintext.text());
    nlohmann::ordered_json reply = file_reply(opened.file);
    const auto count_of = [&](std::string_view table) -> std::size_t {
      return counts ? backup_row_count(*counts, table) : 0;
    };
    reply["workspaces"] = count_of("workspaces");
    reply["records"] = count_of("records");
    reply["workflows"] = count_of("workflows");
    reply["refusal"] = counts ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(counts.error());
    return CommandResult::success(std::move(reply));
  });
}

// Replaces all data with a protected backup of the folder, decrypted by the host with the key.
CommandResult restore_protected_backup_command(const nlohmann::json& args, const HostContext& host) {
  ArgReader r("restore_protected_backup", args);
  const std::string directory = r.text("directory");
  const std::string name = r.text("name");
  const std::string key = r.text("recovery_key");
  return store_call([&] {
    const auto [folder, chosen] = chosen_backup(directory, name, host);
    OpenedProtectedBackup opened = open_protected_backup(folder, chosen, key);
    return CommandResult::from(restore_backup_text(host, opened.plaintext.text()));
  });
}

const CommandRegistration kCommands{{
    {"export_desktop_backup", RunMode::spawned, export_desktop_backup},
    {"save_desktop_backup_file", RunMode::spawned, save_desktop_backup_file},
    {"restore_desktop_backup", RunMode::spawned, nullptr, restore_desktop_backup},
    {"insert_desktop_records_batch", RunMode::spawned, insert_desktop_records_batch},
    // Short file work: run on the request handler.
    {"read_protected_backup", RunMode::inline_call, read_protected_backup_command},
    {"write_protected_backup", RunMode::inline_call, write_protected_backup_command},
    {"list_protected_backups", RunMode::inline_call, list_protected_backups_command},
    {"suggest_backup_directory", RunMode::inline_call, suggest_backup_directory_command},
    {"read_latest_protected_backup", RunMode::inline_call, read_latest_protected_backup_command},
    // Whole backups written, tested and restored by the host: long work, run on the worker pool.
    {"write_protected_snapshot", RunMode::spawned, write_protected_snapshot_command},
    {"test_protected_backup", RunMode::spawned, test_protected_backup_command},
    {"restore_protected_backup", RunMode::spawned, restore_protected_backup_command},
}};

}  // namespace

}  // namespace ostrabel
