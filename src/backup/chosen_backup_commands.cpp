// The commands of a backup file chosen in the host's file chooser (backup/chosen_backup.h):
// choosing it, looking at it before the restore's confirmation, restoring from it, and letting
// go of it. The page names the file only by the handle the choice answered.
#include "backup/chosen_backup.h"
#include "core/args.h"
#include "core/command_registry.h"
#include "core/file_chooser.h"

namespace ostrabel {

namespace {

ChosenBackups& chosen_backups() {
  static ChosenBackups files;
  return files;
}

// The calling window's page; nothing where no window exists or it is gone.
std::optional<std::uint64_t> calling_page(const HostContext& host) {
  if (!host.file_chooser) return std::nullopt;
  return host.file_chooser->current_page(host.window_label);
}

FileChoiceRequest choice_request(ChosenBackupKind kind, const std::string& window_label) {
  FileChoiceRequest request;
  request.window_label = window_label;
  if (kind == ChosenBackupKind::plain) {
    request.title = "Choose backup file";
    request.filter_name = "Backup files (.json)";
    request.patterns = {"*.json"};
  } else {
    request.title = "Restore protected backup";
    request.filter_name = "Protected backups (.ldvbackup)";
    request.patterns = {"*.ldvbackup"};
  }
  request.content_types = {"application/json"};
  return request;
}

// Shows the chooser over the calling window and waits for the user. Replies null when the user
// cancelled, else the handle and the file's name.
CommandResult choose_backup_file(const nlohmann::json& args, const HostContext& host) {
  ArgReader reader("choose_backup_file", args);
  const std::string kind_name = reader.text("kind");
  if (kind_name != "backup" && kind_name != "protected")
    throw reader.invalid("kind", "expected \"backup\" or \"protected\"");
  const ChosenBackupKind kind = kind_name == "backup" ? ChosenBackupKind::plain : ChosenBackupKind::protected_backup;
  if (!host.file_chooser) return CommandResult::failure("Files cannot be chosen in this window.");
  std::optional<ChosenPath> chosen = host.file_chooser->choose(choice_request(kind, host.window_label));
  if (!chosen) return CommandResult::success(nullptr);
  auto file = ChosenBackupFile::open(chosen->path, kind);
  if (!file) return CommandResult::failure(std::move(file).error());
  nlohmann::ordered_json reply;
  reply["name"] = (*file)->name();
  reply["handle"] = chosen_backups().keep(host.window_label, chosen->page, std::move(*file));
  return CommandResult::success(std::move(reply));
}

CommandResult open_chosen_backup_command(const nlohmann::json& args, const HostContext& host) {
  ArgReader reader("open_chosen_backup", args);
  const std::string handle = reader.text("handle");
  const std::string key = reader.text("recovery_key");
  const std::optional<std::uint64_t> page = calling_page(host);
  auto file = page ? chosen_backups().find(handle, host.window_label, *page) : nullptr;
  if (!file) return CommandResult::failure(std::string(kChosenBackupGone));
  Result<ChosenBackupSummary> summary = open_chosen_backup(*file, key);
  if (!summary) return CommandResult::failure(std::move(summary).error());
  nlohmann::ordered_json reply;
  reply["name"] = file->name();
  reply["protected"] = summary->is_protected;
  reply["workspaces"] = summary->workspaces;
  reply["records"] = summary->records;
  reply["workflows"] = summary->workflows;
  return CommandResult::success(std::move(reply));
}

CommandResult restore_chosen_backup_command(const nlohmann::json& args, const HostContext& host) {
  ArgReader reader("restore_chosen_backup", args);
  const std::string handle = reader.text("handle");
  const std::string key = reader.text("recovery_key");
  const std::optional<std::uint64_t> page = calling_page(host);
  auto file = page ? chosen_backups().take(handle, host.window_label, *page) : nullptr;
  if (!file) return CommandResult::failure(std::string(kChosenBackupGone));
  return CommandResult::from(restore_chosen_backup(host, *file, key));
}

CommandResult forget_chosen_backup(const nlohmann::json& args, const HostContext& host) {
  chosen_backups().forget(ArgReader("forget_chosen_backup", args).text("handle"), host.window_label);
  return CommandResult::success(nullptr);
}

const CommandRegistration kCommands{{
    // The chooser waits for the user, and a whole file is read: run on the worker pool.
    {"choose_backup_file", RunMode::spawned, choose_backup_file},
    {"open_chosen_backup", RunMode::spawned, open_chosen_backup_command},
    {"restore_chosen_backup", RunMode::spawned, restore_chosen_backup_command},
    {"forget_chosen_backup", RunMode::inline_call, forget_chosen_backup},
}};

}  // namespace

}  // namespace ostrabel
