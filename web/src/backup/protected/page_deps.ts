// What the protected backups engine uses in the running page: the host's store and the files
// chosen in its chooser, the page's backup files and restore, confirmed downloads, the web view's dialogs and this web view's
// storage.
import { offer_file_download, saved_download } from '../../host/downloads';
import { is_desktop_runtime } from '../../host/runtime';
import {
  forget_host_backup,
  open_host_backup,
  restore_backup_bundle,
  restore_host_backup,
  save_backup_file,
} from '../backup_transfer';
import type { ProtectedBackupsDeps } from './protected_backups';
import { host_protected_store } from './protected_store';

export function page_protected_backups_deps(): ProtectedBackupsDeps {
  return {
    is_desktop: is_desktop_runtime,
    store: host_protected_store,
    chosen_files: { open: open_host_backup, restore: restore_host_backup, forget: forget_host_backup },
    restore_bundle: restore_backup_bundle,
    save_backup_file,
    // The link is released at once: the recovery key stays in the page no longer than needed.
    save_text_file: (text, file_name, type) =>
      saved_download(file_name, () => offer_file_download([text], type, file_name, 0)),
    confirm: (message) => window.confirm(message),
    prompt: (message) => window.prompt(message),
    reload: () => window.location.reload(),
    now: () => new Date(),
    storage: window.localStorage,
  };
}
