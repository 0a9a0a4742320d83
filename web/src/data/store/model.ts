// Shapes shared by both back ends of the data store.
import type { ModuleRecord, RecordData, Workflow, WorkflowRun, Workspace } from '../types';
import type { ColumnSlices } from '../../host/commands';

/** The SQL service handle of the desktop back end (statements with bound values). */
export interface LocalDatabase {
  execute(query: string, values?: unknown[]): Promise<{ rowsAffected: number; lastInsertId: number | null }>;
  select<T = Record<string, unknown>>(query: string, values?: unknown[]): Promise<T[]>;
  /** The rows column-wise, in slices, for a caller that reads a long answer a part at a time. */
  select_columns(query: string, values?: unknown[]): Promise<ColumnSlices>;
  /**
   * Runs the statements in one transaction, all or none; answers each one's counts, and the rows
   * of a statement with result columns (a read, or a change with RETURNING).
   */
  transaction(statements: SqlStatement[]): Promise<StatementAnswer[]>;
}

/** What one statement of a transaction call answers. */
export interface StatementAnswer {
  rowsAffected: number;
  lastInsertId: number | null;
  /** The rows of a statement with result columns. */
  rows?: Record<string, unknown>[];
}

/** One statement of a transaction call, with its bound values. */
export interface SqlStatement {
  query: string;
  values: unknown[];
}

export type WorkflowFields = Omit<Workflow, 'id' | 'created_at' | 'updated_at'>;
export type WorkflowRunFields = Omit<WorkflowRun, 'id'>;
export type WorkflowRunPatch = Partial<
  Pick<WorkflowRun, 'status' | 'attempts' | 'result_json' | 'error' | 'finished_at'>
>;

/** A record's new JSON text, to be written only while it still holds the text read before. */
export interface RecordTextUpdate {
  id: string;
  next_text: string;
  expected: string;
}

/** A record row built by the store before it is written. */
export type NewModuleRecord = ModuleRecord;

/**
 * A business setting stored by the same write as a record, and only when that write stores the
 * record: both are kept, or neither (a save's note that it is in progress).
 */
export interface SettingWrite {
  workspace_id: string;
  key: string;
  value: string;
}

/** A create's answer: the stored record, and whether this call wrote it. */
export interface CreatedRecord {
  record: ModuleRecord;
  /** False when a record under the same create-once id was stored already (that record answers). */
  created: boolean;
}

/**
 * Where a page of a module's records ended: its last record, and on the desktop that record's
 * place among records updated at the same instant. Handed back to read the next page.
 */
export interface RecordsCursor {
  id: string;
  updated_at: string;
  /** The desktop row number of the last record (ties of `updated_at` are listed by it, highest first). */
  row: number;
  /** How many records the pages so far held. */
  read: number;
}

/** A page of a module's records in list order, and where to read on (null after the last). */
export interface RecordsPage {
  records: ModuleRecord[];
  next: RecordsCursor | null;
}

/** The stored data texts (`data_json`) of a page of records, and where to read on. */
export interface RecordDataPage {
  data: string[];
  next: RecordsCursor | null;
}

/** An inventory adjustment, checked and built by the store before either back end runs it. */
export interface InventoryAdjustment {
  /** The item record as the caller read it. */
  before: ModuleRecord;
  /** The JSON text of the item's new data. */
  next_text: string;
  /** The stock movement's data. */
  movement: RecordData;
  /** The stock-movement row to insert. */
  row: ModuleRecord;
}

/** The run with the fields the patch names replaced (fields left undefined are kept). */
export function merge_run_patch(run: WorkflowRun, patch: WorkflowRunPatch): WorkflowRun {
  const next = { ...run };
  for (const key of ['status', 'attempts', 'result_json', 'error', 'finished_at'] as const) {
    if (patch[key] !== undefined) (next as Record<string, unknown>)[key] = patch[key];
  }
  return next;
}

/**
 * The operations each back end carries out, on rows the store has built and checked. The
 * desktop back end runs them on `lindenvale.db` through the host; the browser back end on
 * browser storage.
 */
export interface StoreBackend {
  open_store(): Promise<void>;
  list_workspaces(): Promise<Workspace[]>;
  create_workspace(name: string, industry: string): Promise<Workspace>;
  delete_workspace(id: string): Promise<void>;
  /** Most recently updated first; with `limit`, at most that many. */
  list_module_records(workspace_id: string, module_id: string, limit?: number): Promise<ModuleRecord[]>;
  /** The records `list_module_records` lists, `limit` at a time, from after `after`. */
  page_module_records(
    workspace_id: string,
    module_id: string,
    after: RecordsCursor | null,
    limit: number,
  ): Promise<RecordsPage>;
  /** The data texts of the records `page_module_records` pages, in the same pages. */
  page_module_data(
    workspace_id: string,
    module_id: string,
    after: RecordsCursor | null,
    limit: number,
  ): Promise<RecordDataPage>;
  /**
   * With `recovery`, the row is created at most once and the stored row answers. The setting is
   * stored with the row, only when this call created it.
   */
  create_module_record(row: NewModuleRecord, recovery: boolean, setting: SettingWrite | null): Promise<CreatedRecord>;
  insert_module_records(workspace_id: string, rows: ModuleRecord[]): Promise<ModuleRecord[]>;
  /** Answers the record as stored by the update; the setting is stored with it. */
  update_module_record(
    id: string,
    next_text: string,
    expected: string,
    setting: SettingWrite | null,
  ): Promise<ModuleRecord>;
  /** All of the updates, or none when any record no longer holds the text read. */
  update_module_records(updates: readonly RecordTextUpdate[]): Promise<void>;
  apply_inventory_adjustment(adjustment: InventoryAdjustment): Promise<boolean>;
  delete_module_record(id: string): Promise<void>;
  list_workflows(workspace_id: string): Promise<Workflow[]>;
  create_workflow(row: Workflow): Promise<Workflow>;
  set_workflow_enabled(id: string, enabled: boolean): Promise<void>;
  delete_workflow(id: string): Promise<void>;
  list_workflow_runs(workspace_id: string): Promise<WorkflowRun[]>;
  insert_workflow_run(row: WorkflowRun): Promise<WorkflowRun | null>;
  update_workflow_run(id: string, patch: WorkflowRunPatch): Promise<void>;
  get_workspace_setting(workspace_id: string, key: string): Promise<string | null>;
  set_workspace_setting(workspace_id: string, key: string, value: string): Promise<void>;
}
