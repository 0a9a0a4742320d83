// "Prepare task" of the Corrective Action Center: one follow-up task per problem. The look
// for an open task of the same problem and the creation run under the hand-offs' lock, and the
// task's id is derived from the problem, so two windows or copies of the program pressing it at
// once make one task; the task is saved through the records
// page's save path (crash-safe, followed by the workflow engine). No source record is written.
import type { RecordData } from '../../data/types';
import { record_text } from '../../data/catalogue/record_data';
import { find_or_create_by } from '../../workflows/handoff_records';
import { save_new_record, store_new_record_under, type CreateAttempt } from '../../shell/records/record_saves';
import { sales_follow_up_source } from '../customers/sales_follow_up';
import { local_date_text } from '../local_date';
import type { CorrectiveAction } from './corrective_actions';
import { folded } from './readings';

const OPEN_TASK_CLOSED = new Set(['done', 'completed', 'closed', 'cancelled', 'canceled']);
const SALES_MODULES = new Set(['pipeline', 'leads']);

/** Whether this open task already follows up the action (a sales page follow-up counts too). */
export function follows_up(task: RecordData, action: CorrectiveAction): boolean {
  if (OPEN_TASK_CLOSED.has(folded(task, 'status'))) return false;
  if (record_text(task, 'source_pulse_action') === action.id) return true;
  return SALES_MODULES.has(action.sourceModuleId) && record_text(task, 'source_sales_id') === action.sourceRecordId;
}

/** The follow-up task's data; due today plus the action's due days. */
export function corrective_task_data(action: CorrectiveAction, now: Date): RecordData {
  const due = new Date(now.getFullYear(), now.getMonth(), now.getDate() + (action.dueDays ?? 0));
  const data: RecordData = {
    task: action.taskTitle ?? '',
    related_to: action.title,
    due_date: local_date_text(due),
    priority: action.taskPriority ?? 'High',
    status: 'To Do',
    assigned_to: '',
    source_pulse_action: action.id,
    source_module: action.sourceModuleId,
    source_record_id: action.sourceRecordId,
    corrective_cause: action.cause,
    corrective_recommendation: action.recommendation,
  };
  if (SALES_MODULES.has(action.sourceModuleId)) {
    data.source_sales_id = action.sourceRecordId;
    data.source_sales_module = action.sourceModuleId;
  }
  return data;
}

/**
 * What the next task of an action is made from, for its create-once id. A sales record's task
 * is the same follow-up the sales page makes (either finds the other's), so it shares its ids.
 */
export function corrective_task_source(action: CorrectiveAction, tasks: readonly { data: RecordData }[]): string {
  if (SALES_MODULES.has(action.sourceModuleId)) return sales_follow_up_source(action.sourceRecordId, tasks);
  const earlier = tasks.filter((task) => record_text(task.data, 'source_pulse_action') === action.id).length;
  return `corrective-task:${action.id}:${earlier}`;
}

let attempts = 0;

/** Prepares the action's task, or finds the open one; answers the notice. Null for an action without a task. */
export async function prepare_corrective_task(
  workspace_id: string,
  action: CorrectiveAction,
  now: Date = new Date(),
): Promise<string | null> {
  if (!action.taskTitle) return null;
  const data = corrective_task_data(action, now);
  attempts += 1;
  const attempt: CreateAttempt = { id: attempts, record: null };
  const { stored, created } = await find_or_create_by(
    workspace_id,
    'tasks',
    (tasks) => tasks.find((task) => follows_up(task.data, action)),
    () => data,
    (tasks) => ({
      source: corrective_task_source(action, tasks),
      create: (values, id) => store_new_record_under(workspace_id, 'tasks', attempt, values, id),
      accepts: (task) => follows_up(task.data, action),
    }),
  );
  if (!created) {
    const title = record_text(stored.data, 'task').trim() || 'An open corrective task';
    return `${title} already exists. Ostrabel did not create a duplicate.`;
  }
  await save_new_record(workspace_id, 'tasks', attempt, data, () => true);
  return `${data.task} was prepared in Tasks for ${data.due_date}. No source record was changed automatically.`;
}
