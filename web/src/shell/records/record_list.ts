// Changes to the records page's list after one of its own saves or deletes: the row of that
// record is replaced or removed where it stands, so that the module is not listed again.
import type { ModuleRecord } from '../../data/types';
import { to_record_row, type RecordRow } from './record_rows';

/**
 * The list with the stored form of a saved record: its row replaced in place, or put first
 * when the list does not hold it yet (a new record is the most recently updated one).
 */
export function with_stored_record(rows: readonly RecordRow[], record: ModuleRecord): readonly RecordRow[] {
  const row = to_record_row(record);
  const at = rows.findIndex((candidate) => candidate.record.id === record.id);
  if (at < 0) return [row, ...rows];
  const next = rows.slice();
  next[at] = row;
  return next;
}

/** The list without the row of that record; the same list when it holds no such row. */
export function without_record(rows: readonly RecordRow[], record_id: string): readonly RecordRow[] {
  const at = rows.findIndex((candidate) => candidate.record.id === record_id);
  if (at < 0) return rows;
  return [...rows.slice(0, at), ...rows.slice(at + 1)];
}
