// The recovery copies of the conflicts synchronisation resolved, kept in this browser,
// newest first, five at most.
import type { SyncConflict } from './types';

export const CONFLICT_BACKUPS_KEY = 'lindenvale.cloud.conflict-backups';
const KEPT_BACKUPS = 5;

export interface ConflictBackup {
  /** ISO time. */
  saved_at: string;
  conflicts: SyncConflict[];
}

/** The kept copies; unreadable storage reads as none. */
export function read_conflict_backups(): ConflictBackup[] {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(CONFLICT_BACKUPS_KEY) ?? '[]');
    return Array.isArray(parsed) ? (parsed as ConflictBackup[]) : [];
  } catch {
    return [];
  }
}

/** Puts a copy of the conflicts first and keeps five; a failed write is ignored (the merge already stands). */
export function save_conflict_backup(conflicts: readonly SyncConflict[], now: Date = new Date()): void {
  if (conflicts.length === 0) return;
  try {
    const entry: ConflictBackup = { saved_at: now.toISOString(), conflicts: [...conflicts] };
    localStorage.setItem(
      CONFLICT_BACKUPS_KEY,
      JSON.stringify([entry, ...read_conflict_backups()].slice(0, KEPT_BACKUPS)),
    );
  } catch {
    // Storage full or refused: the conflicts are still answered to the caller.
  }
}
