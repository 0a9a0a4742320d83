// Reads every row of a hosted table, page by page in the order of its keys: each page asks for
// the rows after the last key of the one before, so that rows written meanwhile never shift a
// page, and a key seen twice stops the read.
import { hosted_rest_request, type HostedSession } from './request';

export const PAGE_SIZE = 500;
export const INVALID_PAGE_MESSAGE = 'Cloud returned an invalid page. Sync stopped to protect saved records.';
export const UNSTABLE_KEY_MESSAGE = 'Cloud returned a record without a stable key.';
export const REPEATED_KEY_MESSAGE = 'Cloud pagination repeated a record. Retry sync.';

type Row = Record<string, unknown>;

/** A value written for a filter: in double quotes, backslashes and double quotes escaped. */
export const quoted = (value: string) => `"${value.replace(/[\\"]/g, (c) => `\\${c}`)}"`;

/** The filter that continues after a row: one key greater, or the first equal and the second greater. */
export function after_filter(keys: readonly [string] | readonly [string, string], last: readonly string[]): string {
  if (keys.length === 1) return `${keys[0]}=gt.${encodeURIComponent(last[0])}`;
  const [first, second] = keys;
  const logic = `(${first}.gt.${quoted(last[0])},and(${first}.eq.${quoted(last[0])},${second}.gt.${quoted(last[1])}))`;
  return `or=${encodeURIComponent(logic)}`;
}

function key_of(row: unknown, keys: readonly string[]): string[] {
  if (row === null || typeof row !== 'object' || Array.isArray(row)) throw new Error(UNSTABLE_KEY_MESSAGE);
  return keys.map((key) => {
    const value = (row as Row)[key];
    if (typeof value !== 'string' || value === '') throw new Error(UNSTABLE_KEY_MESSAGE);
    return value;
  });
}

export async function select_all_pages<T extends Row = Row>(
  table: string,
  columns: readonly string[],
  keys: readonly [string] | readonly [string, string],
  session: HostedSession | null,
  options: { signal?: AbortSignal } = {},
): Promise<T[]> {
  const rows: T[] = [];
  const seen = new Set<string>();
  let last: string[] | null = null;
  const order = keys.map((key) => `${key}.asc`).join(',');
  for (;;) {
    const filter = last ? `&${after_filter(keys, last)}` : '';
    const page = await hosted_rest_request(
      `${table}?select=${columns.join(',')}&order=${order}&limit=${PAGE_SIZE}${filter}`,
      session,
      { signal: options.signal },
    );
    if (!Array.isArray(page)) throw new Error(INVALID_PAGE_MESSAGE);
    if (page.length === 0) return rows;
    for (const row of page) {
      const key = key_of(row, keys);
      const text = JSON.stringify(key);
      if (seen.has(text)) throw new Error(REPEATED_KEY_MESSAGE);
      seen.add(text);
      rows.push(row as T);
      last = key;
    }
  }
}
