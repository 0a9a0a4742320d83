// How rows are compared: a normal form that ignores `updated_at`, the textual form of
// JSON columns and times, and key order; the time of a row; and the fingerprint of a copy.
import { canonical_json_text } from '../../../data/json';
import { COLLECTION_NAMES, type DataSnapshot } from './types';

const JSON_COLUMNS = ['data_json', 'action_config_json', 'result_json'];
const TIME_COLUMNS = ['created_at', 'started_at', 'finished_at'];
/** The columns that give a row its time, first present and readable one wins. */
const ROW_TIME_COLUMNS = ['updated_at', 'finished_at', 'started_at', 'created_at'];

function is_object(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function parsed_json(value: unknown): unknown {
  if (typeof value !== 'string') return value;
  try {
    return JSON.parse(value);
  } catch {
    return value;
  }
}

/** Milliseconds of a time written as text or number, or null when it does not parse. */
function time_value(value: unknown): number | null {
  if (typeof value !== 'string' && typeof value !== 'number') return null;
  if (typeof value === 'string' && value.trim() === '') return null;
  const ms = new Date(value).getTime();
  return Number.isFinite(ms) ? ms : null;
}

/**
 * The row in the form two rows are compared in: without `updated_at`, JSON columns parsed,
 * times as ISO-8601 UTC with milliseconds. Keys are sorted when the form is written out.
 */
export function normalise_row_for_compare(row: unknown): unknown {
  if (!is_object(row)) return row;
  const out: Record<string, unknown> = {};
  for (const [column, value] of Object.entries(row)) {
    if (column === 'updated_at') continue;
    if (JSON_COLUMNS.includes(column)) out[column] = parsed_json(value);
    else if (TIME_COLUMNS.includes(column)) {
      const ms = time_value(value);
      out[column] = ms === null ? value : new Date(ms).toISOString();
    } else out[column] = value;
  }
  return out;
}

// Rows are compared many times in one merge; their normal text is worked out once per row object.
const compare_texts = new WeakMap<object, string>();

/** The normal form of a row as text with object keys sorted at every depth. */
export function row_compare_text(row: unknown): string {
  if (!is_object(row)) return canonical_json_text(row);
  let text = compare_texts.get(row);
  if (text === undefined) {
    text = canonical_json_text(normalise_row_for_compare(row));
    compare_texts.set(row, text);
  }
  return text;
}

/** Two missing rows are equal, one missing row differs; otherwise their normal forms are compared. */
export function rows_equal(a: unknown, b: unknown): boolean {
  const a_missing = a === null || a === undefined;
  const b_missing = b === null || b === undefined;
  if (a_missing || b_missing) return a_missing && b_missing;
  return a === b || row_compare_text(a) === row_compare_text(b);
}

/** The row's time in milliseconds: its first present and readable time column; null when none. */
export function row_time(row: unknown): number | null {
  if (!is_object(row)) return null;
  for (const column of ROW_TIME_COLUMNS) {
    const value = row[column];
    if (value === null || value === undefined || value === '') continue;
    const ms = time_value(value);
    if (ms !== null) return ms;
  }
  return null;
}

/** The local row only when both times parse and the local one is strictly later; else the remote row. */
export function pick_newer_row<T>(local: T, remote: T): T {
  const local_time = row_time(local);
  const remote_time = row_time(remote);
  return local_time !== null && remote_time !== null && local_time > remote_time ? local : remote;
}

/** A text that is equal for two copies holding the same rows, whatever their order or `updated_at`. */
export function snapshot_fingerprint(snapshot: DataSnapshot): string {
  const out: Record<string, string[]> = {};
  for (const name of [...COLLECTION_NAMES].sort()) {
    const rows: readonly unknown[] = Array.isArray(snapshot[name]) ? snapshot[name] : [];
    out[name] = rows.map(row_compare_text).sort();
  }
  return JSON.stringify(out);
}
