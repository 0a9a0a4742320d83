// Recurring tasks: when a task with a Repeat value is finished, the data of its next
// occurrence (created once; a stored task pointing back at the finished one stops
// any further copy).
import type { ModuleRecord, RecordData } from '../data/types';

export type Recurrence = 'None' | 'Daily' | 'Weekly' | 'Monthly';

const RECURRENCES: Record<string, Recurrence> = { none: 'None', daily: 'Daily', weekly: 'Weekly', monthly: 'Monthly' };
const FINISHED = new Set(['done', 'completed', 'closed']);

/** A Repeat value in its stored form; anything unknown is "None". */
export function normalize_recurrence(value: unknown): Recurrence {
  return typeof value === 'string' ? (RECURRENCES[value.trim().toLowerCase()] ?? 'None') : 'None';
}

function pad(value: number, width: number): string {
  return String(value).padStart(width, '0');
}

function days_in_month(year: number, month_index: number): number {
  return new Date(Date.UTC(year, month_index + 1, 0)).getUTCDate();
}

/** A `YYYY-MM-DD` text that names a real calendar day, as its parts; else null. */
export function parse_calendar_date(text: unknown): { year: number; month: number; day: number } | null {
  if (typeof text !== 'string') return null;
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text.trim());
  if (!match) return null;
  const year = Number(match[1]);
  const month = Number(match[2]);
  const day = Number(match[3]);
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month - 1)) return null;
  return { year, month, day };
}

/**
 * The due date of the next occurrence: a day or seven later, or the same day of the next
 * month capped at that month's last day. Null for an invalid date or "None".
 */
export function next_recurrence_date(due_date: unknown, repeat: unknown): string | null {
  const date = parse_calendar_date(due_date);
  const recurrence = normalize_recurrence(repeat);
  if (!date || recurrence === 'None') return null;
  let next: Date;
  if (recurrence === 'Monthly') {
    const month_index = date.month; // zero-based index of the following month
    const year = date.year + Math.floor(month_index / 12);
    const month = month_index % 12;
    next = new Date(Date.UTC(year, month, Math.min(date.day, days_in_month(year, month))));
  } else {
    next = new Date(Date.UTC(date.year, date.month - 1, date.day + (recurrence === 'Daily' ? 1 : 7)));
  }
  return `${pad(next.getUTCFullYear(), 4)}-${pad(next.getUTCMonth() + 1, 2)}-${pad(next.getUTCDate(), 2)}`;
}

function parsed_data(record: ModuleRecord): Record<string, unknown> | null {
  try {
    const parsed: unknown = JSON.parse(record.data_json);
    return parsed !== null && typeof parsed === 'object' && !Array.isArray(parsed)
      ? (parsed as Record<string, unknown>)
      : null;
  } catch {
    return null;
  }
}

/**
 * The data of the next occurrence of a finished recurring task, or null: when it does not
 * repeat, is not finished, has no valid due date, or a next occurrence already exists.
 */
export function next_recurring_task(
  source_task_id: string,
  data: RecordData,
  existing_tasks: readonly ModuleRecord[],
): RecordData | null {
  const recurrence = normalize_recurrence(data.recurrence);
  if (recurrence === 'None') return null;
  const status = typeof data.status === 'string' ? data.status.trim().toLowerCase() : '';
  if (!FINISHED.has(status)) return null;
  const due_date = next_recurrence_date(data.due_date, recurrence);
  if (due_date === null) return null;
  if (existing_tasks.some((task) => parsed_data(task)?.recurrence_from_task_id === source_task_id)) return null;
  return {
    ...data,
    due_date,
    status: 'To Do',
    recurrence,
    recurrence_from_task_id: source_task_id,
    recurrence_series_id: data.recurrence_series_id || source_task_id,
  };
}
