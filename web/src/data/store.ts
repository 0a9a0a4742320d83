// The local data store: the only way any part of the page reads or writes the five
// collections of business data (businesses, module records, workflows, workflow runs,
// settings). Two back ends sit behind one set of operations, chosen on every call:
// the desktop runtime keeps everything in `lindenvale.db` through the host's SQL service,
// every other runtime keeps it in browser storage. Every operation runs through the write
// gate (`run_tracked_write`) and rejects with an Error whose message is the sentence to
// show the user.
import { is_desktop_runtime } from '../host/runtime';
import type { ModuleRecord, RecordData, Workflow, WorkflowRun, Workspace } from './types';
import { is_recovery_id, new_prefixed_id, now_iso } from './ids';
import { to_json_text } from './json';
import * as desktop from './store/desktop';
import * as browser from './store/browser';
import { run_tracked_write } from './store/gate';
import { note_data_changed } from './store/changes';
import {
  INVALID_RECOVERY_MESSAGE,
  MOVEMENT_MISMATCH_MESSAGE,
  RECORD_DATA_INVALID_MESSAGE,
  RecordChangedError,
  as_error,
} from './store/messages';
import type { StoreBackend, WorkflowFields, WorkflowRunFields, WorkflowRunPatch } from './store/model';

export { new_prefixed_id, now_iso, is_recovery_id } from './ids';
export { same_json_ignoring_key_order, canonical_json_text, to_json_text } from './json';
export * from './store/messages';
export type { LocalDatabase, StoreBackend, WorkflowFields, WorkflowRunFields, WorkflowRunPatch } from './store/model';
export { run_tracked_write, drain_writes_for_update } from './store/gate';
export { data_revision, note_data_changed } from './store/changes';
export { load_local_database, LOCAL_DATABASE_URL } from './store/desktop';
export { LOCAL_SCHEMA_STATEMENTS, schema_statements } from './store/schema';
export {
  read_local_collection,
  write_local_collection,
  read_record_store,
  mutate_record_store,
  replace_record_store,
  clear_record_store,
  with_workflow_metadata_lock,
  WORKSPACES_KEY,
  WORKFLOWS_KEY,
  WORKFLOW_RUNS_KEY,
  SETTINGS_KEY,
  RECORDS_KEY,
  INDEXED_DB_MARKER,
  RECORD_STORE_SWITCH_LENGTH,
  RECORDS_DATABASE,
  RECORD_MUTATIONS_LOCK,
  WORKFLOW_METADATA_LOCK,
} from './store/record_store';
export type { RecordStoreChange } from './store/record_store';

/** Which back end serves the call: the SQL database in the desktop runtime, browser storage elsewhere. */
export function uses_local_database(): boolean {
  return is_desktop_runtime();
}

const desktop_backend: StoreBackend = desktop;
const browser_backend: StoreBackend = browser;

// Runs one operation through the gate on the back end of this call; plain-string
// rejections of the host become Errors with the same text.
function operation<T>(run: (backend: StoreBackend) => Promise<T>): Promise<T> {
  return run_tracked_write(async () => {
    try {
      return await run(uses_local_database() ? desktop_backend : browser_backend);
    } catch (error) {
      throw as_error(error);
    }
  });
}

// A write through the gate; once it has ended, whether it succeeded or not, readers that keep
// what they read learn that the business's data (every business's without an id) may have changed.
function write<T>(workspace_id: string | undefined, run: (backend: StoreBackend) => Promise<T>): Promise<T> {
  return operation(run).finally(() => note_data_changed(workspace_id));
}

/** Opens the store; on the desktop that creates the tables and indexes `lindenvale.db` lacks. */
export function create_local_schema(): Promise<void> {
  return operation((backend) => backend.open_store());
}

export function list_workspaces(): Promise<Workspace[]> {
  return operation((backend) => backend.list_workspaces());
}

export function create_workspace(name: string, industry: string): Promise<Workspace> {
  return operation((backend) => backend.create_workspace(name, industry));
}

export function delete_workspace(id: string): Promise<void> {
  return write(id, (backend) => backend.delete_workspace(id));
}

export function list_module_records(workspace_id: string, module_id: string): Promise<ModuleRecord[]> {
  return operation((backend) => backend.list_module_records(workspace_id, module_id));
}

// The JSON text of a record's fields; anything but an object of fields is refused before
// anything is written.
function record_data_text(data: RecordData): string {
  if (data === null || typeof data !== 'object' || Array.isArray(data)) throw new Error(RECORD_DATA_INVALID_MESSAGE);
  return to_json_text(data);
}

function new_record_row(
  workspace_id: string,
  module_id: string,
  data: RecordData,
  id: string,
  at: string,
): ModuleRecord {
  return { id, workspace_id, module_id, data_json: record_data_text(data), created_at: at, updated_at: at };
}

/**
 * Creates a record. With a recovery id (`rec_recovery_…`) the record is created at most
 * once: a repeated call answers the stored record, whatever its data.
 */
export function create_module_record(
  workspace_id: string,
  module_id: string,
  data: RecordData,
  recovery_id?: string,
): Promise<ModuleRecord> {
  return write(workspace_id, async (backend) =>
    backend.create_module_record(build_create(workspace_id, module_id, data, recovery_id), recovery_id !== undefined),
  );
}

function build_create(workspace_id: string, module_id: string, data: RecordData, recovery_id?: string): ModuleRecord {
  if (recovery_id !== undefined && !is_recovery_id(recovery_id)) throw new Error(INVALID_RECOVERY_MESSAGE);
  return new_record_row(workspace_id, module_id, data, recovery_id ?? new_prefixed_id('rec'), now_iso());
}

/** Creates several records of one module at once (all or none); answers them in list order. */
export function insert_module_records(
  workspace_id: string,
  module_id: string,
  rows: RecordData[],
): Promise<ModuleRecord[]> {
  const build = () => {
    const at = now_iso();
    return rows.map((data) => new_record_row(workspace_id, module_id, data, new_prefixed_id('rec'), at));
  };
  return write(workspace_id, async (backend) =>
    rows.length === 0 ? [] : backend.insert_module_records(workspace_id, build()),
  );
}

/**
 * Saves new data over a record, only if its stored `data_json` still matches (ignoring key
 * order) the text read when the user opened it; otherwise fails with `RecordChangedError`.
 */
export function update_module_record(id: string, data: RecordData, expected_data_json: string): Promise<void> {
  const next_text = (): string => {
    if (typeof expected_data_json !== 'string') throw new RecordChangedError();
    return record_data_text(data);
  };
  return write(undefined, async (backend) => backend.update_module_record(id, next_text(), expected_data_json));
}

/** Saves an inventory item's new data with its stock movement; false when the movement was already recorded. */
export function apply_inventory_adjustment(
  before: ModuleRecord,
  next_data: RecordData,
  movement: RecordData,
): Promise<boolean> {
  const build = () => {
    if (before?.module_id !== 'inventory' || movement?.inventory_id !== before.id) {
      throw new Error(MOVEMENT_MISMATCH_MESSAGE);
    }
    const row = new_record_row(before.workspace_id, 'stock-movements', movement, new_prefixed_id('rec'), now_iso());
    return { before, next_text: record_data_text(next_data), movement, row };
  };
  return write(before?.workspace_id, async (backend) => backend.apply_inventory_adjustment(build()));
}

export function delete_module_record(id: string): Promise<void> {
  return write(undefined, (backend) => backend.delete_module_record(id));
}

export function list_workflows(workspace_id: string): Promise<Workflow[]> {
  return operation((backend) => backend.list_workflows(workspace_id));
}

export function create_workflow(fields: WorkflowFields): Promise<Workflow> {
  const build = (): Workflow => {
    const at = now_iso();
    return {
      id: new_prefixed_id('wf'),
      workspace_id: fields.workspace_id,
      name: fields.name,
      trigger_module: fields.trigger_module,
      trigger_field: fields.trigger_field ?? '',
      trigger_value: fields.trigger_value,
      action_type: fields.action_type,
      action_config_json: fields.action_config_json,
      enabled: fields.enabled === undefined || fields.enabled === null || Number(fields.enabled) ? 1 : 0,
      created_at: at,
      updated_at: at,
    };
  };
  return write(fields.workspace_id, async (backend) => backend.create_workflow(build()));
}

export function set_workflow_enabled(id: string, enabled: boolean): Promise<void> {
  return write(undefined, (backend) => backend.set_workflow_enabled(id, enabled));
}

export function delete_workflow(id: string): Promise<void> {
  return write(undefined, (backend) => backend.delete_workflow(id));
}

/** Runs of a business, newest first (on the desktop the 500 most recently started). */
export function list_workflow_runs(workspace_id: string): Promise<WorkflowRun[]> {
  return operation((backend) => backend.list_workflow_runs(workspace_id));
}

/** Inserts a run; null when a run with the same idempotency key exists already. */
export function insert_workflow_run(fields: WorkflowRunFields): Promise<WorkflowRun | null> {
  const build = (): WorkflowRun => ({
    id: new_prefixed_id('run'),
    workflow_id: fields.workflow_id,
    workspace_id: fields.workspace_id,
    source_record_id: fields.source_record_id,
    idempotency_key: fields.idempotency_key,
    status: fields.status,
    attempts: fields.attempts ?? 0,
    result_json: fields.result_json ?? null,
    error: fields.error ?? null,
    started_at: fields.started_at,
    finished_at: fields.finished_at ?? null,
  });
  return write(fields.workspace_id, async (backend) => backend.insert_workflow_run(build()));
}

export function update_workflow_run(id: string, patch: WorkflowRunPatch): Promise<void> {
  return write(undefined, (backend) => backend.update_workflow_run(id, patch));
}

/** A setting's value; null when absent or empty. */
export function get_workspace_setting(workspace_id: string, key: string): Promise<string | null> {
  return operation((backend) => backend.get_workspace_setting(workspace_id, key));
}

export function set_workspace_setting(workspace_id: string, key: string, value: string): Promise<void> {
  return write(workspace_id, (backend) => backend.set_workspace_setting(workspace_id, key, value));
}
