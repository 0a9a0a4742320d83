// The host's store of protected backup files, as the page calls it. Every call names its
// folder; failures reject with an Error whose message is the host's sentence.
import { invoke } from '../../host/bridge';
import { as_error } from '../../data/store';

export interface ProtectedBackupFile {
  name: string;
  path: string;
  /** The file's last write time in milliseconds since 1970. */
  modified_ms: number;
  size: number;
}

export interface ProtectedBackupContents extends ProtectedBackupFile {
  /** The envelope text. */
  contents: string;
}

export interface ProtectedBackupWriteResult {
  path: string;
  removed: number;
  saved_at: string;
  kept_recent: number;
  kept_daily: number;
  kept_weekly: number;
  kept_total: number;
  /** Why an old snapshot could not be removed after the new one was saved; "" when none. */
  prune_error: string;
}

export interface BackupDirectorySuggestion {
  path: string;
  provider: string;
  cloud_detected: boolean;
}

export interface ProtectedStore {
  suggest(): Promise<BackupDirectorySuggestion>;
  list(directory: string): Promise<ProtectedBackupFile[]>;
  write(directory: string, contents: string, retention: number): Promise<ProtectedBackupWriteResult>;
  read(directory: string, name: string): Promise<ProtectedBackupContents>;
  read_latest(directory: string): Promise<ProtectedBackupContents>;
}

async function call<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return await invoke<T>(cmd, args);
  } catch (error) {
    throw as_error(error);
  }
}

/** The store of the desktop host. */
export const host_protected_store: ProtectedStore = {
  suggest: () => call('suggest_backup_directory'),
  list: (directory) => call('list_protected_backups', { directory }),
  write: (directory, contents, retention) => call('write_protected_backup', { directory, contents, retention }),
  read: (directory, name) => call('read_protected_backup', { directory, name }),
  read_latest: (directory) => call('read_latest_protected_backup', { directory }),
};
