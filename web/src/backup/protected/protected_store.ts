// The host's store of protected backup files, as the page calls it. Every call names its
// folder; failures reject with an Error whose message is the host's sentence.
import { invoke } from '../../host/bridge';
import { as_error } from '../../data/store';
import type {
  BackupDirectorySuggestion,
  HostArgs,
  HostCommand,
  HostReply,
  ProtectedBackupContents,
  ProtectedBackupFile,
  ProtectedBackupWriteResult,
} from '../../host/commands';

export type {
  BackupDirectorySuggestion,
  ProtectedBackupContents,
  ProtectedBackupFile,
  ProtectedBackupWriteResult,
} from '../../host/commands';

export interface ProtectedStore {
  suggest(): Promise<BackupDirectorySuggestion>;
  list(directory: string): Promise<ProtectedBackupFile[]>;
  write(directory: string, contents: string, retention: number): Promise<ProtectedBackupWriteResult>;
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
  write: (directory, contents, retention) => call('write_protected_backup', { directory, contents, retention }),
  read: (directory, name) => call('read_protected_backup', { directory, name }),
  read_latest: (directory) => call('read_latest_protected_backup', { directory }),
};
