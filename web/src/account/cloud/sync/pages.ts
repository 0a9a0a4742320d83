// Reads a whole hosted table of synchronisation in keyset pages of 500 rows, ordered by the
// table's keys.
import { select_all_pages as select_pages_by_keys, type HostedSession } from '../../hosted';

/** The columns that order a table's pages and identify its rows. */
export function page_keys(table: string): readonly [string] | readonly [string, string] {
  if (table === 'workspace_settings') return ['workspace_id', 'setting_key'];
  if (table === 'workspace_members') return ['workspace_id', 'user_id'];
  return ['id'];
}

/** Every row of a table, the given columns, in key order. */
export async function select_all_pages<T = Record<string, unknown>>(
  table: string,
  columns: readonly string[],
  session: HostedSession,
): Promise<T[]> {
  return (await select_pages_by_keys(table, columns, page_keys(table), session)) as T[];
}
