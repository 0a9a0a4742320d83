// The browser back end: four `localStorage` collections and the record store.
import type { ModuleRecord, RecordData, Workflow, WorkflowRun, Workspace, WorkspaceSetting } from '../types';
import { new_prefixed_id, now_iso } from '../ids';
import { same_json_ignoring_key_order } from '../json';
import {
  MOVEMENT_DIFFERENT_MESSAGE,
  RECORD_ID_TAKEN_MESSAGE,
  RECOVERY_OTHER_RECORD_MESSAGE,
  RecordChangedError,
  error_text,
} from './messages';
import {
  merge_run_patch,
  type CreatedRecord,
  type InventoryAdjustment,
  type RecordTextUpdate,
  type RecordsCursor,
  type RecordDataPage,
  type RecordsPage,
  type SettingWrite,
  type WorkflowRunPatch,
} from './model';
import {
  RECORDS_KEY,
  SETTINGS_KEY,
  WORKFLOWS_KEY,
  WORKFLOW_RUNS_KEY,
  WORKSPACES_KEY,
  mutate_record_store,
  read_local_collection,
  read_record_store,
  with_workflow_metadata_lock,
  write_local_collection,
  type RecordStoreChange,
} from './record_store';
import { refuse_read_only_business, refuse_read_only_changes, refuse_read_only_setting } from './read_only';

// Several-key writes keep the text each key held before its first write, so that a
// failure part-way puts every key back.
class CollectionUndo {
  private readonly saved = new Map<string, string | null>();

  write<T>(key: string, rows: T[]): void {
    if (!this.saved.has(key)) this.saved.set(key, localStorage.getItem(key));
    write_local_collection(key, rows);
  }

  rollback(): void {
    for (const [key, text] of this.saved) {
      if (text === null) localStorage.removeItem(key);
      else localStorage.setItem(key, text);
    }
  }
}

async function with_undo<T>(
  undo: CollectionUndo,
  steps: () => Promise<T>,
  undo_records: () => Promise<void> = async () => undefined,
): Promise<T> {
  try {
    return await steps();
  } catch (error) {
    try {
      undo.rollback();
      await undo_records();
    } catch (rollback_error) {
      throw new Error(
        `${error_text(error)} Putting the earlier data back failed as well: ${error_text(rollback_error)}`,
      );
    }
    throw error;
  }
}

// Puts removed record rows back at their earlier places (a failed several-key write).
function restore_records(removed: { index: number; row: ModuleRecord }[]): Promise<void> {
  if (removed.length === 0) return Promise.resolve();
  return mutate_record_store<ModuleRecord, void>((rows) => {
    const present = new Set(rows.map((row) => row.id));
    const next = rows.slice();
    for (const { index, row } of removed) {
      if (!present.has(row.id)) next.splice(Math.min(index, next.length), 0, row);
    }
    return next;
  });
}

// A change of the page's records: one that touches a read-only business is refused before
// anything is stored.
function mutate_page_records<R = void>(change: RecordStoreChange<ModuleRecord, R>): Promise<R> {
  return mutate_record_store<ModuleRecord, R>(async (rows) => {
    const outcome = await change(rows);
    refuse_read_only_changes(rows, Array.isArray(outcome) ? outcome : outcome.rows);
    return outcome;
  });
}

/** Browser storage needs no opening. */
export async function open_store(): Promise<void> {}

export async function list_workspaces(): Promise<Workspace[]> {
  return read_local_collection<Workspace>(WORKSPACES_KEY);
}

export async function create_workspace(name: string, industry: string): Promise<Workspace> {
  const row: Workspace = { id: new_prefixed_id('ws'), name, industry, created_at: now_iso() };
  const rows = read_local_collection<Workspace>(WORKSPACES_KEY);
  write_local_collection(WORKSPACES_KEY, [...rows, row]);
  return row;
}

export function delete_workspace(id: string): Promise<void> {
  return with_workflow_metadata_lock(async () => {
    refuse_read_only_business(id);
    const undo = new CollectionUndo();
    let removed: { index: number; row: ModuleRecord }[] = [];
    await with_undo(
      undo,
      async () => {
        undo.write(
          WORKSPACES_KEY,
          read_local_collection<Workspace>(WORKSPACES_KEY).filter((row) => row.id !== id),
        );
        removed = await mutate_record_store<ModuleRecord, { index: number; row: ModuleRecord }[]>((rows) => {
          const gone: { index: number; row: ModuleRecord }[] = [];
          const kept = rows.filter((row, index) => {
            if (row.workspace_id !== id) return true;
            gone.push({ index, row });
            return false;
          });
          return { rows: gone.length > 0 ? kept : null, result: gone };
        });
        undo.write(
          WORKFLOWS_KEY,
          read_local_collection<Workflow>(WORKFLOWS_KEY).filter((row) => row.workspace_id !== id),
        );
        undo.write(
          WORKFLOW_RUNS_KEY,
          read_local_collection<WorkflowRun>(WORKFLOW_RUNS_KEY).filter((row) => row.workspace_id !== id),
        );
        undo.write(
          SETTINGS_KEY,
          read_local_collection<WorkspaceSetting>(SETTINGS_KEY).filter((row) => row.workspace_id !== id),
        );
      },
      () => restore_records(removed),
    );
  });
}

export async function list_module_records(
  workspace_id: string,
  module_id: string,
  limit?: number,
): Promise<ModuleRecord[]> {
  const rows = await read_record_store<ModuleRecord>(RECORDS_KEY);
  const listed = rows.filter((row) => row.workspace_id === workspace_id && row.module_id === module_id);
  return limit === undefined ? listed : listed.slice(0, limit);
}

// The list is read whole from browser storage; a page goes on after the last record of the one
// before. When that record has gone meanwhile, the records read before it have moved up by one.
export async function page_module_records(
  workspace_id: string,
  module_id: string,
  after: RecordsCursor | null,
  limit: number,
): Promise<RecordsPage> {
  const listed = await list_module_records(workspace_id, module_id);
  let start = 0;
  if (after) {
    const at = listed.findIndex((row) => row.id === after.id);
    start = at >= 0 ? at + 1 : Math.max(0, after.read - 1);
  }
  const records = listed.slice(start, start + limit);
  const last = records.at(-1);
  const read = (after?.read ?? 0) + records.length;
  const next =
    last && start + limit < listed.length ? { id: last.id, updated_at: last.updated_at, row: 0, read } : null;
  return { records, next };
}

export async function page_module_data(
  workspace_id: string,
  module_id: string,
  after: RecordsCursor | null,
  limit: number,
): Promise<RecordDataPage> {
  const { records, next } = await page_module_records(workspace_id, module_id, after, limit);
  return { data: records.map((record) => record.data_json), next };
}

// Whether a record under a create-once id may stand for `row`: the same business and module.
function check_recovery_record(existing: ModuleRecord, row: ModuleRecord): void {
  if (existing.workspace_id !== row.workspace_id || existing.module_id !== row.module_id) {
    throw new Error(RECOVERY_OTHER_RECORD_MESSAGE);
  }
}

// A setting stored with a record's write: written first, and put back as it was when the write
// fails or stores nothing (`stored` false), so that the two are kept together or not at all.
async function with_setting<R>(
  setting: SettingWrite | null,
  write: () => Promise<R>,
  stored: (result: R) => boolean,
): Promise<R> {
  if (!setting) return write();
  refuse_read_only_setting(setting.workspace_id, setting.key);
  const undo = new CollectionUndo();
  return with_undo(undo, async () => {
    undo.write(SETTINGS_KEY, settings_with(setting.workspace_id, setting.key, setting.value));
    const value = await write();
    if (!stored(value)) undo.rollback();
    return value;
  });
}

export function create_module_record(
  row: ModuleRecord,
  recovery: boolean,
  setting: SettingWrite | null,
): Promise<CreatedRecord> {
  const create = () =>
    mutate_page_records<CreatedRecord>((rows) => {
      const existing = rows.find((stored) => stored.id === row.id);
      if (!existing) return { rows: [row, ...rows], result: { record: row, created: true } };
      if (!recovery) throw new Error(RECORD_ID_TAKEN_MESSAGE);
      check_recovery_record(existing, row);
      return { rows: null, result: { record: existing, created: false } };
    });
  return with_setting(setting, create, (outcome) => outcome.created);
}

/**
 * Creates records under create-once ids in one write, as `create_module_record` does for each in
 * turn: a record already under its id stays (when it is of the same business and module). Answers
 * per row the record in place, or why it is not.
 */
export function create_module_records_once(rows: readonly ModuleRecord[]): Promise<(ModuleRecord | Error)[]> {
  return mutate_page_records<(ModuleRecord | Error)[]>((stored) => {
    const by_id = new Map(stored.map((row) => [row.id, row]));
    const added: ModuleRecord[] = [];
    const results = rows.map((row): ModuleRecord | Error => {
      const existing = by_id.get(row.id);
      if (!existing) {
        by_id.set(row.id, row);
        added.push(row);
        return row;
      }
      try {
        check_recovery_record(existing, row);
        return existing;
      } catch (error) {
        return error as Error;
      }
    });
    return { rows: added.length > 0 ? [...added.reverse(), ...stored] : null, result: results };
  });
}

export async function insert_module_records(_workspace_id: string, rows: ModuleRecord[]): Promise<ModuleRecord[]> {
  await mutate_page_records<void>((stored) => [...rows.slice().reverse(), ...stored]);
  return rows;
}

export function update_module_record(
  id: string,
  next_text: string,
  expected: string,
  setting: SettingWrite | null,
): Promise<ModuleRecord> {
  const update = () =>
    mutate_page_records<ModuleRecord>((rows) => {
      const index = rows.findIndex((row) => row.id === id);
      if (index < 0 || !same_json_ignoring_key_order(rows[index].data_json, expected)) throw new RecordChangedError();
      const next = rows.slice();
      const updated = { ...rows[index], data_json: next_text, updated_at: now_iso() };
      next[index] = updated;
      return { rows: next, result: updated };
    });
  return with_setting(setting, update, () => true);
}

export function update_module_records(updates: readonly RecordTextUpdate[]): Promise<void> {
  if (updates.length === 0) return Promise.resolve();
  return mutate_page_records<void>((rows) => {
    const next = rows.slice();
    const at = now_iso();
    for (const { id, next_text, expected } of updates) {
      const index = next.findIndex((row) => row.id === id);
      if (index < 0 || !same_json_ignoring_key_order(next[index].data_json, expected)) throw new RecordChangedError();
      next[index] = { ...next[index], data_json: next_text, updated_at: at };
    }
    return next;
  });
}

export function apply_inventory_adjustment({
  before,
  next_text,
  movement: moved,
  row: movement,
}: InventoryAdjustment): Promise<boolean> {
  return mutate_page_records<boolean>((rows) => {
    const source_id = moved.source_id;
    if (source_id) {
      for (const row of rows) {
        if (row.module_id !== 'stock-movements' || row.workspace_id !== before.workspace_id) continue;
        let data: RecordData;
        try {
          data = JSON.parse(row.data_json) as RecordData;
        } catch {
          continue;
        }
        if (data?.source_id !== source_id) continue;
        if (data.inventory_id !== moved.inventory_id || data.type !== moved.type || data.quantity !== moved.quantity) {
          throw new Error(MOVEMENT_DIFFERENT_MESSAGE);
        }
        return { rows: null, result: false };
      }
    }
    const index = rows.findIndex(
      (row) => row.id === before.id && row.workspace_id === before.workspace_id && row.module_id === 'inventory',
    );
    if (index < 0 || !same_json_ignoring_key_order(rows[index].data_json, before.data_json)) {
      throw new RecordChangedError();
    }
    const updated = rows.slice();
    updated[index] = { ...rows[index], data_json: next_text, updated_at: now_iso() };
    return { rows: [movement, ...updated], result: true };
  });
}

export function delete_module_record(id: string): Promise<void> {
  return mutate_page_records<void>((rows) => {
    const kept = rows.filter((row) => row.id !== id);
    return { rows: kept.length === rows.length ? null : kept, result: undefined };
  });
}

export async function list_workflows(workspace_id: string): Promise<Workflow[]> {
  return read_local_collection<Workflow>(WORKFLOWS_KEY).filter((row) => row.workspace_id === workspace_id);
}

export async function create_workflow(row: Workflow): Promise<Workflow> {
  refuse_read_only_business(row.workspace_id);
  write_local_collection(WORKFLOWS_KEY, [row, ...read_local_collection<Workflow>(WORKFLOWS_KEY)]);
  return row;
}

export async function set_workflow_enabled(id: string, enabled: boolean): Promise<void> {
  const rows = read_local_collection<Workflow>(WORKFLOWS_KEY);
  const workflow = rows.find((row) => row.id === id);
  if (!workflow) return;
  refuse_read_only_business(workflow.workspace_id);
  const updated_at = now_iso();
  write_local_collection(
    WORKFLOWS_KEY,
    rows.map((row) => (row.id === id ? { ...row, enabled: enabled ? 1 : 0, updated_at } : row)),
  );
}

export function delete_workflow(id: string): Promise<void> {
  return with_workflow_metadata_lock(async () => {
    const workflow = read_local_collection<Workflow>(WORKFLOWS_KEY).find((row) => row.id === id);
    if (workflow) refuse_read_only_business(workflow.workspace_id);
    const undo = new CollectionUndo();
    await with_undo(undo, async () => {
      undo.write(
        WORKFLOWS_KEY,
        read_local_collection<Workflow>(WORKFLOWS_KEY).filter((row) => row.id !== id),
      );
      undo.write(
        WORKFLOW_RUNS_KEY,
        read_local_collection<WorkflowRun>(WORKFLOW_RUNS_KEY).filter((row) => row.workflow_id !== id),
      );
    });
  });
}

export async function list_workflow_runs(workspace_id: string): Promise<WorkflowRun[]> {
  return read_local_collection<WorkflowRun>(WORKFLOW_RUNS_KEY).filter((row) => row.workspace_id === workspace_id);
}

export async function insert_workflow_run(row: WorkflowRun): Promise<WorkflowRun | null> {
  return (await insert_workflow_runs([row]))[0] === null ? row : null;
}

/**
 * Inserts runs in one write, as `insert_workflow_run` does for each in turn: a run whose key is
 * stored already (or comes earlier in the list) is left out. Answers per run null when it went
 * in, else the run that holds its key.
 */
export function insert_workflow_runs(rows: readonly WorkflowRun[]): Promise<(WorkflowRun | null)[]> {
  return with_workflow_metadata_lock(async () => {
    const stored = read_local_collection<WorkflowRun>(WORKFLOW_RUNS_KEY);
    const by_key = new Map(stored.map((run) => [run.idempotency_key, run]));
    const added: WorkflowRun[] = [];
    const holders = rows.map((row) => {
      const holder = by_key.get(row.idempotency_key);
      if (holder) return holder;
      by_key.set(row.idempotency_key, row);
      added.push(row);
      return null;
    });
    if (added.length > 0) write_local_collection(WORKFLOW_RUNS_KEY, [...added.reverse(), ...stored]);
    return holders;
  });
}

export function update_workflow_run(id: string, patch: WorkflowRunPatch): Promise<void> {
  return update_workflow_runs([{ id, patch }]);
}

/** Changes runs in one write; ids not stored are passed over. */
export function update_workflow_runs(changes: readonly { id: string; patch: WorkflowRunPatch }[]): Promise<void> {
  return with_workflow_metadata_lock(async () => {
    const rows = read_local_collection<WorkflowRun>(WORKFLOW_RUNS_KEY);
    const index_of = new Map(rows.map((row, index) => [row.id, index]));
    const next = rows.slice();
    let changed = false;
    for (const { id, patch } of changes) {
      const index = index_of.get(id);
      if (index === undefined) continue;
      next[index] = merge_run_patch(next[index], patch);
      changed = true;
    }
    if (changed) write_local_collection(WORKFLOW_RUNS_KEY, next);
  });
}

export async function get_workspace_setting(workspace_id: string, key: string): Promise<string | null> {
  const row = read_local_collection<WorkspaceSetting>(SETTINGS_KEY).find(
    (setting) => setting.workspace_id === workspace_id && setting.setting_key === key,
  );
  return row?.setting_value || null;
}

// The settings with one key's value set (a new key goes last).
function settings_with(workspace_id: string, key: string, value: string): WorkspaceSetting[] {
  const rows = read_local_collection<WorkspaceSetting>(SETTINGS_KEY).filter(
    (setting) => !(setting.workspace_id === workspace_id && setting.setting_key === key),
  );
  return [...rows, { workspace_id, setting_key: key, setting_value: value }];
}

export async function set_workspace_setting(workspace_id: string, key: string, value: string): Promise<void> {
  refuse_read_only_setting(workspace_id, key);
  write_local_collection(SETTINGS_KEY, settings_with(workspace_id, key, value));
}
