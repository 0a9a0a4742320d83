// Reads a whole hosted table in keyset pages of 500 rows: each page continues after the key of
// the last row of the one before, so rows added or removed meanwhile never shift a page.
import { hosted_rest_request, type HostedSession } from '../../hosted';

export const PAGE_SIZE = 500;
export const INVALID_PAGE_MESSAGE = 'Cloud returned an invalid page. Sync stopped to protect saved records.';
export const KEYLESS_ROW_MESSAGE = 'Cloud returned a record without a stable key.';
export const REPEATED_ROW_MESSAGE = 'Cloud pagination repeated a record. Retry sync.';

/** The columns that order a table's pages and identify its rows. */
export function page_keys(table: string): readonly string[] {
  if (table === 'workspace_settings') return ['workspace_id', 'setting_key'];
  if (table === 'workspace_members') return ['workspace_id', 'user_id'];
  return ['id'];
}

/** A value inside an `or` filter: in double quotes, with backslashes and double quotes escaped. */
function quoted(value: string): string {
  return `"${value.replace(/\\/g, '\\\\').replace(/"/g, '\\"')}"`;
}

/** The filter that continues after the last row's key values; every value is URL-encoded. */
export function after_filter(keys: readonly string[], last: readonly string[]): string {
  if (keys.length === 1) return `${keys[0]}=gt.${encodeURIComponent(last[0])}`;
  const [first, second] = keys;
  const filter = `(${first}.gt.${quoted(last[0])},and(${first}.eq.${quoted(last[0])},${second}.gt.${quoted(last[1])}))`;
  return `or=${encodeURIComponent(filter)}`;
}

function key_values(row: unknown, keys: readonly string[]): string[] {
  const values = keys.map((key) =>
    row !== null && typeof row === 'object' ? (row as Record<string, unknown>)[key] : undefined,
  );
  if (!values.every((value) => typeof value === 'string' && value !== '')) throw new Error(KEYLESS_ROW_MESSAGE);
  return values as string[];
}

/** Every row of a table, the given columns, in key order. */
export async function select_all_pages<T = Record<string, unknown>>(
  table: string,
  columns: readonly string[],
  session: HostedSession,
): Promise<T[]> {
  const keys = page_keys(table);
  const base = `${table}?select=${columns.map(encodeURIComponent).join(',')}&order=${keys.map((key) => `${key}.asc`).join(',')}&limit=${PAGE_SIZE}`;
  const rows: T[] = [];
  const seen = new Set<string>();
  let last: string[] | null = null;
  for (;;) {
    const page: unknown = await hosted_rest_request(last ? `${base}&${after_filter(keys, last)}` : base, session);
    if (!Array.isArray(page)) throw new Error(INVALID_PAGE_MESSAGE);
    if (page.length === 0) return rows;
    for (const row of page) {
      const values = key_values(row, keys);
      const identity = JSON.stringify(values);
      if (seen.has(identity)) throw new Error(REPEATED_ROW_MESSAGE);
      seen.add(identity);
      rows.push(row as T);
      last = values;
    }
  }
}
