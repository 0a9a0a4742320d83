// The desktop back end: the one SQLite file `lindenvale.db`, reached through the host's
// SQL service. Each statement runs by itself, or with others in one transaction call; larger
// work that must change several rows at once is done by host commands on their own connection.
import { host_bridge, invoke } from '../../host/bridge';
import type { ModuleRecord, Workflow, WorkflowRun, Workspace } from '../types';
import { new_prefixed_id, now_iso } from '../ids';
import { same_json_ignoring_key_order } from '../json';
import { LOCAL_SCHEMA_STATEMENTS } from './schema';
import { RECORD_ID_TAKEN_MESSAGE, RECOVERY_NOT_VERIFIED_MESSAGE, RecordChangedError, error_text } from './messages';
import {
  merge_run_patch,
  type InventoryAdjustment,
  type LocalDatabase,
  type CreatedRecord,
  type NewModuleRecord,
  type RecordTextUpdate,
  type RecordsCursor,
  type RecordDataPage,
  type RecordsPage,
  type SettingWrite,
  type SqlStatement,
  type WorkflowRunPatch,
} from './model';

export const LOCAL_DATABASE_URL = 'sqlite:lindenvale.db';

// One handle for the life of the page, that is, of the bridge object the host injected into
// it. A load that failed is not kept: the host reads the file when it loads it, so the next use
// (the first-business gate's Try again) loads afresh and finds a file repaired meanwhile.
let cached: { bridge: object; handle: Promise<LocalDatabase> } | null = null;

// Loads the file and creates the tables and indexes it lacks, before any statement of the
// store runs on it.
async function open_handle(): Promise<LocalDatabase> {
  const db = await invoke('sql.load', { url: LOCAL_DATABASE_URL });
  const handle: LocalDatabase = {
    execute: (query, values = []) => invoke('sql.execute', { db, query, values }),
    select: async <T = Record<string, unknown>>(query: string, values: unknown[] = []) =>
      (await invoke('sql.select', { db, query, values })) as T[],
    select_columns: (query, values = []) => invoke('sql.select_columns', { db, query, values }),
    transaction: (statements) => invoke('sql.transaction', { db, statements }),
  };
  for (const statement of LOCAL_SCHEMA_STATEMENTS) await handle.execute(statement);
  return handle;
}

/**
 * The page's handle on `lindenvale.db`, its schema created; statements reject with the SQL
 * service's plain message.
 */
export function load_local_database(): Promise<LocalDatabase> {
  const bridge = host_bridge();
  if (!bridge) return Promise.reject(new Error('The desktop host is not available.'));
  if (cached && cached.bridge === bridge) return cached.handle;
  const handle = open_handle();
  handle.catch(() => {
    if (cached?.handle === handle) cached = null;
  });
  cached = { bridge, handle };
  return handle;
}

/** Opens `lindenvale.db`, which creates its schema. */
export async function open_store(): Promise<void> {
  await load_local_database();
}

export async function list_workspaces(): Promise<Workspace[]> {
  const db = await load_local_database();
  return db.select<Workspace>('SELECT id, name, industry, created_at FROM workspaces ORDER BY created_at ASC');
}

export async function create_workspace(name: string, industry: string): Promise<Workspace> {
  const db = await load_local_database();
  const row: Workspace = { id: new_prefixed_id('ws'), name, industry, created_at: now_iso() };
  await db.execute('INSERT INTO workspaces (id, name, industry, created_at) VALUES (?, ?, ?, ?)', [
    row.id,
    row.name,
    row.industry,
    row.created_at,
  ]);
  return row;
}

export async function delete_workspace(id: string): Promise<void> {
  const db = await load_local_database();
  await db.execute('DELETE FROM workspaces WHERE id = ?', [id]);
}

// Read in the order of idx_records_module_updated, so that the first rows of a long list are
// found without sorting the module.
const LIST_RECORDS_SQL =
  'SELECT * FROM module_records WHERE workspace_id = ? AND module_id = ? ORDER BY updated_at DESC';

export async function list_module_records(
  workspace_id: string,
  module_id: string,
  limit?: number,
): Promise<ModuleRecord[]> {
  const db = await load_local_database();
  if (limit === undefined) return db.select<ModuleRecord>(LIST_RECORDS_SQL, [workspace_id, module_id]);
  return db.select<ModuleRecord>(`${LIST_RECORDS_SQL} LIMIT ?`, [workspace_id, module_id, limit]);
}

type PagedRecord = ModuleRecord & { list_row: number };

// What a page's rows must hold for the cursor after them.
type PagedRow = Pick<ModuleRecord, 'id' | 'updated_at'> & { list_row: number };

// Records updated at the same instant are listed by the index of the module's update times,
// which orders them by row number, highest first: the pages keep that order. `columns` are the
// columns each row answers beside its row number.
async function select_page<Row extends PagedRow>(
  columns: string,
  workspace_id: string,
  module_id: string,
  after: RecordsCursor | null,
  limit: number,
): Promise<{ rows: Row[]; next: RecordsCursor | null }> {
  const db = await load_local_database();
  const rows = after
    ? await db.select<Row>(
        `SELECT rowid AS list_row, ${columns} FROM module_records WHERE workspace_id = ? AND module_id = ? AND (updated_at < ? OR (updated_at = ? AND rowid < ?)) ORDER BY updated_at DESC, rowid DESC LIMIT ?`,
        [workspace_id, module_id, after.updated_at, after.updated_at, after.row, limit],
      )
    : await db.select<Row>(
        `SELECT rowid AS list_row, ${columns} FROM module_records WHERE workspace_id = ? AND module_id = ? ORDER BY updated_at DESC, rowid DESC LIMIT ?`,
        [workspace_id, module_id, limit],
      );
  const last = rows.at(-1);
  const read = (after?.read ?? 0) + rows.length;
  const next =
    last && rows.length === limit ? { id: last.id, updated_at: last.updated_at, row: last.list_row, read } : null;
  return { rows, next };
}

export async function page_module_records(
  workspace_id: string,
  module_id: string,
  after: RecordsCursor | null,
  limit: number,
): Promise<RecordsPage> {
  const { rows, next } = await select_page<PagedRecord>('*', workspace_id, module_id, after, limit);
  return { records: rows.map(({ list_row: _row, ...record }) => record), next };
}

export async function page_module_data(
  workspace_id: string,
  module_id: string,
  after: RecordsCursor | null,
  limit: number,
): Promise<RecordDataPage> {
  const { rows, next } = await select_page<PagedRow & Pick<ModuleRecord, 'data_json'>>(
    'id, updated_at, data_json',
    workspace_id,
    module_id,
    after,
    limit,
  );
  return { data: rows.map((row) => row.data_json), next };
}

const UPSERT_SETTING = 'ON CONFLICT(workspace_id, setting_key) DO UPDATE SET setting_value = excluded.setting_value';

// A setting stored beside a record's write in the same transaction call, only when the statement
// just before it wrote the record (`changes()` counts the rows of the last change).
function setting_if_written({ workspace_id, key, value }: SettingWrite): SqlStatement {
  return {
    query: `INSERT INTO workspace_settings (workspace_id, setting_key, setting_value) SELECT ?, ?, ? WHERE changes() = 1 ${UPSERT_SETTING}`,
    values: [workspace_id, key, value],
  };
}

// A create-once id meets the record stored under it in the database itself: of two copies of
// the program inserting it at the same moment, one writes and the other reads that record back.
// The insert, the setting and that read are one call.
export async function create_module_record(
  row: NewModuleRecord,
  recovery: boolean,
  setting: SettingWrite | null,
): Promise<CreatedRecord> {
  const db = await load_local_database();
  const statements: SqlStatement[] = [
    {
      query:
        'INSERT INTO module_records (id, workspace_id, module_id, data_json, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT(id) DO NOTHING',
      values: [row.id, row.workspace_id, row.module_id, row.data_json, row.created_at, row.updated_at],
    },
  ];
  if (setting) statements.push(setting_if_written(setting));
  if (recovery) statements.push({ query: 'SELECT * FROM module_records WHERE id = ?', values: [row.id] });
  const answers = await db.transaction(statements);
  const created = answers[0]?.rowsAffected === 1;
  if (!recovery) {
    // A fresh id that collided wrote nothing: never report that as saved.
    if (!created) throw new Error(RECORD_ID_TAKEN_MESSAGE);
    return { record: row, created: true };
  }
  const found = answers.at(-1)?.rows?.[0] as ModuleRecord | undefined;
  if (!found || found.workspace_id !== row.workspace_id || found.module_id !== row.module_id) {
    throw new Error(RECOVERY_NOT_VERIFIED_MESSAGE);
  }
  return { record: found, created };
}

export async function insert_module_records(workspace_id: string, rows: ModuleRecord[]): Promise<ModuleRecord[]> {
  await invoke('insert_desktop_records_batch', { workspaceId: workspace_id, records: rows });
  return rows;
}

// Writes the record's new text (and the setting) in one call, only while it holds exactly the
// text `from`; answers the record as stored, or null when nothing was written.
async function swap_record_text(
  db: LocalDatabase,
  id: string,
  from: string,
  next_text: string,
  setting: SettingWrite | null,
): Promise<ModuleRecord | null> {
  const statements: SqlStatement[] = [
    {
      query: 'UPDATE module_records SET data_json = ?, updated_at = ? WHERE id = ? AND data_json = ? RETURNING *',
      values: [next_text, now_iso(), id, from],
    },
  ];
  if (setting) statements.push(setting_if_written(setting));
  const [answer] = await db.transaction(statements);
  return (answer?.rows?.[0] as ModuleRecord | undefined) ?? null;
}

// The write checks the text itself, so an edit is one call. Only when the record no longer holds
// the text read exactly is it read: a text that differs in key order and spacing alone is then
// written over as it is stored.
export async function update_module_record(
  id: string,
  next_text: string,
  expected: string,
  setting: SettingWrite | null,
): Promise<ModuleRecord> {
  const db = await load_local_database();
  const stored = await swap_record_text(db, id, expected, next_text, setting);
  if (stored) return stored;
  const rows = await db.select<{ data_json: string }>('SELECT data_json FROM module_records WHERE id = ?', [id]);
  const current = rows[0]?.data_json;
  if (current === undefined || current === expected || !same_json_ignoring_key_order(current, expected)) {
    throw new RecordChangedError();
  }
  const again = await swap_record_text(db, id, current, next_text, setting);
  if (!again) throw new RecordChangedError();
  return again;
}

// A record's new text, written only while it holds the text just read: otherwise the statement
// would store null, which the column refuses, and the whole transaction call is undone.
const SWAP_RECORD_TEXT =
  'UPDATE module_records SET data_json = CASE WHEN data_json = ? THEN ? END, updated_at = ? WHERE id = ?';

// Whether any of the records no longer holds the text it held when read.
async function changed_since(db: LocalDatabase, read: Map<string, string>): Promise<boolean> {
  const ids = [...read.keys()];
  const rows = await db.select<{ id: string; data_json: string }>(
    `SELECT id, data_json FROM module_records WHERE id IN (${ids.map(() => '?').join(', ')})`,
    ids,
  );
  return rows.length !== ids.length || rows.some((row) => read.get(row.id) !== row.data_json);
}

/** One read of the records, then one transaction call writing every update. */
export async function update_module_records(updates: readonly RecordTextUpdate[]): Promise<void> {
  if (updates.length === 0) return;
  const db = await load_local_database();
  const ids = [...new Set(updates.map((update) => update.id))];
  const rows = await db.select<{ id: string; data_json: string }>(
    `SELECT id, data_json FROM module_records WHERE id IN (${ids.map(() => '?').join(', ')})`,
    ids,
  );
  const read = new Map(rows.map((row) => [row.id, row.data_json]));
  const at = now_iso();
  const statements = updates.map(({ id, next_text, expected }) => {
    const current = read.get(id);
    if (current === undefined || !same_json_ignoring_key_order(current, expected)) throw new RecordChangedError();
    return { query: SWAP_RECORD_TEXT, values: [current, next_text, at, id] };
  });
  let results: { rowsAffected: number }[];
  try {
    results = await db.transaction(statements);
  } catch (failure) {
    // Another window wrote one of the records between the read and the write.
    if (await changed_since(db, read)) throw new RecordChangedError();
    throw failure;
  }
  // A record removed meanwhile took no update.
  if (results.some((result) => result.rowsAffected !== 1)) throw new RecordChangedError();
}

export async function apply_inventory_adjustment({ before, next_text, row }: InventoryAdjustment): Promise<boolean> {
  const applied = await invoke('commit_inventory_adjustment', { before, nextData: next_text, movement: row });
  return applied === true;
}

export async function delete_module_record(id: string): Promise<void> {
  const db = await load_local_database();
  await db.execute('DELETE FROM module_records WHERE id = ?', [id]);
}

export async function list_workflows(workspace_id: string): Promise<Workflow[]> {
  const db = await load_local_database();
  return db.select<Workflow>('SELECT * FROM workflows WHERE workspace_id = ? ORDER BY created_at DESC', [workspace_id]);
}

export async function create_workflow(row: Workflow): Promise<Workflow> {
  const db = await load_local_database();
  await db.execute(
    'INSERT INTO workflows (id, workspace_id, name, trigger_module, trigger_field, trigger_value, action_type, action_config_json, enabled, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)',
    [
      row.id,
      row.workspace_id,
      row.name,
      row.trigger_module,
      row.trigger_field,
      row.trigger_value,
      row.action_type,
      row.action_config_json,
      row.enabled,
      row.created_at,
      row.updated_at,
    ],
  );
  return row;
}

export async function set_workflow_enabled(id: string, enabled: boolean): Promise<void> {
  const db = await load_local_database();
  await db.execute('UPDATE workflows SET enabled = ?, updated_at = ? WHERE id = ?', [enabled ? 1 : 0, now_iso(), id]);
}

export async function delete_workflow(id: string): Promise<void> {
  const db = await load_local_database();
  await db.execute('DELETE FROM workflows WHERE id = ?', [id]);
}

export async function list_workflow_runs(workspace_id: string): Promise<WorkflowRun[]> {
  const db = await load_local_database();
  return db.select<WorkflowRun>(
    'SELECT * FROM workflow_runs WHERE workspace_id = ? ORDER BY started_at DESC LIMIT 500',
    [workspace_id],
  );
}

export async function insert_workflow_run(row: WorkflowRun): Promise<WorkflowRun | null> {
  const db = await load_local_database();
  try {
    await db.execute(
      'INSERT INTO workflow_runs (id, workflow_id, workspace_id, source_record_id, idempotency_key, status, attempts, result_json, error, started_at, finished_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)',
      [
        row.id,
        row.workflow_id,
        row.workspace_id,
        row.source_record_id,
        row.idempotency_key,
        row.status,
        row.attempts,
        row.result_json,
        row.error,
        row.started_at,
        row.finished_at,
      ],
    );
  } catch (error) {
    if (error_text(error).toLowerCase().includes('unique')) return null;
    throw error;
  }
  return row;
}

export async function update_workflow_run(id: string, patch: WorkflowRunPatch): Promise<void> {
  const db = await load_local_database();
  const stored = await db.select<WorkflowRun>('SELECT * FROM workflow_runs WHERE id = ?', [id]);
  if (!stored[0]) return;
  const next = merge_run_patch(stored[0], patch);
  await db.execute(
    'UPDATE workflow_runs SET status = ?, attempts = ?, result_json = ?, error = ?, finished_at = ? WHERE id = ?',
    [next.status, next.attempts, next.result_json, next.error, next.finished_at, id],
  );
}

export async function get_workspace_setting(workspace_id: string, key: string): Promise<string | null> {
  const db = await load_local_database();
  const rows = await db.select<{ setting_value: string | null }>(
    'SELECT * FROM workspace_settings WHERE workspace_id = ? AND setting_key = ?',
    [workspace_id, key],
  );
  return rows[0]?.setting_value || null;
}

export async function set_workspace_setting(workspace_id: string, key: string, value: string): Promise<void> {
  const db = await load_local_database();
  await db.execute(
    `INSERT INTO workspace_settings (workspace_id, setting_key, setting_value) VALUES (?, ?, ?) ${UPSERT_SETTING}`,
    [workspace_id, key, value],
  );
}
