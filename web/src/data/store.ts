// The local data store: the only way any part of the page reads or writes the five
// collections of business data. PLACEHOLDER SIGNATURES — the real store replaces this file.
import type {
  ModuleRecord, RecordData, Workflow, WorkflowRun, Workspace,
} from './types';

const notBuilt = (): never => { throw new Error('The local data store is not built yet.'); };

export const RECORD_CHANGED_MESSAGE =
  'This record changed or is no longer available. Your changes were not saved. Keep your draft and reopen the record before retrying.';

export class RecordChangedError extends Error {
  constructor() { super(RECORD_CHANGED_MESSAGE); this.name = 'RecordChangedError'; }
}

/** The SQL service handle of the desktop back end (statements with bound values). */
export interface LocalDatabase {
  execute(query: string, values?: unknown[]): Promise<{ rowsAffected: number; lastInsertId: number | null }>;
  select<T = Record<string, unknown>>(query: string, values?: unknown[]): Promise<T[]>;
}

export type WorkflowFields = Omit<Workflow, 'id' | 'created_at' | 'updated_at'>;
export type WorkflowRunFields = Omit<WorkflowRun, 'id'>;
export type WorkflowRunPatch = Partial<Pick<WorkflowRun, 'status' | 'attempts' | 'result_json' | 'error' | 'finished_at'>>;

export function new_prefixed_id(prefix: string): string { return `${prefix}_${crypto.randomUUID()}`; }
export function now_iso(): string { return new Date().toISOString(); }
export function uses_local_database(): boolean { return notBuilt(); }
export function load_local_database(): Promise<LocalDatabase> { return notBuilt(); }
export function same_json_ignoring_key_order(_a: string, _b: string): boolean { return notBuilt(); }

export function create_local_schema(): Promise<void> { return notBuilt(); }
export function list_workspaces(): Promise<Workspace[]> { return notBuilt(); }
export function create_workspace(_name: string, _industry: string): Promise<Workspace> { return notBuilt(); }
export function delete_workspace(_id: string): Promise<void> { return notBuilt(); }
export function list_module_records(_ws: string, _module: string): Promise<ModuleRecord[]> { return notBuilt(); }
export function create_module_record(_ws: string, _module: string, _data: RecordData, _recoveryId?: string): Promise<ModuleRecord> { return notBuilt(); }
export function insert_module_records(_ws: string, _module: string, _rows: RecordData[]): Promise<ModuleRecord[]> { return notBuilt(); }
export function update_module_record(_id: string, _data: RecordData, _expectedDataJson: string): Promise<void> { return notBuilt(); }
export function apply_inventory_adjustment(_before: ModuleRecord, _nextData: RecordData, _movement: RecordData): Promise<boolean> { return notBuilt(); }
export function delete_module_record(_id: string): Promise<void> { return notBuilt(); }
export function list_workflows(_ws: string): Promise<Workflow[]> { return notBuilt(); }
export function create_workflow(_fields: WorkflowFields): Promise<Workflow> { return notBuilt(); }
export function set_workflow_enabled(_id: string, _enabled: boolean): Promise<void> { return notBuilt(); }
export function delete_workflow(_id: string): Promise<void> { return notBuilt(); }
export function list_workflow_runs(_ws: string): Promise<WorkflowRun[]> { return notBuilt(); }
export function insert_workflow_run(_fields: WorkflowRunFields): Promise<WorkflowRun | null> { return notBuilt(); }
export function update_workflow_run(_id: string, _patch: WorkflowRunPatch): Promise<void> { return notBuilt(); }
export function get_workspace_setting(_ws: string, _key: string): Promise<string | null> { return notBuilt(); }
export function set_workspace_setting(_ws: string, _key: string, _value: string): Promise<void> { return notBuilt(); }
export function run_tracked_write<T>(_op: () => Promise<T>): Promise<T> { return notBuilt(); }
export function drain_writes_for_update(): Promise<() => void> { return notBuilt(); }
export function with_workflow_metadata_lock<T>(_fn: () => Promise<T>): Promise<T> { return notBuilt(); }
export function read_local_collection<T>(_key: string): T[] { return notBuilt(); }
export function write_local_collection<T>(_key: string, _rows: T[]): void { return notBuilt(); }
export function read_record_store<T = ModuleRecord>(_key?: string): Promise<T[]> { return notBuilt(); }
export function mutate_record_store<T = ModuleRecord, R = void>(_change: (rows: T[]) => { rows: T[]; result: R } | T[], _key?: string): Promise<R> { return notBuilt(); }
export function replace_record_store<T = ModuleRecord>(_rows: T[], _expected?: T[] | null, _key?: string): Promise<void> { return notBuilt(); }
export function clear_record_store(_key?: string): Promise<void> { return notBuilt(); }
