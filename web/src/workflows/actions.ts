// What a rule does when it fires: create a task, or create a record of another module
// from templates. The created record's id comes from the run's key, so a repeated or
// retried execution finds the record it created before instead of creating another.
import type { RecordData, RecordEvent, Workflow } from '../data/types';
import { create_module_record } from '../data/store';
import { action_record_id } from './action_record_id';
import { fill_template } from './template';

export const MISSING_MODULE_ID_MESSAGE = 'Workflow action is missing module_id.';
export const UNREADABLE_ACTION_MESSAGE = 'Workflow action settings could not be read. Recreate this workflow.';

/** Stored in a successful run's `result_json`. */
export interface WorkflowActionResult {
  created: string;
}

const DAY_MS = 86_400_000;

function config_text(config: Record<string, unknown>, key: string): string {
  if (!Object.prototype.hasOwnProperty.call(config, key)) return '';
  const value = config[key];
  if (typeof value === 'string') return value;
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return '';
}

/** The rule's `action_config_json` as an object (empty text = no settings). */
export function parse_action_config(text: string | null | undefined): Record<string, unknown> {
  if (typeof text !== 'string' || text.trim() === '') return {};
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    throw new Error(UNREADABLE_ACTION_MESSAGE);
  }
  if (parsed === null || typeof parsed !== 'object' || Array.isArray(parsed))
    throw new Error(UNREADABLE_ACTION_MESSAGE);
  return parsed as Record<string, unknown>;
}

/** The UTC calendar date `due_days` days from now; a non-numeric count is 0. */
export function workflow_due_date(due_days: unknown, now: number = Date.now()): string {
  const days =
    typeof due_days === 'number'
      ? due_days
      : typeof due_days === 'string' && due_days.trim() !== ''
        ? Number(due_days)
        : 0;
  const moment = new Date(now + (Number.isFinite(days) ? days : 0) * DAY_MS);
  // A count so large that no date results falls back to today rather than failing.
  return (Number.isNaN(moment.getTime()) ? new Date(now) : moment).toISOString().slice(0, 10);
}

export function task_from_action(config: Record<string, unknown>, event: RecordEvent): RecordData {
  return {
    task: config_text(config, 'task') || config_text(config, 'title') || `Follow up on ${event.recordId}`,
    related_to: config_text(config, 'related_to') || event.recordId,
    due_date: workflow_due_date(config.due_days),
    priority: config_text(config, 'priority') || 'Medium',
    status: config_text(config, 'status') || 'To Do',
    assigned_to: config_text(config, 'assigned_to') || 'Owner',
    recurrence: 'None',
  };
}

export function record_from_action(config: Record<string, unknown>, event: RecordEvent): RecordData {
  const data: RecordData = {};
  for (const [name, template] of Object.entries(config)) {
    if (!name.startsWith('field.') || name.length === 'field.'.length) continue;
    const text = typeof template === 'string' ? template : config_text(config, name);
    data[name.slice('field.'.length)] = fill_template(text, event.after ?? {});
  }
  return data;
}

/** What a rule's action creates: a record of a module under the create-once id of the run's key. */
export interface PlannedWorkflowAction {
  module_id: string;
  data: RecordData;
  record_id: string;
  result: WorkflowActionResult;
}

/** Works out what a rule's action creates for an event; throws the sentence to record in the run. */
export function plan_workflow_action(workflow: Workflow, event: RecordEvent, key: string): PlannedWorkflowAction {
  const config = parse_action_config(workflow.action_config_json);
  const record_id = action_record_id(event.workspaceId, key);
  if (workflow.action_type === 'create_task') {
    return { module_id: 'tasks', data: task_from_action(config, event), record_id, result: { created: 'task' } };
  }
  if (workflow.action_type === 'create_record') {
    const module_id = config_text(config, 'module_id').trim();
    if (!module_id) throw new Error(MISSING_MODULE_ID_MESSAGE);
    return { module_id, data: record_from_action(config, event), record_id, result: { created: module_id } };
  }
  throw new Error(`Unsupported workflow action: ${workflow.action_type}`);
}

/** Runs a rule's action for an event; fails with the sentence to record in the run. */
export async function execute_workflow_action(
  workflow: Workflow,
  event: RecordEvent,
  key: string,
): Promise<WorkflowActionResult> {
  const planned = plan_workflow_action(workflow, event, key);
  await create_module_record(event.workspaceId, planned.module_id, planned.data, planned.record_id);
  return planned.result;
}
