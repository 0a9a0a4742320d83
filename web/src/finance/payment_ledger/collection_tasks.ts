// Collection follow-up tasks of an invoice: created for an overdue invoice, completed when it is
// paid, reopened when a reversal leaves it overdue again. These build the task's data; the
// recording steps write it.
import { local_date_text, parse_record_data } from '../../data/catalogue/record_data';
import type { ModuleRecord, RecordData } from '../../data/types';
import { cents_text, to_cents } from '../../money/cents';
import { is_invoice_overdue } from './ledger_steps';
import { invoice_payment_state } from './payment_state';

export const INVOICE_PAID_RESOLUTION = 'Invoice paid';
export const PAYMENT_REVERSED_REASON = 'Payment reversed';
export const TASK_NEEDS_OVERDUE_INVOICE =
  'A collection follow-up task can only be created for an overdue invoice with a remaining balance.';
export const REOPEN_NEEDS_OVERDUE_INVOICE =
  'A collection task can only be reopened when the invoice is overdue with a remaining balance.';

const CLOSED_TASK_STATUSES = new Set(['done', 'completed', 'closed', 'cancelled', 'canceled']);

function text(data: RecordData, key: string): string {
  const value = data[key];
  return typeof value === 'string' ? value : '';
}

function balance_text(invoice: RecordData): string {
  return cents_text(to_cents(invoice_payment_state(invoice).balance));
}

/** Whether a task counts as closed (done, completed, closed or cancelled). */
export function is_task_closed(task: RecordData): boolean {
  return CLOSED_TASK_STATUSES.has(text(task, 'status').trim().toLowerCase());
}

/** Whether a task is a collection task of the invoice, open or not. */
export function is_collection_task_of(task: RecordData, invoice_id: string): boolean {
  return text(task, 'collection_task') === 'true' && text(task, 'source_invoice_id') === invoice_id;
}

/** The first open collection task of the invoice among the tasks, or null. */
export function find_collection_task(tasks: readonly ModuleRecord[], invoice_id: string): ModuleRecord | null {
  return (
    tasks.find((task) => {
      const data = parse_record_data(task.data_json);
      return is_collection_task_of(data, invoice_id) && !is_task_closed(data);
    }) ?? null
  );
}

/** The data of a new follow-up task for an overdue invoice. */
export function collection_task_for_invoice(
  invoice_id: string,
  invoice: RecordData,
  now: Date = new Date(),
): RecordData {
  if (!is_invoice_overdue(invoice, now)) throw new Error(TASK_NEEDS_OVERDUE_INVOICE);
  const number = text(invoice, 'number').trim() || 'Invoice';
  const customer = text(invoice, 'customer').trim() || 'Customer';
  return {
    task: `Follow up on overdue invoice ${number}`,
    related_to: `${customer} · ${number}`,
    due_date: local_date_text(now),
    priority: 'High',
    status: 'Open',
    assigned_to: 'Owner',
    source_invoice_id: invoice_id,
    collection_task: 'true',
    collection_balance: balance_text(invoice),
    collection_customer: customer,
    collection_created_at: now.toISOString(),
  };
}

/** The task completed because its invoice is paid. */
export function complete_collection_task(task: RecordData, invoice: RecordData, at: string): RecordData {
  return {
    ...task,
    status: 'Completed',
    collection_balance: balance_text(invoice),
    collection_resolution: INVOICE_PAID_RESOLUTION,
    collection_resolved_at: at,
  };
}

/** The task opened again because a reversal left its invoice overdue. */
export function reopen_collection_task(
  task: RecordData,
  invoice: RecordData,
  at: string,
  now: Date = new Date(),
): RecordData {
  if (!is_invoice_overdue(invoice, now)) throw new Error(REOPEN_NEEDS_OVERDUE_INVOICE);
  return {
    ...task,
    status: 'Open',
    due_date: local_date_text(Number.isNaN(Date.parse(at)) ? now : new Date(at)),
    priority: 'High',
    collection_balance: balance_text(invoice),
    collection_previous_resolution: text(task, 'collection_resolution'),
    collection_previous_resolved_at: text(task, 'collection_resolved_at'),
    collection_resolution: '',
    collection_resolved_at: '',
    collection_reopened_at: at,
    collection_reopen_reason: PAYMENT_REVERSED_REASON,
  };
}
