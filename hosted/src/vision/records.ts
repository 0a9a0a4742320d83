// The business's own records that reports point at (jobs, work orders, inventory items), read
// as their data objects.
import type pg from 'pg';

export type RecordData = Record<string, unknown>;

export interface StoredRecord {
  id: string;
  module_id: string;
  data: RecordData;
  updated_at: string;
}

function parsed(text: string): RecordData {
  try {
    const value: unknown = JSON.parse(text);
    return value && typeof value === 'object' && !Array.isArray(value) ? (value as RecordData) : {};
  } catch {
    return {};
  }
}

/** A field as text ('' when absent; numbers and flags as their text). */
export function field(data: RecordData, key: string): string {
  const value = data[key];
  if (typeof value === 'string') return value;
  if (typeof value === 'number' || typeof value === 'boolean') return String(value);
  return '';
}

export async function record_of(
  client: pg.ClientBase,
  workspace_id: string,
  module_id: string,
  id: string,
): Promise<StoredRecord | null> {
  if (id === '') return null;
  const found = await client.query<{ id: string; module_id: string; data_json: string; updated_at: string }>(
    `SELECT id, module_id, data_json, updated_at FROM public.module_records
     WHERE workspace_id = $1 AND id = $2 AND module_id = $3`,
    [workspace_id, id, module_id],
  );
  const row = found.rows[0];
  return row ? { id: row.id, module_id: row.module_id, data: parsed(row.data_json), updated_at: row.updated_at } : null;
}

/** A LIKE pattern matching JSON texts that hold the string `text` anywhere (as JSON writes it). */
const containing = (text: string) =>
  `%${JSON.stringify(text)
    .slice(1, -1)
    .replace(/[\\%_]/g, '\\$&')}%`;

/** Records of the modules whose data names one of the ids in one of the fields; newest first. */
export async function records_linked(
  client: pg.ClientBase,
  workspace_id: string,
  modules: readonly string[],
  links: { field: string; id: string }[],
  limit: number,
): Promise<StoredRecord[]> {
  const wanted = links.filter((link) => link.id !== '');
  if (wanted.length === 0) return [];
  // Only records whose text holds one of the ids are read as JSON.
  const found = await client.query<{ id: string; module_id: string; data_json: string; updated_at: string }>(
    `SELECT r.id, r.module_id, r.data_json, r.updated_at FROM public.module_records r
     WHERE r.workspace_id = $1 AND r.module_id = ANY ($2::text[]) AND r.data_json LIKE ANY ($5::text[])
       AND EXISTS (SELECT 1 FROM jsonb_to_recordset($3::jsonb) AS l(field text, id text)
                   WHERE private.record_text(private.record_data(r.data_json), l.field) = l.id)
     ORDER BY r.updated_at DESC, r.id LIMIT $4`,
    [workspace_id, modules, JSON.stringify(wanted), limit, [...new Set(wanted.map((link) => containing(link.id)))]],
  );
  return found.rows.map((row) => ({ ...row, data: parsed(row.data_json) }));
}
