// My Work's reads and saves. Saves go through the records page's save path, so a quick add
// or a Done is crash-safe and followed by the workflow engine (a finished recurring task gets
// its next occurrence there) exactly as a save on the Tasks page.
import { parse_record_data } from '../../data/catalogue/record_data';
import { list_records_not_in_status } from '../../data/store';
import { to_json_text } from '../../data/json';
import type { ModuleRecord, RecordData } from '../../data/types';
import {
  run_new_record_follow_up,
  run_record_edit_follow_up,
  start_edit_session,
  store_new_record_of_form,
  store_record_edit,
  type CreateAttempt,
} from '../../shell/records/record_saves';
import { TASK_QUEUE_CLOSED, sort_task_queue, task_queue_item, type TaskQueueItem } from './task_queue';

export const TASKS_MODULE = 'tasks';
export const LOAD_FAILED = 'Could not load tasks.';
export const ADD_FAILED = 'Could not add this task.';
export const DONE_FAILED = 'Could not complete this task.';

/** The open tasks in queue order, and each task's record as read (for the compare-and-swap of Done). */
export interface LoadedQueue {
  queue: TaskQueueItem[];
  records: ReadonlyMap<string, ModuleRecord>;
}

/** Builds the queue from stored task records; unreadable and finished tasks are left out. */
export function queue_of_records(rows: readonly ModuleRecord[], now: Date): LoadedQueue {
  const items: TaskQueueItem[] = [];
  const records = new Map<string, ModuleRecord>();
  for (const row of rows) {
    let data: unknown;
    try {
      data = JSON.parse(row.data_json);
    } catch {
      continue;
    }
    if (data === null || typeof data !== 'object' || Array.isArray(data)) continue;
    const item = task_queue_item(row.id, data as RecordData, now);
    if (!item) continue;
    items.push(item);
    records.set(row.id, row);
  }
  return { queue: sort_task_queue(items), records };
}

/** The queue at `now`, read without the finished tasks (the queue's own rule picks from what is read). */
export async function load_task_queue(workspace_id: string, now: Date): Promise<LoadedQueue> {
  return queue_of_records(await list_records_not_in_status(workspace_id, TASKS_MODULE, TASK_QUEUE_CLOSED), now);
}

let attempts = 0;

/**
 * One quick add, kept while its follow-up has not finished: pressing Add again with the same
 * task retries that follow-up instead of creating a second task.
 */
export interface QuickAdd {
  attempt: CreateAttempt;
  data_json: string;
}

/** The quick add to use for this data: the unfinished one when it is for the same data, else a new one. */
export function quick_add_for(data: RecordData, unfinished: QuickAdd | null): QuickAdd {
  const data_json = to_json_text(data);
  if (unfinished && unfinished.data_json === data_json) return unfinished;
  attempts += 1;
  return { attempt: { id: attempts, record: null }, data_json };
}

export async function save_quick_add(workspace_id: string, add: QuickAdd, data: RecordData): Promise<void> {
  await store_quick_add(workspace_id, add, data);
  await finish_quick_add(workspace_id, add);
}

/** The quick add's task stored (once per quick add), without its follow-up; answers its id. */
export async function store_quick_add(workspace_id: string, add: QuickAdd, data: RecordData): Promise<string> {
  return (await store_new_record_of_form(workspace_id, TASKS_MODULE, add.attempt, data)).id;
}

/** The follow-up of a stored quick add: the workflow engine on the new task. */
export function finish_quick_add(workspace_id: string, add: QuickAdd): Promise<void> {
  return run_new_record_follow_up(workspace_id, TASKS_MODULE, add.attempt);
}

/** Marks the task Done, only if its stored data is still the text read at load. */
export async function complete_task(record: ModuleRecord): Promise<void> {
  const follow_up = await store_task_done(record);
  await follow_up();
}

/**
 * `complete_task` up to the stored Done, answering its follow-up (the workflow engine, which
 * makes a recurring task's next occurrence) for the caller to run.
 */
export async function store_task_done(record: ModuleRecord): Promise<() => Promise<void>> {
  const session = start_edit_session(record);
  const after: RecordData = { ...parse_record_data(record.data_json), status: 'Done' };
  await store_record_edit(session, after);
  return () => run_record_edit_follow_up(session, after);
}
