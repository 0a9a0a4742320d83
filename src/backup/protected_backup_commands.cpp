/*
 * Command handlers for protected backups. Each one reads the arguments its command names through
 * an ArgReader labelled with that command's name, then answers not_available_yet("Protected
 * backups") without using the values read. cmd_suggest_backup_directory reads no arguments at all.
 */
#include "app/args.h"
#include "app/commands.h"

namespace ostrabel {

CommandResult cmd_read_protected_backup(const nlohmann::json& args, const HostContext&) {
  ArgReader r("read_protected_backup", args);
  r.text("directory");
  r.text("name");
  return not_available_yet("Protected backups");
}

CommandResult cmd_write_protected_backup(const nlohmann::json& args, const HostContext&) {
  ArgReader r("write_protected_backup", args);
  r.text("directory");
  r.text("contents");
  r.u64("retention");
  return not_available_yet("Protected backups");
}

CommandResult cmd_list_protected_backups(const nlohmann::json& args, const HostContext&) {
  ArgReader("list_protected_backups", args).text("directory");
  return not_available_yet("Protected backups");
}

CommandResult cmd_suggest_backup_directory(const nlohmann::json&, const HostContext&) {
  return not_available_yet("Protected backups");
}

CommandResult cmd_read_latest_protected_backup(const nlohmann::json& args, const HostContext&) {
  ArgReader("read_latest_protected_backup", args).text("directory");
  return not_available_yet("Protected backups");
}

}  // namespace ostrabel
