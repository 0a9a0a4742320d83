// The task queue of My Work: which tasks are open, when each is due (overdue, today,
// upcoming or unscheduled), the order they are worked in and how many fall in each bucket.
// Pure: "now" is always passed in.
import { record_text } from '../../data/catalogue/record_data';
import type { RecordData } from '../../data/types';
import { local_date_text } from '../local_date';
import { parse_calendar_date } from '../recurrence';

export type DueBucket = 'overdue' | 'today' | 'upcoming' | 'unscheduled';
export type QuickDue = 'today' | 'tomorrow' | 'none';

/** One open task as My Work shows it (never stored). */
export interface TaskQueueItem {
  id: string;
  task: string;
  relatedTo: string;
  dueDate: string;
  priority: string;
  status: string;
  assignedTo: string;
  recurrence: string;
  bucket: DueBucket;
  /** The due date's local midnight (ms); the largest safe integer without a valid due date. */
  sortTime: number;
}

export interface TaskBucketCounts {
  today: number;
  overdue: number;
  upcoming: number;
  unscheduled: number;
  open: number;
}

/** Statuses that take a task out of the queue (compared trimmed and lower-cased). */
export const TASK_QUEUE_CLOSED = ['done', 'completed', 'closed', 'cancelled', 'canceled'];
const TASK_QUEUE_CLOSED_STATUSES = new Set(TASK_QUEUE_CLOSED);
const BUCKET_ORDER: Record<DueBucket, number> = { overdue: 0, today: 1, upcoming: 2, unscheduled: 3 };
const PRIORITY_ORDER: Record<string, number> = { urgent: 0, high: 1, medium: 2, low: 3 };
const OTHER_PRIORITY = 4;

/** Whether a task with this status still needs doing (an empty status does). */
export function task_is_open(status: unknown): boolean {
  return !TASK_QUEUE_CLOSED_STATUSES.has(typeof status === 'string' ? status.trim().toLowerCase() : '');
}

function start_of_day(moment: Date): number {
  return new Date(moment.getFullYear(), moment.getMonth(), moment.getDate()).getTime();
}

/** The local midnight of a valid `YYYY-MM-DD` due date (blanks around allowed), else null. */
export function due_midnight(due_date: unknown): number | null {
  const date = parse_calendar_date(due_date);
  return date ? new Date(date.year, date.month - 1, date.day).getTime() : null;
}

/** The due bucket of a due date, taken against today's local midnight. */
export function task_due_bucket(due_date: unknown, now: Date): DueBucket {
  const due = due_midnight(due_date);
  if (due === null) return 'unscheduled';
  const today = start_of_day(now);
  if (due < today) return 'overdue';
  return due === today ? 'today' : 'upcoming';
}

/** The due date of a quick-added task: today, the next calendar day, or none. */
export function quick_due_date(choice: QuickDue, now: Date): string {
  if (choice === 'none') return '';
  const day = new Date(now.getFullYear(), now.getMonth(), now.getDate() + (choice === 'tomorrow' ? 1 : 0));
  return local_date_text(day);
}

function text_or(data: RecordData, key: string, fallback: string): string {
  const value = record_text(data, key);
  return value === '' ? fallback : value;
}

/** The queue item of a task, or null when the task is finished or cancelled. */
export function task_queue_item(id: string, data: RecordData, now: Date): TaskQueueItem | null {
  const status = text_or(data, 'status', 'To Do');
  if (!task_is_open(status)) return null;
  const due_date = record_text(data, 'due_date');
  return {
    id,
    task: text_or(data, 'task', 'Untitled task'),
    relatedTo: record_text(data, 'related_to'),
    dueDate: due_date,
    priority: text_or(data, 'priority', 'Medium'),
    status,
    assignedTo: record_text(data, 'assigned_to'),
    recurrence: text_or(data, 'recurrence', 'None'),
    bucket: task_due_bucket(due_date, now),
    sortTime: due_midnight(due_date) ?? Number.MAX_SAFE_INTEGER,
  };
}

function priority_rank(priority: string): number {
  return PRIORITY_ORDER[priority.trim().toLowerCase()] ?? OTHER_PRIORITY;
}

/** A new list in working order: bucket, due day, then priority (urgent to low, then others). */
export function sort_task_queue(items: readonly TaskQueueItem[]): TaskQueueItem[] {
  return [...items].sort(
    (a, b) =>
      BUCKET_ORDER[a.bucket] - BUCKET_ORDER[b.bucket] ||
      a.sortTime - b.sortTime ||
      priority_rank(a.priority) - priority_rank(b.priority),
  );
}

export function count_task_buckets(items: readonly TaskQueueItem[]): TaskBucketCounts {
  const counts: TaskBucketCounts = { today: 0, overdue: 0, upcoming: 0, unscheduled: 0, open: items.length };
  for (const item of items) counts[item.bucket] += 1;
  return counts;
}
