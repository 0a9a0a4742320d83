// How the running page reads, saves and restores backup files: its own export and restore, the
// recovery copy saved as a download, and the web view's confirmation dialog.
import { export_backup_bundle, open_backup_file, restore_opened_backup } from '../backup_transfer';
import { save_recovery_copy } from '../recovery_copies';
import type { BackupFileSteps } from './backup_files';

export function page_backup_file_steps(): BackupFileSteps {
  return {
    export_bundle: export_backup_bundle,
    open_file: open_backup_file,
    restore_file: restore_opened_backup,
    save_json_file: (value, file_name) => save_recovery_copy(value, file_name),
    confirm: (message) => window.confirm(message),
    now: () => new Date(),
  };
}
