// How the reports read records: money, an invoice's value and balance, statuses, and dates
// as local calendar days.
import type { ModuleRecord, RecordData } from '../../data/types';
import { to_cents } from '../../money/cents';
import { read_ledger_money } from '../money_readers';

export const DAY_MS = 86_400_000;

export const QUOTE_ACCEPTED = new Set(['accepted', 'approved', 'won', 'converted', 'signed']);
export const QUOTE_DECLINED = new Set(['declined', 'rejected', 'lost', 'expired']);
export const PIPELINE_CLOSED = new Set(['won', 'lost', 'closed', 'cancelled', 'canceled']);
export const TASK_CLOSED = new Set(['done', 'completed', 'closed', 'cancelled', 'canceled']);
export const INVOICE_NOT_OPEN = new Set(['paid', 'void', 'cancelled', 'canceled', 'draft']);
export const INVOICE_EXCLUDED = new Set(['void', 'cancelled', 'canceled']);
/** Work-order statuses that count as completed work. */
export const WORK_ORDER_DONE = new Set(['completed', 'closed']);

export function field(data: RecordData, key: string): string {
  const value = data[key];
  return typeof value === 'string' ? value : typeof value === 'number' ? String(value) : '';
}

/** The status trimmed and in lower case. */
export function status_of(data: RecordData, key = 'status'): string {
  return field(data, key).trim().toLowerCase();
}

/** A record's fields; unreadable data gives none. */
export function record_fields(record: Pick<ModuleRecord, 'data_json'>): RecordData {
  try {
    const parsed: unknown = JSON.parse(record.data_json);
    return parsed !== null && typeof parsed === 'object' && !Array.isArray(parsed) ? (parsed as RecordData) : {};
  } catch {
    return {};
  }
}

/** Money in cents: every character but digits, "." and "-" dropped; not a number or negative is 0. */
export function money_cents(value: string): bigint {
  return to_cents(read_ledger_money(value));
}

/** The first of the fields that is not blank, else "". */
export function first_present(data: RecordData, keys: readonly string[]): string {
  for (const key of keys) {
    const value = field(data, key);
    if (value.trim() !== '') return value;
  }
  return '';
}

/** An invoice's or a quote's value: `total`, else `amount`, else `subtotal`, in cents. */
export function value_cents(data: RecordData): bigint {
  return money_cents(first_present(data, ['total', 'amount', 'subtotal']));
}

/** An invoice's balance: `balance` when not blank, else what is left of its value after `paid`. */
export function balance_cents(data: RecordData): bigint {
  const stored = field(data, 'balance');
  if (stored.trim() !== '') return money_cents(stored);
  const left = value_cents(data) - money_cents(field(data, 'paid'));
  return left > 0n ? left : 0n;
}

/** A calendar day as a count of days, the same whatever the time zone and its clock changes. */
export type DayNumber = number;

/** The day of a date field whose first ten characters are a real `YYYY-MM-DD` date, else null. */
export function day_of_field(value: string): DayNumber | null {
  const match = /^(\d{4})-(\d{2})-(\d{2})/.exec(value.slice(0, 10));
  if (!match) return null;
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  const utc = Date.UTC(year, month - 1, day);
  const check = new Date(utc);
  if (check.getUTCFullYear() !== year || check.getUTCMonth() !== month - 1 || check.getUTCDate() !== day) return null;
  return utc / DAY_MS;
}

/** The local calendar day of a moment. */
export function local_day(moment: Date): DayNumber {
  return Date.UTC(moment.getFullYear(), moment.getMonth(), moment.getDate()) / DAY_MS;
}

/** `YYYY-MM-DD` of a day number. */
export function day_text(day: DayNumber): string {
  return new Date(day * DAY_MS).toISOString().slice(0, 10);
}

/** The local midnight of a day number. */
export function day_midnight(day: DayNumber): Date {
  const utc = new Date(day * DAY_MS);
  return new Date(utc.getUTCFullYear(), utc.getUTCMonth(), utc.getUTCDate());
}

/** A stored moment (ISO, or the database's "YYYY-MM-DD HH:MM:SS" in UTC) in ms, else NaN. */
export function moment_ms(value: string): number {
  const direct = Date.parse(value);
  if (!Number.isNaN(direct)) return direct;
  return /^\d{4}-\d{2}-\d{2} \d{2}:\d{2}/.test(value) ? Date.parse(`${value.replace(' ', 'T')}Z`) : NaN;
}

/** Whether a moment lies in the trailing 30 days of `now` (now minus 30 x 24 h through now). */
export function in_trailing_30_days(ms: number, now: Date): boolean {
  return !Number.isNaN(ms) && ms >= now.getTime() - 30 * DAY_MS && ms <= now.getTime();
}
