// The hosted tables of the five collections, the columns read and written, and the upload and
// delete requests: uploads merge by key in requests of at most 500 rows, deletes go row by row.
import { BACKUP_TABLES } from '../../../backup/bundle';
import { hosted_rest_request, type HostedSession } from '../../hosted';
import type { CollectionName } from './types';
import type { SettingKey } from './merge';

export interface CollectionTable {
  table: string;
  columns: readonly string[];
  /** The `on_conflict` columns of an upload. */
  conflict_keys: string;
}

const tables = {} as Record<CollectionName, CollectionTable>;
for (const { key, table, columns } of BACKUP_TABLES) {
  tables[key] = { table, columns, conflict_keys: key === 'settings' ? 'workspace_id,setting_key' : 'id' };
}

/** Each collection's hosted table: the tables and columns of a backup bundle, and the upload key. */
export const COLLECTION_TABLES: Readonly<Record<CollectionName, CollectionTable>> = tables;

export const TOMBSTONE_TABLE = 'import_reversal_tombstones';

/** The most rows one upload request carries. */
export const UPLOAD_BATCH_ROWS = 500;

const MERGE_HEADERS = { Prefer: 'resolution=merge-duplicates,return=minimal' };

/** The row with the table's columns only (a column the row lacks is left out). */
function table_row(row: unknown, columns: readonly string[]): Record<string, unknown> {
  const source = row as Record<string, unknown>;
  const out: Record<string, unknown> = {};
  for (const column of columns) if (column in source) out[column] = source[column];
  return out;
}

/** One upload request: the rows merged by key into the table. Nothing is sent for no rows. */
export async function upload_batch(name: CollectionName, rows: readonly unknown[], session: HostedSession) {
  if (rows.length === 0) return;
  const { table, columns, conflict_keys } = COLLECTION_TABLES[name];
  await hosted_rest_request(`${table}?on_conflict=${conflict_keys}`, session, {
    method: 'POST',
    body: rows.map((row) => table_row(row, columns)),
    headers: MERGE_HEADERS,
  });
}

/** Uploads the rows in order, in requests of at most 500 rows. */
export async function upload_rows(name: CollectionName, rows: readonly unknown[], session: HostedSession) {
  for (let start = 0; start < rows.length; start += UPLOAD_BATCH_ROWS) {
    await upload_batch(name, rows.slice(start, start + UPLOAD_BATCH_ROWS), session);
  }
}

const eq = (column: string, value: string) => `${column}=eq.${encodeURIComponent(value)}`;

/** Deletes rows by id, one request per row. */
export async function delete_by_id(name: CollectionName, ids: readonly string[], session: HostedSession) {
  for (const id of ids) {
    await hosted_rest_request(`${COLLECTION_TABLES[name].table}?${eq('id', id)}`, session, { method: 'DELETE' });
  }
}

/** Deletes settings by business and key, one request per setting. */
export async function delete_settings(keys: readonly SettingKey[], session: HostedSession) {
  for (const key of keys) {
    await hosted_rest_request(
      `${COLLECTION_TABLES.settings.table}?${eq('workspace_id', key.workspace_id)}&${eq('setting_key', key.setting_key)}`,
      session,
      { method: 'DELETE' },
    );
  }
}
