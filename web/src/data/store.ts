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
  error_text,
} from './store/messages';
import type {
  CreatedRecord,
  RecordDataPage,
  RecordsCursor,
  RecordsPage,
  SettingWrite,
  StoreBackend,
  WorkflowFields,
  WorkflowRunFields,
  WorkflowRunPatch,
} from './store/model';
import {
  browser_queries,
  desktop_queries,
  usable_matches,
  type ContactLookup,
  type FieldMatch,
  type StoreQueries,
} from './store/queries';
import {
  record_new_runs_in_browser,
  record_new_runs_on_desktop,
  type NewRunAnswer,
  type NewRunExecution,
} from './store/new_runs';
import {
  bad_field_name,
  browser_record_fields,
  type FieldsNarrowing,
  type RecordFields,
  type RecordValuesPage,
  type RecordSummary,
  type SummaryRequest,
} from './store/record_fields';
import { desktop_record_fields } from './store/record_fields_sql';
import { browser_search_candidates, desktop_search_candidates } from './store/text_search';

export { new_prefixed_id, now_iso, is_recovery_id } from './ids';
export { same_json_ignoring_key_order, canonical_json_text, to_json_text } from './json';
export * from './store/messages';
export type { NewRunAnswer } from './store/new_runs';
export type {
  CreatedRecord,
  LocalDatabase,
  RecordDataPage,
  RecordsCursor,
  RecordsPage,
  SettingWrite,
  StoreBackend,
  WorkflowFields,
  WorkflowRunFields,
  WorkflowRunPatch,
} from './store/model';
export { run_tracked_write, drain_writes_for_update } from './store/gate';
export { is_read_only_business, set_read_only_businesses } from './store/read_only';
export { data_revision, note_data_changed, watch_data_changes } from './store/changes';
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
export { record_matches, type ContactLookup, type FieldMatch } from './store/queries';
export {
  plain_decimal_hundredths,
  type FieldsNarrowing,
  type RecordFields,
  type RecordValuesPage,
  type RecordGroup,
  type RecordSummary,
  type SummaryRequest,
} from './store/record_fields';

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

/**
 * The module's records of the business, most recently updated first; with `limit`, only that
 * many of them from the top (the first rows a list shows).
 */
export function list_module_records(workspace_id: string, module_id: string, limit?: number): Promise<ModuleRecord[]> {
  return operation((backend) => backend.list_module_records(workspace_id, module_id, limit));
}

/**
 * The records `list_module_records` lists, at most `limit` at a time: the first page with
 * `after` null, then each next one from the cursor the page before answered.
 */
export function page_module_records(
  workspace_id: string,
  module_id: string,
  after: RecordsCursor | null,
  limit: number,
): Promise<RecordsPage> {
  return operation((backend) =>
    backend.page_module_records(workspace_id, module_id, after, Math.max(1, Math.floor(limit))),
  );
}

/**
 * The stored data texts of the records `page_module_records` pages, in the same order and pages:
 * for a reader that needs nothing else of them (an export).
 */
export function page_module_data(
  workspace_id: string,
  module_id: string,
  after: RecordsCursor | null,
  limit: number,
): Promise<RecordDataPage> {
  return operation((backend) =>
    backend.page_module_data(workspace_id, module_id, after, Math.max(1, Math.floor(limit))),
  );
}

/**
 * The records of a module, in list order, that may hold `needle` (lower case) in one of their
 * values: every record that does, and perhaps others, for the caller to judge each by its rule.
 */
export function search_candidates(workspace_id: string, module_id: string, needle: string): Promise<ModuleRecord[]> {
  return operation((backend) =>
    backend === desktop_backend
      ? desktop_search_candidates(workspace_id, module_id, needle)
      : browser_search_candidates(workspace_id, module_id),
  );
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
  return write(workspace_id, async (backend) => {
    const { record } = await backend.create_module_record(
      build_create(workspace_id, module_id, data, recovery_id),
      recovery_id !== undefined,
      null,
    );
    return record;
  });
}

/**
 * Creates a record under a create-once id (`rec_recovery_…`), in one statement that meets a
 * record already stored under that id instead of writing a second one. Answers the stored
 * record and whether this call created it (false: it was there before, from an earlier call
 * or another window or copy of the program at the same moment). A setting given is stored
 * with the record, only when this call creates it.
 */
export function create_module_record_once(
  workspace_id: string,
  module_id: string,
  data: RecordData,
  recovery_id: string,
  setting: SettingWrite | null = null,
): Promise<CreatedRecord> {
  return write(workspace_id, async (backend) =>
    backend.create_module_record(build_create(workspace_id, module_id, data, recovery_id), true, setting),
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
 * Answers the record as stored. A setting given is stored with the record: both, or neither.
 */
export function update_module_record(
  id: string,
  data: RecordData,
  expected_data_json: string,
  setting: SettingWrite | null = null,
): Promise<ModuleRecord> {
  const next_text = (): string => {
    if (typeof expected_data_json !== 'string') throw new RecordChangedError();
    return record_data_text(data);
  };
  return write(undefined, async (backend) =>
    backend.update_module_record(id, next_text(), expected_data_json, setting),
  );
}

/** One record's new data, with the `data_json` read before it was changed. */
export interface RecordUpdate {
  id: string;
  data: RecordData;
  expected_data_json: string;
}

/**
 * Saves new data over several records at once: all of them, or none when any one's stored
 * `data_json` no longer matches (ignoring key order) the text read, with `RecordChangedError`.
 */
export function update_module_records(updates: readonly RecordUpdate[]): Promise<void> {
  const texts = () =>
    updates.map(({ id, data, expected_data_json }) => {
      if (typeof expected_data_json !== 'string') throw new RecordChangedError();
      return { id, next_text: record_data_text(data), expected: expected_data_json };
    });
  return write(undefined, async (backend) => backend.update_module_records(texts()));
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

// ------------------------------------------------------------------------------------------
// Reads of the few rows a step needs, instead of a whole module or collection.

// One such read, by the queries of this call's back end.
function query<T>(run: (queries: StoreQueries) => Promise<T>): Promise<T> {
  return operation((backend) => run(backend === desktop_backend ? desktop_queries : browser_queries));
}

/** How many records each of these modules of a business holds (0 for a module without any). */
export function count_module_records(
  workspace_id: string,
  module_ids: readonly string[],
): Promise<Record<string, number>> {
  const distinct = [...new Set(module_ids)];
  return query((queries) => queries.count_module_records(workspace_id, distinct));
}

/** One record of a business's module by its id, or null. */
export function get_module_record(workspace_id: string, module_id: string, id: string): Promise<ModuleRecord | null> {
  return query((queries) => queries.get_module_record(workspace_id, module_id, id));
}

/** The records of a business with these ids (any module; ids not stored are left out). */
export function get_module_records(workspace_id: string, ids: readonly string[]): Promise<ModuleRecord[]> {
  if (ids.length === 0) return operation(async () => []);
  return query((queries) => queries.get_module_records(workspace_id, ids));
}

/**
 * The records of a business's module that meet one of the alternatives (every field of it holds
 * the text given; `id` is the record's own id), at most `limit` of them: on the desktop the most
 * recently changed first, in the browser in the store's order (newest created first).
 */
export function find_module_records(
  workspace_id: string,
  module_id: string,
  alternatives: readonly FieldMatch[],
  limit: number = Number.MAX_SAFE_INTEGER,
): Promise<ModuleRecord[]> {
  const matches = usable_matches(alternatives);
  if (matches.length === 0 || limit < 1) return operation(async () => []);
  return query((queries) => queries.find_module_records(workspace_id, module_id, matches, limit));
}

/** The first record `find_module_records` answers, or null. */
export async function find_module_record(
  workspace_id: string,
  module_id: string,
  alternatives: readonly FieldMatch[],
): Promise<ModuleRecord | null> {
  return (await find_module_records(workspace_id, module_id, alternatives, 1))[0] ?? null;
}

/**
 * The stock movements of a business recorded under these source ids (a movement's `source_id`
 * text), most recently changed first; on the desktop through the index of movements by source id.
 */
export function find_stock_movements(workspace_id: string, source_ids: readonly string[]): Promise<ModuleRecord[]> {
  const wanted = source_ids.filter((id) => typeof id === 'string' && id !== '');
  if (wanted.length === 0) return operation(async () => []);
  return query((queries) => queries.find_stock_movements(workspace_id, wanted));
}

/**
 * The appointments of a business whose day (`date`, written `YYYY-MM-DD`) lies from `first_date`
 * to `last_date`, both included, most recently changed first; on the desktop through the index of
 * appointments by day.
 */
export function find_appointments_between(
  workspace_id: string,
  first_date: string,
  last_date: string,
): Promise<ModuleRecord[]> {
  if (first_date > last_date) return operation(async () => []);
  return query((queries) => queries.find_appointments_between(workspace_id, first_date, last_date));
}

/**
 * The contacts of a business that may be the one a lookup is after, in the order of the
 * module's list: on the desktop those with the id or with a field that loosely holds the text
 * given (more than match exactly, never fewer), in the browser every contact.
 */
export function find_contact_candidates(workspace_id: string, lookup: ContactLookup): Promise<ModuleRecord[]> {
  return query((queries) => queries.find_contact_candidates(workspace_id, lookup));
}

/** The modules whose records carry document numbers that an import must not repeat. */
export const DOCUMENT_NUMBER_MODULES: readonly string[] = ['quotes', 'invoices'];

/**
 * The stored numbers of a business's quotes or invoices that equal one of `numbers` once both
 * are trimmed and lower-cased, as stored. On the desktop the read goes through the index of
 * document numbers and may answer a few more (numbers with letters outside ASCII, which the
 * caller compares itself); it never answers fewer.
 */
export function find_document_numbers(
  workspace_id: string,
  module_id: string,
  numbers: readonly string[],
): Promise<string[]> {
  if (!DOCUMENT_NUMBER_MODULES.includes(module_id)) {
    return Promise.reject(new Error(`Not a module of numbered documents: ${module_id}`));
  }
  return query((queries) => queries.find_document_numbers(workspace_id, module_id, numbers));
}

/**
 * The distinct combinations of some text fields over the records of a module: each answer holds
 * every field named, empty where a record's field is missing or not text (records whose data is
 * not a JSON object give nothing).
 */
export function distinct_text_fields(
  workspace_id: string,
  module_id: string,
  fields: readonly string[],
): Promise<Record<string, string>[]> {
  const bad = fields.find((field) => !/^[A-Za-z_][A-Za-z0-9_]*$/.test(field));
  if (bad !== undefined) return Promise.reject(new Error(`Not a field name: ${bad}`));
  if (fields.length === 0) return operation(async () => []);
  return query((queries) => queries.distinct_text_fields(workspace_id, module_id, fields));
}

/**
 * Which of these work orders an appointment of the business links (its `work_order_id` text),
 * on any day and in any status; on the desktop through the index of appointments by work order.
 */
export async function find_linked_work_orders(
  workspace_id: string,
  work_order_ids: readonly string[],
): Promise<Set<string>> {
  const wanted = work_order_ids.filter((id) => typeof id === 'string' && id !== '');
  if (wanted.length === 0) return operation(async () => new Set<string>());
  const rows = await query((queries) => queries.find_linked_work_orders(workspace_id, wanted));
  return new Set(rows.map((row) => String(row.id)));
}

/**
 * The appointments of a business whose `status` is this text exactly, most recently changed
 * first; on the desktop through the index of appointments by status.
 */
export function find_appointments_with_status(workspace_id: string, status: string): Promise<ModuleRecord[]> {
  if (status === '') return operation(async () => []);
  return query((queries) => queries.find_appointments_with_status(workspace_id, status));
}

/**
 * The distinct crews of a business's appointments on any day, in no set order. An appointment's
 * crew is its `crew`, else its `owner`: the first that is text with more than white space in it
 * (appointments with neither have none). On the desktop read through the index of appointments
 * by crew, one step per crew.
 */
export function list_appointment_crews(workspace_id: string): Promise<string[]> {
  return query((queries) => queries.list_appointment_crews(workspace_id));
}

/**
 * The records of a business's module whose `status`, trimmed and lower-cased, is none of
 * `folded_statuses` (a status that is not text counts as empty), in the order of the module's list.
 * Letters outside ASCII keep their case on the desktop: callers check the records they get.
 */
export function list_records_not_in_status(
  workspace_id: string,
  module_id: string,
  folded_statuses: readonly string[],
): Promise<ModuleRecord[]> {
  return query((queries) => queries.list_records_not_in_status(workspace_id, module_id, [...new Set(folded_statuses)]));
}

/** The enabled rules of a business that trigger on a module, newest first. */
export function list_enabled_workflows(workspace_id: string, module_id: string): Promise<Workflow[]> {
  return query((queries) => queries.list_enabled_workflows(workspace_id, module_id));
}

/** The runs of a business with these idempotency keys. */
export function find_workflow_runs(workspace_id: string, keys: readonly string[]): Promise<WorkflowRun[]> {
  if (keys.length === 0) return operation(async () => []);
  return query((queries) => queries.find_workflow_runs(workspace_id, keys));
}

/** The first run of a rule for a saved record, and what its action creates. */
export interface NewWorkflowRun {
  run: WorkflowRunFields;
  /**
   * The record the action creates, under a create-once id (`rec_recovery_…`), with the result
   * kept in the run when it is in place; or the action's failure, found before anything is written.
   */
  action: { module_id: string; data: RecordData; recovery_id: string; result_json: string } | { error: string };
  /** When the run is finished (ISO text). */
  finished_at: string;
}

/**
 * Records the first run of several rules with what their actions create, all in one transaction
 * on the desktop: every run and record, or none. A run starts "running" with one attempt and ends
 * "success" with its result, or "failed" with the action's failure (a create-once id that is
 * taken in another business or module fails it too). Answers, per run, whether it went in; when a
 * run with its key exists already (an earlier save's, or another window's), nothing of this run
 * is written, and the answer holds that run (null when it belongs to another business), read in
 * the same call on the desktop.
 */
export function record_new_workflow_runs(runs: readonly NewWorkflowRun[]): Promise<NewRunAnswer[]> {
  const build = (): NewRunExecution[] =>
    runs.map(({ run, action, finished_at }) => {
      const row: WorkflowRun = {
        id: new_prefixed_id('run'),
        workflow_id: run.workflow_id,
        workspace_id: run.workspace_id,
        source_record_id: run.source_record_id,
        idempotency_key: run.idempotency_key,
        status: 'running',
        attempts: 1,
        result_json: null,
        error: null,
        started_at: run.started_at,
        finished_at: null,
      };
      if ('error' in action) return { run: row, outcome: { error: action.error }, finished_at };
      try {
        const record = build_create(run.workspace_id, action.module_id, action.data, action.recovery_id);
        return { run: row, outcome: { record, result_json: action.result_json }, finished_at };
      } catch (error) {
        return { run: row, outcome: { error: error_text(error) }, finished_at };
      }
    });
  if (runs.length === 0) return operation(async () => []);
  const businesses = new Set(runs.map(({ run }) => run.workspace_id));
  return write(businesses.size === 1 ? [...businesses][0] : undefined, (backend) =>
    backend === desktop_backend ? record_new_runs_on_desktop(build()) : record_new_runs_in_browser(build()),
  );
}

// ------------------------------------------------------------------------------------------
// Reads of a few fields of many records (see store/record_fields.ts for what each answers).

function fields_read<T>(
  fields: readonly string[],
  run: (reads: typeof desktop_record_fields) => Promise<T>,
): Promise<T> {
  const bad = bad_field_name(fields);
  if (bad !== undefined) return Promise.reject(new Error(`Not a field name: ${bad}`));
  return operation((backend) => run(backend === desktop_backend ? desktop_record_fields : browser_record_fields));
}

function narrowing_fields(narrowing: FieldsNarrowing): string[] {
  return narrowing.settled ? [narrowing.settled.paid, ...narrowing.settled.owed] : [];
}

/**
 * Some fields of a module's records, most recently updated first (then the larger id first); a
 * narrowing may leave out records the caller would discard; with `limit`, the first that many.
 */
export function read_record_fields(
  workspace_id: string,
  module_id: string,
  fields: readonly string[],
  narrowing: FieldsNarrowing = {},
  limit?: number,
): Promise<RecordFields[]> {
  return fields_read([...fields, ...narrowing_fields(narrowing)], (reads) =>
    reads.read_record_fields(workspace_id, module_id, fields, narrowing, limit),
  );
}

/**
 * A module's plain records counted and summed by group, and the others with the fields named;
 * a narrowing may leave out records the caller would discard.
 */
export function summarize_records(
  workspace_id: string,
  module_id: string,
  request: SummaryRequest,
  narrowing: FieldsNarrowing = {},
): Promise<RecordSummary> {
  const named = [...(request.group_by ?? []), ...(request.filled ?? []), ...(request.sums ?? []).flat()];
  const excess = request.excess;
  const sum_count = (request.sums ?? []).length;
  const a_sum = (index: number) => Number.isInteger(index) && index >= 0 && index < sum_count;
  if (excess && !(a_sum(excess.of) && a_sum(excess.over)))
    return Promise.reject(new Error('The excess of a summary compares two of its own sums.'));
  return fields_read([...named, ...narrowing_fields(narrowing)], (reads) =>
    reads.summarize_records(workspace_id, module_id, request, narrowing),
  );
}

/**
 * A page of at most `limit` records of a module after the position `after` (null: the first
 * page), each with the values of the fields in their order (null when its data is not an object).
 */
export function page_record_values(
  workspace_id: string,
  module_id: string,
  fields: readonly string[],
  after: string | null,
  limit: number,
): Promise<RecordValuesPage> {
  return fields_read(fields, (reads) =>
    reads.page_record_values(workspace_id, module_id, fields, after, Math.max(1, Math.floor(limit))),
  );
}
