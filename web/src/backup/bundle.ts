// The backup bundle: a complete copy of the five collections of business data, and the
// page's check of one before it is trusted. The check never changes the value it is given.
import type { ModuleRecord, Workflow, WorkflowRun, Workspace, WorkspaceSetting } from '../data/types';

export interface BackupBundle {
  version: 1;
  exported_at: string;
  workspaces: Workspace[];
  records: ModuleRecord[];
  workflows: Workflow[];
  workflow_runs: WorkflowRun[];
  settings: WorkspaceSetting[];
}

interface BackupTable<Row> {
  /** The member of the bundle. */
  key: string;
  /** The table of the local database. */
  table: string;
  /** Its columns in declaration order: the members of each row. */
  columns: readonly (keyof Row & string)[];
}

/** The five arrays of a bundle, each a table of the local database, in the order they are checked. */
export const BACKUP_TABLES = [
  {
    key: 'workspaces',
    table: 'workspaces',
    columns: ['id', 'name', 'industry', 'created_at'],
  } as const satisfies BackupTable<Workspace>,
  {
    key: 'records',
    table: 'module_records',
    columns: ['id', 'workspace_id', 'module_id', 'data_json', 'created_at', 'updated_at'],
  } as const satisfies BackupTable<ModuleRecord>,
  {
    key: 'workflows',
    table: 'workflows',
    columns: [
      'id',
      'workspace_id',
      'name',
      'trigger_module',
      'trigger_field',
      'trigger_value',
      'action_type',
      'action_config_json',
      'enabled',
      'created_at',
      'updated_at',
    ],
  } as const satisfies BackupTable<Workflow>,
  {
    key: 'workflow_runs',
    table: 'workflow_runs',
    columns: [
      'id',
      'workflow_id',
      'workspace_id',
      'source_record_id',
      'idempotency_key',
      'status',
      'attempts',
      'result_json',
      'error',
      'started_at',
      'finished_at',
    ],
  } as const satisfies BackupTable<WorkflowRun>,
  {
    key: 'settings',
    table: 'workspace_settings',
    columns: ['workspace_id', 'setting_key', 'setting_value'],
  } as const satisfies BackupTable<WorkspaceSetting>,
];

/** The five arrays of a bundle. */
export const BACKUP_ARRAY_KEYS = BACKUP_TABLES.map((table) => table.key);

export const UNSUPPORTED_BACKUP_MESSAGE = 'Unsupported backup format.';
export const INCOMPLETE_BACKUP_MESSAGE = 'Backup is incomplete or corrupted.';

type Row = Record<string, unknown>;

class BundleFault extends Error {
  constructor(detail: string) {
    super(`Backup is corrupted: ${detail}`);
    this.name = 'BackupBundleError';
  }
}

// A row that is not an object has no members: its first required field reports it.
function member(row: unknown, name: string): unknown {
  if (row === null || typeof row !== 'object' || Array.isArray(row)) return undefined;
  return Object.prototype.hasOwnProperty.call(row, name) ? (row as Row)[name] : undefined;
}

function is_present_text(value: unknown): value is string {
  return typeof value === 'string' && value.trim() !== '';
}

/** The member's text; fails with "<label> is missing" unless it is a non-blank string. */
function required(row: unknown, name: string, label: string): string {
  const value = member(row, name);
  if (!is_present_text(value)) throw new BundleFault(`${label} is missing.`);
  return value;
}

function holds_json_object(text: string): boolean {
  try {
    const parsed: unknown = JSON.parse(text);
    return parsed !== null && typeof parsed === 'object' && !Array.isArray(parsed);
  } catch {
    return false;
  }
}

/** Fails with `message(value)` for the first value met a second time. */
function expect_unique(values: string[], message: (value: string) => string): void {
  const seen = new Set<string>();
  for (const value of values) {
    if (seen.has(value)) throw new BundleFault(message(value));
    seen.add(value);
  }
}

function check_workspaces(rows: unknown[]): Set<string> {
  const ids: string[] = [];
  for (const row of rows) {
    const id = required(row, 'id', 'workspace ID');
    required(row, 'name', `workspace ${id} name`);
    required(row, 'industry', `workspace ${id} industry`);
    required(row, 'created_at', `workspace ${id} created time`);
    ids.push(id);
  }
  expect_unique(ids, (id) => `duplicate workspace ID ${id}.`);
  return new Set(ids);
}

function check_records(rows: unknown[], workspaces: Set<string>): void {
  const ids: string[] = [];
  for (const row of rows) {
    const id = required(row, 'id', 'record ID');
    const workspace_id = required(row, 'workspace_id', `record ${id} workspace`);
    required(row, 'module_id', `record ${id} module`);
    required(row, 'created_at', `record ${id} created time`);
    required(row, 'updated_at', `record ${id} updated time`);
    const data = required(row, 'data_json', `record ${id} data`);
    if (!holds_json_object(data)) throw new BundleFault(`record ${id} data contains invalid JSON.`);
    if (!workspaces.has(workspace_id))
      throw new BundleFault(`record ${id} references missing workspace ${workspace_id}.`);
    ids.push(id);
  }
  expect_unique(ids, (id) => `duplicate record ID ${id}.`);
}

// A rule may watch any field and fire on any value, so its trigger field and value may be
// empty; they must still be text.
function text_member(row: unknown, name: string, label: string): void {
  if (typeof member(row, name) !== 'string') throw new BundleFault(`${label} is missing.`);
}

/** Checks the workflows; answers each workflow's business. */
function check_workflows(rows: unknown[], workspaces: Set<string>): Map<string, string> {
  const ids: string[] = [];
  const workspace_of = new Map<string, string>();
  for (const row of rows) {
    const id = required(row, 'id', 'workflow ID');
    const workspace_id = required(row, 'workspace_id', `workflow ${id} workspace`);
    required(row, 'name', `workflow ${id} name`);
    required(row, 'trigger_module', `workflow ${id} trigger module`);
    text_member(row, 'trigger_field', `workflow ${id} trigger field`);
    text_member(row, 'trigger_value', `workflow ${id} trigger value`);
    required(row, 'action_type', `workflow ${id} action type`);
    const config = required(row, 'action_config_json', `workflow ${id} action config`);
    if (!holds_json_object(config)) throw new BundleFault(`workflow ${id} action config contains invalid JSON.`);
    required(row, 'created_at', `workflow ${id} created time`);
    required(row, 'updated_at', `workflow ${id} updated time`);
    const enabled = member(row, 'enabled');
    if (enabled !== 0 && enabled !== 1) throw new BundleFault(`workflow ${id} has an invalid enabled state.`);
    if (!workspaces.has(workspace_id)) {
      throw new BundleFault(`workflow ${id} references missing workspace ${workspace_id}.`);
    }
    ids.push(id);
    if (!workspace_of.has(id)) workspace_of.set(id, workspace_id);
  }
  expect_unique(ids, (id) => `duplicate workflow ID ${id}.`);
  return workspace_of;
}

function check_runs(rows: unknown[], workspaces: Set<string>, workflows: Map<string, string>): void {
  const ids: string[] = [];
  const keys: string[] = [];
  for (const row of rows) {
    const id = required(row, 'id', 'workflow run ID');
    const workflow_id = required(row, 'workflow_id', `workflow run ${id} workflow`);
    const workspace_id = required(row, 'workspace_id', `workflow run ${id} workspace`);
    required(row, 'source_record_id', `workflow run ${id} source record`);
    const key = required(row, 'idempotency_key', `workflow run ${id} idempotency key`);
    required(row, 'status', `workflow run ${id} status`);
    required(row, 'started_at', `workflow run ${id} started time`);
    const attempts = member(row, 'attempts');
    if (typeof attempts !== 'number' || !Number.isInteger(attempts) || attempts < 0) {
      throw new BundleFault(`workflow run ${id} has invalid attempts.`);
    }
    const workflow_workspace = workflows.get(workflow_id);
    if (workflow_workspace === undefined) {
      throw new BundleFault(`workflow run ${id} references missing workflow ${workflow_id}.`);
    }
    if (!workspaces.has(workspace_id)) {
      throw new BundleFault(`workflow run ${id} references missing workspace ${workspace_id}.`);
    }
    if (workflow_workspace !== workspace_id)
      throw new BundleFault(`workflow run ${id} is linked to the wrong workspace.`);
    ids.push(id);
    keys.push(key);
  }
  expect_unique(ids, (id) => `duplicate workflow run ID ${id}.`);
  expect_unique(keys, (key) => `duplicate workflow run key ${key}.`);
}

function check_settings(rows: unknown[], workspaces: Set<string>): void {
  const pairs: string[] = [];
  for (const row of rows) {
    const workspace_id = required(row, 'workspace_id', 'setting workspace');
    const key = required(row, 'setting_key', `setting key for workspace ${workspace_id}`);
    if (typeof member(row, 'setting_value') !== 'string') throw new BundleFault(`setting ${key} has an invalid value.`);
    if (!workspaces.has(workspace_id))
      throw new BundleFault(`setting ${key} references missing workspace ${workspace_id}.`);
    pairs.push(`${workspace_id}\u0000${key}`);
  }
  expect_unique(pairs, (pair) => `duplicate workspace setting ${pair}.`);
}

/**
 * Answers the value itself, unchanged, when it has the shape of a bundle: version 1, an export
 * time and the five arrays. Their rows are left to check_backup_bundle, or to the desktop host,
 * which checks each row as it restores it. Otherwise throws as check_backup_bundle does.
 */
export function check_backup_shape(value: unknown): BackupBundle {
  if (value === null || typeof value !== 'object' || member(value, 'version') !== 1) {
    throw new Error(UNSUPPORTED_BACKUP_MESSAGE);
  }
  if (!BACKUP_ARRAY_KEYS.every((key) => Array.isArray(member(value, key)))) throw new Error(INCOMPLETE_BACKUP_MESSAGE);
  required(value, 'exported_at', 'export timestamp');
  return value as BackupBundle;
}

/**
 * Answers the value itself, unchanged, when it is a sound backup bundle; otherwise throws an
 * Error whose message is the sentence to show.
 */
export function check_backup_bundle(value: unknown): BackupBundle {
  const bundle = check_backup_shape(value) as unknown as { [K in (typeof BACKUP_ARRAY_KEYS)[number]]: unknown[] };
  const workspaces = check_workspaces(bundle.workspaces);
  check_records(bundle.records, workspaces);
  const workflows = check_workflows(bundle.workflows, workspaces);
  check_runs(bundle.workflow_runs, workspaces, workflows);
  check_settings(bundle.settings, workspaces);
  return value as BackupBundle;
}
