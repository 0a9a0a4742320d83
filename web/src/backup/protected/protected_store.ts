// The host's store of protected backup files, as the page calls it. Every call names its
// folder; failures reject with an Error whose message is the host's sentence. The host writes,
// tests and restores whole backups itself, from the database and with the recovery key handed
// over for the call, so that the page never holds the business data or its encrypted copy.
import { invoke } from '../../host/bridge';
import { as_error, run_tracked_write } from '../../data/store';
import { replace_all_data } from '../backup_transfer';
import type {
  BackupDirectorySuggestion,
  HostArgs,
  HostCommand,
  HostReply,
  ProtectedBackupContents,
  ProtectedBackupFile,
  ProtectedBackupTest,
  ProtectedBackupWriteResult,
} from '../../host/commands';

export type {
  BackupDirectorySuggestion,
  ProtectedBackupContents,
  ProtectedBackupFile,
  ProtectedBackupTest,
  ProtectedBackupWriteResult,
} from '../../host/commands';

export interface ProtectedStore {
  suggest(): Promise<BackupDirectorySuggestion>;
  list(directory: string): Promise<ProtectedBackupFile[]>;
  /** Writes a new protected backup of all data, encrypted with the key. */
  write_snapshot(directory: string, key: string, retention: number): Promise<ProtectedBackupWriteResult>;
  /** Decrypts and checks a file (`name` "" for the newest) without changing anything. */
  test(directory: string, name: string, key: string): Promise<ProtectedBackupTest>;
  /** Replaces all data with a file (`name` "" for the newest). */
  restore(directory: string, name: string, key: string): Promise<void>;
  read(directory: string, name: string): Promise<ProtectedBackupContents>;
  read_latest(directory: string): Promise<ProtectedBackupContents>;
}

async function call<C extends HostCommand>(cmd: C, args: HostArgs<C>): Promise<HostReply<C>> {
  try {
    return await invoke(cmd, args);
  } catch (error) {
    throw as_error(error);
  }
}

/** The store of the desktop host. */
export const host_protected_store: ProtectedStore = {
  suggest: () => call('suggest_backup_directory', {}),
  list: (directory) => call('list_protected_backups', { directory }),
  // The snapshot and the restore run under the write gate, as the page's export and restore do.
  write_snapshot: (directory, recovery_key, retention) =>
    run_tracked_write(() => call('write_protected_snapshot', { directory, recovery_key, retention })),
  test: (directory, name, recovery_key) => call('test_protected_backup', { directory, name, recovery_key }),
  restore: (directory, name, recovery_key) =>
    replace_all_data(() => call('restore_protected_backup', { directory, name, recovery_key })),
  read: (directory, name) => call('read_protected_backup', { directory, name }),
  read_latest: (directory) => call('read_latest_protected_backup', { directory }),
};
