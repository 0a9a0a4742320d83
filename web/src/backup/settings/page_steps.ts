// How the running page reads, saves and restores backup files: the backup files written by the
// host (or offered as downloads in the browser), the files chosen in the host's chooser or the
// browser's, its own restore, and the web view's confirmation dialog.
import { forget_host_backup, open_backup_file, restore_opened_backup, save_backup_file } from '../backup_transfer';
import type { BackupFileSteps } from './backup_files';

export function page_backup_file_steps(): BackupFileSteps {
  return {
    save_backup_file,
    open_file: open_backup_file,
    restore_file: restore_opened_backup,
    close_file: async (chosen) => {
      if (!(chosen instanceof Blob)) await forget_host_backup(chosen);
    },
    confirm: (message) => window.confirm(message),
    now: () => new Date(),
  };
}
