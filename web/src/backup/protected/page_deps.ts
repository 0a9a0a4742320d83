// What the protected backups engine uses in the running page: the host's store, the page's
// export and restore, confirmed downloads, the web view's dialogs and this web view's storage.
import { offer_file_download, saved_download } from '../../host/downloads';
import { is_desktop_runtime } from '../../host/runtime';
import { export_backup_bundle, restore_backup_bundle } from '../backup_transfer';
import { save_recovery_copy } from '../recovery_copies';
import type { ProtectedBackupsDeps } from './protected_backups';
import { host_protected_store } from './protected_store';

export function page_protected_backups_deps(): ProtectedBackupsDeps {
  return {
    is_desktop: is_desktop_runtime,
    store: host_protected_store,
    export_bundle: export_backup_bundle,
    restore_bundle: restore_backup_bundle,
    save_recovery_copy: (value, file_name) => save_recovery_copy(value, file_name),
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
