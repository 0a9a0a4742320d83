// Small builders for workflow and hand-off tests: records, rules and runs, and readers of what
// got stored in the fake desktop host's database (a business there: desktop_business.ts).
import type Database from 'better-sqlite3';
import type { ModuleRecord, RecordData, Workflow, WorkflowRun } from '../data/types';
import { create_module_record, create_workflow } from '../data/store';

export { desktop_business, type DesktopBusiness } from './desktop_business';

export function add_record(workspace_id: string, module_id: string, data: RecordData): Promise<ModuleRecord> {
  return create_module_record(workspace_id, module_id, data);
}

export function add_rule(workspace_id: string, fields: Partial<Workflow> = {}): Promise<Workflow> {
  return create_workflow({
    workspace_id,
    name: fields.name ?? 'Qualified follow-up',
    trigger_module: fields.trigger_module ?? 'leads',
    trigger_field: fields.trigger_field ?? 'stage',
    trigger_value: fields.trigger_value ?? 'Qualified',
    action_type: fields.action_type ?? 'create_task',
    action_config_json: fields.action_config_json ?? JSON.stringify({ task: 'Call back', due_days: '2' }),
    enabled: fields.enabled ?? 1,
  });
}

/** Stored records of a module (desktop database), data parsed. */
export function stored_records(db: Database.Database, module_id: string): (ModuleRecord & { data: RecordData })[] {
  const rows = db
    .prepare('SELECT * FROM module_records WHERE module_id = ? ORDER BY created_at, rowid')
    .all(module_id) as ModuleRecord[];
  return rows.map((row) => ({ ...row, data: JSON.parse(row.data_json) as RecordData }));
}

export function stored_runs(db: Database.Database): WorkflowRun[] {
  return db.prepare('SELECT * FROM workflow_runs ORDER BY rowid').all() as WorkflowRun[];
}
