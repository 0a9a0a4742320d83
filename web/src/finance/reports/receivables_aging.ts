// Receivables by age: every open invoice with a balance, how many calendar days it is overdue
// and the bucket that puts it in.
import type { ModuleRecord, RecordData } from '../../data/types';
import {
  INVOICE_NOT_OPEN,
  balance_cents,
  day_of_field,
  day_text,
  field,
  local_day,
  record_fields,
  status_of,
} from './report_values';
import { each_in_steps, finish_at_once, type Steps } from '../../data/work_in_turns';
import { sorted_in_steps } from '../../data/list_steps';

export const AGING_BUCKETS = ['current', 'days1to30', 'days31to60', 'days61to90', 'days90plus'] as const;
export type AgingBucket = (typeof AGING_BUCKETS)[number];

export const AGING_LABELS: Readonly<Record<AgingBucket, string>> = {
  current: 'Current / not overdue',
  days1to30: '1–30 days overdue',
  days31to60: '31–60 days overdue',
  days61to90: '61–90 days overdue',
  days90plus: '90+ days overdue',
};

/** The label with plain hyphens, as files write it. */
export function aging_csv_label(bucket: AgingBucket): string {
  return AGING_LABELS[bucket].replace(/–/g, '-');
}

export interface AgingRow {
  recordId: string;
  bucket: AgingBucket;
  invoiceNumber: string;
  customer: string;
  status: string;
  /** `YYYY-MM-DD`, or "" without a valid due date. */
  dueDate: string;
  /** In cents. */
  balance: bigint;
  daysOverdue: number;
}

export function aging_bucket(days_overdue: number): AgingBucket {
  if (days_overdue > 90) return 'days90plus';
  if (days_overdue > 60) return 'days61to90';
  if (days_overdue > 30) return 'days31to60';
  if (days_overdue > 0) return 'days1to30';
  return 'current';
}

/** Calendar days from the due day to today; 0 when not due yet or without a due date. */
export function days_overdue(due_date: string, now: Date): number {
  const due = day_of_field(due_date);
  const today = local_day(now);
  return due !== null && due < today ? Math.max(1, today - due) : 0;
}

const NO_DUE_DATE = '9999-12-31';
const collator = new Intl.Collator();

/** The open invoices with a balance, most overdue first. */
export function receivables_aging_rows(invoices: readonly ModuleRecord[], now: Date): AgingRow[] {
  return aging_rows_of(
    invoices.map((invoice) => ({ id: invoice.id, data: record_fields(invoice) })),
    now,
  );
}

interface AgedInvoice {
  id: string;
  data: RecordData;
}

/** `receivables_aging_rows` of invoices whose fields are read already. */
export function aging_rows_of(invoices: readonly AgedInvoice[], now: Date): AgingRow[] {
  return finish_at_once(aging_rows_steps(invoices, now));
}

/** `aging_rows_of` in steps that may be cut. */
export function* aging_rows_steps(invoices: readonly AgedInvoice[], now: Date): Steps<AgingRow[]> {
  const rows: AgingRow[] = [];
  yield* each_in_steps(invoices, ({ id, data }) => {
    if (INVOICE_NOT_OPEN.has(status_of(data))) return;
    const balance = balance_cents(data);
    if (balance <= 0n) return;
    const due = day_of_field(field(data, 'due_date'));
    const overdue = days_overdue(field(data, 'due_date'), now);
    rows.push({
      recordId: id,
      bucket: aging_bucket(overdue),
      invoiceNumber: field(data, 'number').trim() || 'Invoice',
      customer: field(data, 'customer').trim() || 'Unlinked customer',
      status: field(data, 'status').trim() || 'Open',
      dueDate: due === null ? '' : day_text(due),
      balance,
      daysOverdue: overdue,
    });
  });
  return yield* sorted_in_steps(
    rows,
    (a, b) =>
      b.daysOverdue - a.daysOverdue ||
      (a.dueDate || NO_DUE_DATE).localeCompare(b.dueDate || NO_DUE_DATE) ||
      (a.balance === b.balance ? 0 : a.balance > b.balance ? -1 : 1) ||
      collator.compare(a.invoiceNumber, b.invoiceNumber),
  );
}
