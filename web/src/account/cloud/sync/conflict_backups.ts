// The recovery copies of the conflicts a synchronisation resolved, kept in this browser.
import type { SyncConflict } from './types';

export const CONFLICT_BACKUPS_KEY = 'lindenvale.cloud.conflict-backups';

export interface ConflictBackup {
  saved_at: string;
  conflicts: SyncConflict[];
}

export function read_conflict_backups(): ConflictBackup[] {
  throw new Error('not yet');
}

export function save_conflict_backup(conflicts: readonly SyncConflict[], now: Date = new Date()): void {
  void [conflicts, now];
  throw new Error('not yet');
}
