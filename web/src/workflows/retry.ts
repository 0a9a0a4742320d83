// The owner's manual retry of a failed or stale run from the Workflow Runs screen: it
// refuses whenever retrying could do the wrong thing, then runs that one rule again on
// the source record as it is now.
import type { RecordData, WorkflowRun } from '../data/types';
import { list_workflows } from '../data/store';
import { record_text } from '../data/catalogue';
import { run_workflow_engine } from './engine';
import { parse_data } from './handoff_records';
import { find_workflow_run_by_key } from './run_store';
import { get_module_record } from './store_step';
import { is_stale_running_run, run_retry_exhausted, workflow_is_enabled } from './run_rules';

export const RETRY_LIMIT_MESSAGE =
  'This workflow reached its retry limit. Review the error and any created output before creating a replacement workflow.';
export const RETRY_NOT_RECOVERABLE_MESSAGE = 'Only failed or stale running workflow attempts can be retried.';
export const RETRY_WORKFLOW_GONE_MESSAGE =
  'This workflow no longer exists. The failed attempt cannot be retried safely.';
export const RETRY_WORKFLOW_PAUSED_MESSAGE = 'This workflow is paused. Enable it before retrying the failed attempt.';
export const RETRY_SOURCE_GONE_MESSAGE =
  'The source record no longer exists. The failed attempt cannot be retried safely.';
export const RETRY_SOURCE_INVALID_MESSAGE =
  'The source record data is invalid. Repair the record before retrying this workflow.';
export const RETRY_AUDIT_MISSING_MESSAGE = 'The workflow retry completed but its audit record could not be reloaded.';
/** Written into the "before" of a retry so that the trigger value counts as changed. */
export const MANUAL_RETRY_BEFORE_MARK = '__manual_retry_before__';

export interface WorkflowRetryResult {
  run: WorkflowRun;
  workflowName: string;
}

export async function retry_workflow_run(run: WorkflowRun): Promise<WorkflowRetryResult> {
  if (run_retry_exhausted(run)) throw new Error(RETRY_LIMIT_MESSAGE);
  if (run.status !== 'failed' && !is_stale_running_run(run, Date.now())) throw new Error(RETRY_NOT_RECOVERABLE_MESSAGE);
  const workflow = (await list_workflows(run.workspace_id)).find((candidate) => candidate.id === run.workflow_id);
  if (!workflow) throw new Error(RETRY_WORKFLOW_GONE_MESSAGE);
  if (!workflow_is_enabled(workflow)) throw new Error(RETRY_WORKFLOW_PAUSED_MESSAGE);
  const source = await get_module_record(run.workspace_id, workflow.trigger_module, run.source_record_id);
  if (!source) throw new Error(RETRY_SOURCE_GONE_MESSAGE);
  const data = parse_data(source.data_json);
  if (!data) throw new Error(RETRY_SOURCE_INVALID_MESSAGE);
  const field = workflow.trigger_field;
  if (field && record_text(data, field) !== workflow.trigger_value) {
    throw new Error(
      `The source record no longer matches this workflow trigger (${field} = ${workflow.trigger_value}).`,
    );
  }
  const before: RecordData | undefined = field
    ? { ...data, [field]: `${MANUAL_RETRY_BEFORE_MARK}${workflow.trigger_value}` }
    : undefined;
  await run_workflow_engine(
    { workspaceId: run.workspace_id, moduleId: workflow.trigger_module, recordId: source.id, before, after: data },
    { onlyWorkflowId: workflow.id },
  );
  const reloaded = await find_workflow_run_by_key(run.workspace_id, run.idempotency_key);
  if (!reloaded) throw new Error(RETRY_AUDIT_MISSING_MESSAGE);
  return { run: reloaded, workflowName: workflow.name };
}
