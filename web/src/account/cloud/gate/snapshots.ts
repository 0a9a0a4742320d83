// Small questions about a copy of the business data that the gate asks before it decides.
import { COLLECTION_NAMES, pick_newer_row, rows_equal, type DataSnapshot } from '../sync';

export function is_empty_snapshot(snapshot: DataSnapshot): boolean {
  return COLLECTION_NAMES.every((name) => snapshot[name].length === 0);
}

export function has_business(snapshot: DataSnapshot): boolean {
  return snapshot.workspaces.length > 0;
}

function row_key(row: unknown): string {
  if (row === null || typeof row !== 'object') return '';
  const r = row as Record<string, unknown>;
  if (typeof r.id === 'string') return r.id;
  if (typeof r.workspace_id === 'string' && typeof r.setting_key === 'string')
    return `${r.workspace_id}::${r.setting_key}`;
  return '';
}

/**
 * The rows of `local` that replacing the browser copy by `cloud` would lose: rows the cloud does
 * not hold, and rows it holds in another version that is older than the browser's. Null when
 * there are none.
 */
export function rows_missing_from(local: DataSnapshot, cloud: DataSnapshot): Partial<DataSnapshot> | null {
  const missing: Partial<Record<keyof DataSnapshot, unknown[]>> = {};
  let any = false;
  for (const name of COLLECTION_NAMES) {
    const by_key = new Map<string, unknown>();
    for (const row of cloud[name]) by_key.set(row_key(row), row);
    const rows = (local[name] as unknown[]).filter((row) => {
      const key = row_key(row);
      if (!by_key.has(key)) return true;
      const remote = by_key.get(key);
      return !rows_equal(row, remote) && pick_newer_row(row, remote) === row;
    });
    if (rows.length > 0) {
      missing[name] = rows;
      any = true;
    }
  }
  return any ? (missing as Partial<DataSnapshot>) : null;
}
