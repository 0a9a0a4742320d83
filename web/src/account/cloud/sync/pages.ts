// Reads a whole hosted table in keyset pages of 500 rows.
import type { HostedSession } from '../../hosted';

export async function select_all_pages<T = Record<string, unknown>>(
  table: string,
  columns: readonly string[],
  session: HostedSession,
): Promise<T[]> {
  void [table, columns, session];
  throw new Error('not yet');
}
