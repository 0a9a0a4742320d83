// How the running page reads, saves and restores backup files: the backup files written by the
// host (or offered as downloads in the browser), its own restore, and the web view's
// confirmation dialog.
import { open_backup_file, restore_opened_backup, save_backup_file } from '../backup_transfer';
import type { BackupFileSteps } from './backup_files';

export function page_backup_file_steps(): BackupFileSteps {
  return {
    save_backup_file,
    open_file: open_backup_file,
    restore_file: restore_opened_backup,
    confirm: (message) => window.confirm(message),
    now: () => new Date(),
  };
}
