// What the My Work panel shows: its five views with their counts and empty-list hints, the
// texts of one task card, and the task a quick add creates. Pure.
import type { RecordData } from '../../data/types';
import { parse_calendar_date } from '../recurrence';
import {
  count_task_buckets,
  quick_due_date,
  type DueBucket,
  type QuickDue,
  type TaskBucketCounts,
  type TaskQueueItem,
} from './task_queue';

export type MyWorkFilter = 'attention' | 'today' | 'overdue' | 'upcoming' | 'all';

export interface MyWorkFilterView {
  id: MyWorkFilter;
  label: string;
  count: number;
}

export const MY_WORK_FILTERS: readonly { id: MyWorkFilter; label: string; hint: string }[] = [
  { id: 'attention', label: 'Attention', hint: 'Nothing overdue or due today.' },
  { id: 'today', label: 'Today', hint: 'Nothing else is due today.' },
  { id: 'overdue', label: 'Overdue', hint: 'You have no overdue work.' },
  { id: 'upcoming', label: 'Upcoming', hint: 'No future-dated tasks are waiting.' },
  { id: 'all', label: 'All open', hint: 'Use Quick add when new work comes in.' },
];

export const BUCKET_LABELS: Record<DueBucket, string> = {
  overdue: 'Overdue',
  today: 'Due today',
  upcoming: 'Upcoming',
  unscheduled: 'Unscheduled',
};

export const QUICK_DUE_CHOICES: readonly { value: QuickDue; label: string }[] = [
  { value: 'today', label: 'Today' },
  { value: 'tomorrow', label: 'Tomorrow' },
  { value: 'none', label: 'No due date' },
];

/** The view a quick add switches to, so that the new task is in sight. */
export const FILTER_AFTER_QUICK_ADD: Record<QuickDue, MyWorkFilter> = {
  today: 'today',
  tomorrow: 'upcoming',
  none: 'all',
};

export const QUICK_ADD_MAX_LENGTH = 160;

/** Overdue plus due today: the launcher's badge and the Attention view. */
export function attention_count(counts: TaskBucketCounts): number {
  return counts.overdue + counts.today;
}

function filter_count(filter: MyWorkFilter, counts: TaskBucketCounts): number {
  switch (filter) {
    case 'attention':
      return attention_count(counts);
    case 'all':
      return counts.open;
    default:
      return counts[filter];
  }
}

export function filter_views(counts: TaskBucketCounts): MyWorkFilterView[] {
  return MY_WORK_FILTERS.map(({ id, label }) => ({ id, label, count: filter_count(id, counts) }));
}

export function in_filter(item: TaskQueueItem, filter: MyWorkFilter): boolean {
  switch (filter) {
    case 'attention':
      return item.bucket === 'overdue' || item.bucket === 'today';
    case 'all':
      return true;
    default:
      return item.bucket === filter;
  }
}

export function filter_hint(filter: MyWorkFilter): string {
  return MY_WORK_FILTERS.find((entry) => entry.id === filter)?.hint ?? '';
}

/** The queue of one view, in queue order, with the counts of every view. */
export function my_work_view(queue: readonly TaskQueueItem[], filter: MyWorkFilter) {
  const counts = count_task_buckets(queue);
  return {
    counts,
    filters: filter_views(counts),
    items: filter === 'all' ? queue : queue.filter((item) => in_filter(item, filter)),
  };
}

/** The line under the panel's title. */
export function business_line(business_name: string, open: number): string {
  return `${business_name || 'Active business'} · ${open} open ${open === 1 ? 'task' : 'tasks'}`;
}

/** "<related to> · <assigned to>", "No related record" when nothing is related. */
export function related_line(item: TaskQueueItem): string {
  const related = item.relatedTo || 'No related record';
  return item.assignedTo ? `${related} · ${item.assignedTo}` : related;
}

const date_formats = new Map<string, Intl.DateTimeFormat>();

function date_format(locale: string, with_year: boolean): Intl.DateTimeFormat {
  const key = `${locale}|${with_year}`;
  let format = date_formats.get(key);
  if (!format) {
    format = new Intl.DateTimeFormat(locale, {
      month: 'short',
      day: 'numeric',
      ...(with_year ? { year: 'numeric' } : {}),
    });
    date_formats.set(key, format);
  }
  return format;
}

/** "Due Mar 4" (the year only when it is not this year's), "Due <as stored>" or "No due date". */
export function due_line(due_date: string, now: Date, locale: string): string {
  if (due_date.trim() === '') return 'No due date';
  const date = parse_calendar_date(due_date);
  if (!date) return `Due ${due_date}`;
  const day = new Date(date.year, date.month - 1, date.day);
  return `Due ${date_format(locale, date.year !== now.getFullYear()).format(day)}`;
}

/** The data of a quick-added task. */
export function quick_task_data(text: string, due: QuickDue, now: Date): RecordData {
  return {
    task: text.trim(),
    related_to: '',
    due_date: quick_due_date(due, now),
    priority: 'Medium',
    status: 'To Do',
    assigned_to: 'Owner',
    recurrence: 'None',
  };
}
