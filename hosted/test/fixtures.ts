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

/**
 * Probes for tests of the database connection: a procedure that waits while the test holds an
 * advisory lock, one that fails with a chosen SQLSTATE a chosen number of times, and a pause
 * before the booking of the appointment `rec_pause` until the test lets it go on.
 */
export const PROBES = `
CREATE FUNCTION public.probe_wait(p_key integer) RETURNS text
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog AS $$
BEGIN
  PERFORM pg_advisory_xact_lock(p_key);
  RETURN 'done';
END $$;
GRANT EXECUTE ON FUNCTION public.probe_wait(integer) TO ostrabel_user;

CREATE SEQUENCE private.probe_runs;
CREATE FUNCTION public.probe_collide(p_code text, p_times integer) RETURNS bigint
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog AS $$
DECLARE
  v_run bigint := nextval('private.probe_runs');
BEGIN
  IF v_run <= p_times THEN
    RAISE EXCEPTION 'Collision %.', v_run USING ERRCODE = p_code;
  END IF;
  RETURN v_run;
END $$;
GRANT EXECUTE ON FUNCTION public.probe_collide(text, integer) TO ostrabel_user;

CREATE FUNCTION private.probe_pause_booking() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  IF NEW.record_id = 'rec_pause' THEN
    PERFORM pg_advisory_xact_lock(4300);
  END IF;
  RETURN NEW;
END $$;
CREATE TRIGGER probe_pause BEFORE INSERT ON private.calendar_bookings
FOR EACH ROW EXECUTE FUNCTION private.probe_pause_booking();`;

export const PAUSE_LOCK = 4300;

/** Holds an advisory lock on a connection of its own until released. */
export async function hold_lock(backend: TestBackend, key: number): Promise<() => Promise<void>> {
  const client = await backend.admin.connect();
  await client.query('SELECT pg_advisory_lock($1)', [key]);
  return async () => {
    await client.query('SELECT pg_advisory_unlock($1)', [key]);
    client.release();
  };
}

/** Waits until the check holds (a state of the database reached by other connections). */
export async function until(check: () => Promise<boolean>): Promise<void> {
  while (!(await check())) await new Promise((done) => setTimeout(done, 20));
}

/** The process ids of the gateway's connections waiting on a lock of the given kind. */
export async function waiting(backend: TestBackend, wait_event: 'advisory' | 'transactionid'): Promise<number[]> {
  const rows = await backend.sql<{ pid: number }>(
    "SELECT pid FROM pg_stat_activity WHERE datname = current_database() AND usename = 'ostrabel_gateway' AND wait_event_type = 'Lock' AND wait_event = $1",
    [wait_event],
  );
  return rows.map((r) => r.pid);
}
