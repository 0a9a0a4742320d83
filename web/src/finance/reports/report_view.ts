// The wording of the reports page: counts with their nouns, the age of an aging row and the
// bucket the "Review oldest aging details" step opens.
import { AGING_BUCKETS, type AgingBucket, type AgingRow } from './receivables_aging';
import type { ReportModel } from './report_model';

/** "1 invoice", "3 invoices", with the count in the locale's number format. */
export function count_text(count: number, one: string, many: string, locale?: string): string {
  return `${count.toLocaleString(locale)} ${count === 1 ? one : many}`;
}

/** The age column of the aging detail. */
export function aging_age_text(row: Pick<AgingRow, 'daysOverdue' | 'dueDate'>): string {
  if (row.daysOverdue === 1) return '1 day overdue';
  if (row.daysOverdue > 1) return `${row.daysOverdue} days overdue`;
  return row.dueDate === '' ? 'No due date' : 'Current';
}

/** The oldest bucket that holds money (90+ first); 1-30 when none does. */
export function oldest_overdue_bucket(model: ReportModel): AgingBucket {
  const overdue = [...AGING_BUCKETS].reverse().filter((bucket) => bucket !== 'current');
  return overdue.find((bucket) => model.receivablesAging[bucket] > 0) ?? 'days1to30';
}

/** The width of a bucket's bar: its share of the largest bucket, in percent, at most 100. */
export function aging_bar_percent(model: ReportModel, bucket: AgingBucket): number {
  const largest = Math.max(1, ...AGING_BUCKETS.map((key) => model.receivablesAging[key]));
  return Math.min(100, (model.receivablesAging[bucket] / largest) * 100);
}

/** How many aging rows each bucket holds. */
export function aging_counts(rows: readonly AgingRow[]): Record<AgingBucket, number> {
  const counts = Object.fromEntries(AGING_BUCKETS.map((bucket) => [bucket, 0])) as Record<AgingBucket, number>;
  for (const row of rows) counts[row.bucket] += 1;
  return counts;
}
