// "Create follow-up task" of the Sales Intelligence queue: one open task per lead or deal.
// The look for an open follow-up of the record and the creation run under the hand-offs'
// lock, and the task's id is derived from the record, so a second press (or a second window
// or copy of the program) finds the first task; the task is saved through the records page's
// save path. The opportunity itself is never written.
import type { RecordData } from '../../data/types';
import { record_text } from '../../data/catalogue/record_data';
import { find_or_create_by } from '../../workflows/handoff_records';
import { save_new_record, store_new_record_under, type CreateAttempt } from '../../shell/records/record_saves';
import type { HandoffNotice } from '../../workflows/handoff_notices';
import { local_date_text } from '../local_date';
import { first_field, folded } from '../dashboard/readings';
import { sales_title, type SalesSignal } from './sales_intelligence';

const CLOSED_TASK = new Set(['done', 'completed', 'closed', 'cancelled', 'canceled']);

/** Whether a task is an open follow-up of the record. */
export function is_open_follow_up(task: RecordData, record_id: string): boolean {
  return !CLOSED_TASK.has(folded(task, 'status')) && record_text(task, 'source_sales_id') === record_id;
}

/** The name a follow-up speaks of: the record's title, else "sales opportunity". */
export function follow_up_name(data: RecordData): string {
  return sales_title(data) || 'sales opportunity';
}

/** The follow-up task of a signal: due today when urgent, else tomorrow. */
export function follow_up_task_data(signal: SalesSignal, module_id: string, now: Date): RecordData {
  const name = follow_up_name(signal.item.data);
  const urgent = signal.level === 'urgent';
  const due = new Date(now.getFullYear(), now.getMonth(), now.getDate() + (urgent ? 0 : 1));
  return {
    task: `${signal.nextAction}: ${name}`,
    related_to: [signal.stage, name].filter((part) => part.trim() !== '').join(' · '),
    due_date: local_date_text(due),
    priority: urgent ? 'Urgent' : 'High',
    status: 'To Do',
    assigned_to: first_field(signal.item.data, 'owner', 'assigned_to'),
    source_sales_id: signal.item.record.id,
    source_sales_module: module_id,
    source_sales_stage: signal.stage,
    sales_signal: signal.label,
    sales_score: String(signal.score),
    sales_next_action: signal.nextAction,
  };
}

/**
 * What the next follow-up task of a lead or deal is made from, for its create-once id: the
 * record and how many follow-ups it has had, so that each new one gets an id of its own while
 * two windows making the same one meet in the database.
 */
export function sales_follow_up_source(record_id: string, tasks: readonly { data: RecordData }[]): string {
  const earlier = tasks.filter((task) => record_text(task.data, 'source_sales_id') === record_id).length;
  return `sales-follow-up:${record_id}:${earlier}`;
}

let attempts = 0;

/** Creates the signal's follow-up task, or finds the open one; answers the notice. */
export async function create_sales_follow_up(
  workspace_id: string,
  module_id: string,
  signal: SalesSignal,
  now: Date = new Date(),
): Promise<HandoffNotice> {
  const record_id = signal.item.record.id;
  const name = follow_up_name(signal.item.data);
  const data = follow_up_task_data(signal, module_id, now);
  attempts += 1;
  const attempt: CreateAttempt = { id: attempts, record: null };
  const { stored, created } = await find_or_create_by(
    workspace_id,
    'tasks',
    (tasks) => tasks.find((task) => is_open_follow_up(task.data, record_id)),
    () => data,
    (tasks) => ({
      source: sales_follow_up_source(record_id, tasks),
      create: (values, id) => store_new_record_under(workspace_id, 'tasks', attempt, values, id),
      accepts: (task) => is_open_follow_up(task.data, record_id),
    }),
  );
  if (!created) {
    const title = record_text(stored.data, 'task').trim() || 'An open follow-up task';
    return {
      heading: 'Sales follow-up already queued',
      message: `${title} already exists for ${name}. Ostrabel did not create a duplicate.`,
    };
  }
  await save_new_record(workspace_id, 'tasks', attempt, data, () => true);
  return {
    heading: 'Sales follow-up prepared',
    message: `${data.task} is now in Tasks for ${data.due_date}. The opportunity itself was not changed.`,
  };
}
