// Offline changes that involve records of a reversed import are kept aside in this browser,
// per user, until they can be downloaded as correction copies.
import type { SyncConflict } from './types';

export const REVERSED_IMPORT_CONFLICTS_PREFIX = 'ostrabel.import-reversal-conflicts.';

export function read_reversed_import_conflicts(user_id: string): SyncConflict[] {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(REVERSED_IMPORT_CONFLICTS_PREFIX + user_id) ?? '[]');
    return Array.isArray(parsed) ? (parsed as SyncConflict[]) : [];
  } catch {
    return [];
  }
}

/** Keeps the reversed-import conflicts that have a local row, after those already kept. */
export function save_reversed_import_conflicts(conflicts: readonly SyncConflict[], user_id: string): void {
  const kept = conflicts.filter((c) => c.reason === 'reversed-import' && c.local !== null);
  if (kept.length === 0) return;
  localStorage.setItem(
    REVERSED_IMPORT_CONFLICTS_PREFIX + user_id,
    JSON.stringify([...read_reversed_import_conflicts(user_id), ...kept]),
  );
}
