// What the Workflow Runs screen shows for each run: its rule and trigger, the record that
// triggered it, its attempts and whether the owner may retry or recover it.
import type { ModuleRecord, RecordData, Workflow, WorkflowRun } from '../data/types';
import { parse_record_data, record_text } from '../data/catalogue';
import { is_stale_running_run, run_retry_exhausted, workflow_run_max_attempts } from './run_rules';

export const RUN_TITLE_KEYS = [
  'name',
  'company',
  'lead',
  'customer',
  'client',
  'project',
  'job',
  'task',
  'title',
  'number',
  'work_order',
  'property',
  'address',
  'email',
] as const;

export type RunRecovery = 'retry' | 'recover' | 'in-progress' | 'none';

export interface WorkflowRunRow {
  run: WorkflowRun;
  workflowName: string;
  trigger: string;
  sourceTitle: string;
  sourceModule: string;
  sourceRemoved: boolean;
  attempts: string;
  error: string;
  recovery: RunRecovery;
}

/** The first non-blank of a record's naming fields, else its id. */
export function record_title(id: string, data: RecordData): string {
  for (const key of RUN_TITLE_KEYS) {
    const value = record_text(data, key).trim();
    if (value) return value;
  }
  return id;
}

export function trigger_label(workflow: Workflow | undefined): string {
  if (!workflow) return 'Workflow removed';
  if (!workflow.trigger_field) return `${workflow.trigger_module} → any change`;
  return `${workflow.trigger_module}.${workflow.trigger_field} → ${workflow.trigger_value}`;
}

export function run_recovery(run: WorkflowRun, now: number): RunRecovery {
  if (!run_retry_exhausted(run)) {
    if (run.status === 'failed') return 'retry';
    if (is_stale_running_run(run, now)) return 'recover';
  }
  return run.status === 'running' ? 'in-progress' : 'none';
}

export function workflow_run_rows(
  runs: readonly WorkflowRun[],
  workflows: readonly Workflow[],
  records: readonly ModuleRecord[],
  now: number,
): WorkflowRunRow[] {
  const workflow_by_id = new Map(workflows.map((workflow) => [workflow.id, workflow]));
  const record_by_id = new Map(records.map((record) => [record.id, record]));
  return runs.map((run) => {
    const workflow = workflow_by_id.get(run.workflow_id);
    const record = record_by_id.get(run.source_record_id);
    const exhausted = run_retry_exhausted(run);
    return {
      run,
      workflowName: workflow?.name ?? run.workflow_id,
      trigger: trigger_label(workflow),
      sourceTitle: record ? record_title(record.id, parse_record_data(record.data_json)) : run.source_record_id,
      sourceModule: record?.module_id || workflow?.trigger_module || 'Unknown module',
      sourceRemoved: !record,
      attempts: `${run.attempts} / ${workflow_run_max_attempts}${exhausted && run.status !== 'success' ? ' · review required' : ''}`,
      error: run.error || '—',
      recovery: run_recovery(run, now),
    };
  });
}

export interface WorkflowRunFigures {
  recent: number;
  failed: number;
  recoverable: number;
}

export function workflow_run_figures(rows: readonly WorkflowRunRow[]): WorkflowRunFigures {
  return {
    recent: rows.length,
    failed: rows.filter((row) => row.run.status === 'failed').length,
    recoverable: rows.filter((row) => row.recovery === 'retry' || row.recovery === 'recover').length,
  };
}

/** The line shown after a retry ran. */
export function retry_outcome_message(workflow_name: string, run: WorkflowRun): string {
  if (run.status === 'success') return `${workflow_name} completed successfully on attempt ${run.attempts}.`;
  return `${workflow_name} retry finished with status ${run.status}${run.error ? `: ${run.error}` : '.'}`;
}
