// How the owner dashboard reads record fields: its amounts, days and moments, and the
// records of one module with their data parsed once. Pure; "now" is always passed in.
import { parse_record_data, record_text } from '../../data/catalogue/record_data';
import type { RecordFields, RecordSummary } from '../../data/store';
import type { ModuleRecord, RecordData } from '../../data/types';
import { read_document_money, read_ledger_money } from '../../finance/money_readers';
import { parse_calendar_date } from '../recurrence';
import { mapped_in_steps } from '../../data/list_steps';
import type { Steps } from '../../data/work_in_turns';

export const DAY_MS = 86_400_000;

/**
 * A record with its data read (data that does not read counts as no fields), or a group of
 * records alike in every field the figures read, counted once (no id and no times then).
 */
export interface ReadRecord {
  id: string;
  data: RecordData;
  created_at: string;
  updated_at: string;
  /** How many records it stands for: 1 for a record. */
  count: number;
}

export function read_records(rows: readonly ModuleRecord[] | undefined): ReadRecord[] {
  return (rows ?? []).map((row) => ({
    id: row.id,
    data: parse_record_data(row.data_json),
    created_at: row.created_at,
    updated_at: row.updated_at,
    count: 1,
  }));
}

/** Records read with some of their fields, in steps that may be cut. */
export function read_fields_steps(rows: readonly RecordFields[]): Steps<ReadRecord[]> {
  return mapped_in_steps(rows, (row) => ({
    id: row.id,
    data: row.data ?? {},
    created_at: row.created_at,
    updated_at: row.updated_at,
    count: 1,
  }));
}

/** The groups of a summary grouped by `fields`, and its other records, as read records, in steps that may be cut. */
export function* read_summary_steps(summary: RecordSummary, fields: readonly string[]): Steps<ReadRecord[]> {
  const groups = yield* mapped_in_steps(summary.groups, (group): ReadRecord => {
    const data: RecordData = {};
    fields.forEach((field, index) => {
      const value = group.values[index];
      if (value !== null) data[field] = value;
    });
    return { id: '', data, created_at: '', updated_at: '', count: group.count };
  });
  return [...groups, ...(yield* read_fields_steps(summary.others))];
}

/** How many records some read records stand for. */
export function record_count(records: readonly ReadRecord[]): number {
  return records.reduce((sum, record) => sum + record.count, 0);
}

/** A field trimmed and lower-cased, for status tests. */
export function folded(data: RecordData, key: string): string {
  return record_text(data, key).trim().toLowerCase();
}

/** The first of the fields that is not empty, as stored. */
export function first_field(data: RecordData, ...keys: string[]): string {
  for (const key of keys) {
    const value = record_text(data, key);
    if (value.trim() !== '') return value;
  }
  return '';
}

/** A folded field, else the next when it is empty ("stage, else status"). */
export function folded_first(data: RecordData, ...keys: string[]): string {
  return first_field(data, ...keys)
    .trim()
    .toLowerCase();
}

/** The local midnight of a moment. */
export function day_of(moment: number | Date): number {
  const date = new Date(moment);
  return new Date(date.getFullYear(), date.getMonth(), date.getDate()).getTime();
}

/** The local midnight a number of calendar days after the day of a moment (steady over clock changes). */
export function days_after(moment: number | Date, days: number): number {
  const date = new Date(moment);
  return new Date(date.getFullYear(), date.getMonth(), date.getDate() + days).getTime();
}

/**
 * Calendar days from the local day of one moment to that of another, negative when the
 * second is earlier. Counted on the dates, so a day with a clock change counts as one.
 */
export function calendar_day_offset(from_day: number, to_day: number): number {
  const from = new Date(from_day);
  const to = new Date(to_day);
  return Math.round(
    (Date.UTC(to.getFullYear(), to.getMonth(), to.getDate()) -
      Date.UTC(from.getFullYear(), from.getMonth(), from.getDate())) /
      DAY_MS,
  );
}

/** Whole calendar days from one local day to a later one (0 when it is not later). */
export function calendar_days_between(from_day: number, to_day: number): number {
  return Math.max(0, calendar_day_offset(from_day, to_day));
}

const DATE_ONLY = /^\s*\d{4}-\d{2}-\d{2}\s*$/;

// A date without a time is a local day (the platform would read it as midnight UTC).
function local_day_of_date_text(text: string): number | null {
  const date = parse_calendar_date(text);
  return date ? new Date(date.year, date.month - 1, date.day).getTime() : null;
}

/**
 * A moment as milliseconds: a `YYYY-MM-DD` text is its local midnight, any other text is
 * read as a date and time; null when empty or unreadable.
 */
export function pulse_moment(value: string): number | null {
  if (value.trim() === '') return null;
  if (DATE_ONLY.test(value)) return local_day_of_date_text(value);
  const moment = Date.parse(value);
  return Number.isFinite(moment) ? moment : null;
}

/** A dashboard day: a `YYYY-MM-DD` text is that local day, other texts their moment's local day. */
export function pulse_day(value: string): number | null {
  if (DATE_ONLY.test(value)) return local_day_of_date_text(value);
  const moment = pulse_moment(value);
  return moment === null ? null : day_of(moment);
}

/**
 * A reading of texts that remembers its answers for the length of one computation: a
 * business's dates repeat a lot, and reading a local date is not cheap.
 */
export function remembered<T>(read: (text: string) => T): (text: string) => T {
  const answers = new Map<string, T>();
  return (text) => {
    if (answers.has(text)) return answers.get(text) as T;
    const answer = read(text);
    answers.set(text, answer);
    return answer;
  };
}

/** The Corrective Action Center's day: the first ten characters as a local day. */
export function corrective_day(value: string): number | null {
  return local_day_of_date_text(value.slice(0, 10));
}

/** Dashboard amounts: digits, "." and "-" kept; not finite or below 0 reads 0. */
export const pulse_amount = read_ledger_money;

/** Corrective amounts: "$" and "," dropped; not finite reads 0; negatives stay. */
export const corrective_amount = read_document_money;

export { plural } from '../../ui/plural';
