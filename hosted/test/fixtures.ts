// Rows of the business data as the page sends them, and helpers to put them in place.
import type { TestBackend } from './harness.js';

export const record = (
  id: string,
  workspace_id: string,
  module_id = 'contacts',
  data: Record<string, string> = { name: id },
) => ({
  id,
  workspace_id,
  module_id,
  data_json: JSON.stringify(data),
  created_at: '2026-01-05T09:00:00.000Z',
  updated_at: '2026-01-05T09:00:00.000Z',
});

export const workflow = (id: string, workspace_id: string, enabled = 1) => ({
  id,
  workspace_id,
  name: `Rule ${id}`,
  trigger_module: 'jobs',
  trigger_field: 'status',
  trigger_value: 'Done',
  action_type: 'create_task',
  action_config_json: '{"title":"Follow up"}',
  enabled,
  created_at: '2026-01-05T09:00:00.000Z',
  updated_at: '2026-01-05T09:00:00.000Z',
});

export const run = (id: string, workspace_id: string, workflow_id: string, idempotency_key = `key_${id}`) => ({
  id,
  workflow_id,
  workspace_id,
  source_record_id: 'rec_source',
  idempotency_key,
  status: 'succeeded',
  attempts: 2,
  result_json: '{"ok":true}',
  error: null,
  started_at: '2026-01-05T09:00:00.000Z',
  finished_at: '2026-01-05T09:00:01.000Z',
});

export const setting = (workspace_id: string, setting_key: string, setting_value = 'v') => ({
  workspace_id,
  setting_key,
  setting_value,
});

export const appointment = (id: string, workspace_id: string, data: Record<string, string>) =>
  record(id, workspace_id, 'calendar', { event: `Visit ${id}`, date: '2026-03-02', status: 'Scheduled', ...data });

/** Writes rows directly (as the database owner), past row-level security. */
export async function put_rows(backend: TestBackend, table: string, rows: Record<string, unknown>[]): Promise<void> {
  if (rows.length === 0) return;
  const columns = Object.keys(rows[0]);
  await backend.sql(
    `INSERT INTO public.${table} (${columns.join(', ')}) SELECT ${columns.join(', ')} FROM json_populate_recordset(NULL::public.${table}, $1::json)`,
    [JSON.stringify(rows)],
  );
}

export const UPSERT = { Prefer: 'resolution=merge-duplicates,return=minimal' };
