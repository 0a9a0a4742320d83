// Shapes shared by both back ends of the data store.
import type { ModuleRecord, RecordData, Workflow, WorkflowRun } from '../types';

/** The SQL service handle of the desktop back end (statements with bound values). */
export interface LocalDatabase {
  execute(query: string, values?: unknown[]): Promise<{ rowsAffected: number; lastInsertId: number | null }>;
  select<T = Record<string, unknown>>(query: string, values?: unknown[]): Promise<T[]>;
}

export type WorkflowFields = Omit<Workflow, 'id' | 'created_at' | 'updated_at'>;
export type WorkflowRunFields = Omit<WorkflowRun, 'id'>;
export type WorkflowRunPatch = Partial<
  Pick<WorkflowRun, 'status' | 'attempts' | 'result_json' | 'error' | 'finished_at'>
>;

/** A record row built by the store before it is written. */
export type NewModuleRecord = ModuleRecord;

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
