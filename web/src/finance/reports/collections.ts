// The collections desk: which invoices can still be collected and in what order, which the
// panel lists, and the owner's follow-up task of an overdue invoice, created at most once.
import { find_module_records, type CreatedRecord } from '../../data/store';
import type { ModuleRecord, RecordData } from '../../data/types';
import { find_or_create_with, parse_data } from '../../workflows/handoff_records';
import { cents_number } from '../../money/cents';
import { invoice_payment_state, payment_button_label } from '../payment_ledger/payment_state';
import { day_of_field, day_text, field, local_day, record_fields } from './report_values';

export const COLLECTIONS_SHOWN = 10;
export const MORE_INVOICES_LINE =
  'Showing the 10 highest-priority invoices, including recent paid invoices with detailed payment history.';
export const FOLLOW_UP_FAILED_MESSAGE = 'Could not create the collection follow-up task.';

const NO_DUE_DATE = '9999-12-31';

export interface CollectionInvoice {
  record: ModuleRecord;
  data: RecordData;
  /** In major units, to the cent. */
  total: number;
  paid: number;
  balance: number;
  /** `YYYY-MM-DD`, or "" without a valid due date. */
  dueDate: string;
  overdue: boolean;
  collectable: boolean;
}

function collection_invoice(record: ModuleRecord, today: string): CollectionInvoice {
  const data = record_fields(record);
  const state = invoice_payment_state(data);
  const due = day_of_field(field(data, 'due_date'));
  const due_date = due === null ? '' : day_text(due);
  return {
    record,
    data,
    total: state.total,
    paid: state.paid,
    balance: state.balance,
    dueDate: due_date,
    overdue: state.allowed && due_date !== '' && due_date < today,
    collectable: state.allowed,
  };
}

function by_priority(a: CollectionInvoice, b: CollectionInvoice): number {
  if (a.overdue !== b.overdue) return a.overdue ? -1 : 1;
  const due = (a.dueDate || NO_DUE_DATE).localeCompare(b.dueDate || NO_DUE_DATE);
  return due !== 0 ? due : b.balance - a.balance;
}

export interface CollectionsView {
  /** Invoices a payment may be recorded on, most urgent first. */
  collectable: CollectionInvoice[];
  /** Their balances summed in cents, in major units. */
  collectableTotal: number;
  /** The collectable ones, then those with payment history, newest change first. */
  listed: CollectionInvoice[];
}

export function collections_view(invoices: readonly ModuleRecord[], now: Date): CollectionsView {
  const today = day_text(local_day(now));
  const all = invoices.map((record) => collection_invoice(record, today));
  const collectable = all.filter((invoice) => invoice.collectable).sort(by_priority);
  const history = all
    .filter((invoice) => !invoice.collectable && payment_button_label(invoice.data) !== null)
    .sort((a, b) => b.record.updated_at.localeCompare(a.record.updated_at));
  const total = collectable.reduce((sum, invoice) => sum + BigInt(Math.round(invoice.balance * 100)), 0n);
  return { collectable, collectableTotal: cents_number(total), listed: [...collectable, ...history] };
}

/** The task builders of the payment ledger that a follow-up needs. */
export interface FollowUpRules {
  /** The first open collection task of the invoice among the tasks, or null. */
  find_open_task: (tasks: readonly ModuleRecord[], invoice_id: string) => ModuleRecord | null;
  /** The data of a new follow-up task of an overdue invoice. */
  build_task: (invoice_id: string, invoice: RecordData, now: Date) => RecordData;
}

export type FollowUpOutcome = { created: true; message: string } | { created: false; message: string };

/**
 * Creates the follow-up task of an overdue invoice through `create` (which stores it under the
 * given create-once id, answers whether it did, and runs the follow-up work of a save), unless an
 * open one exists. The tasks are read again first, under the hand-offs' lock; the task's id is
 * derived from the invoice and its earlier follow-ups, so two windows or copies of the program
 * pressing at once make one task.
 */
export async function create_collection_follow_up(
  workspace_id: string,
  invoice: Pick<ModuleRecord, 'id' | 'data_json'>,
  rules: FollowUpRules,
  create: (data: RecordData, id: string) => Promise<CreatedRecord>,
  now: Date = new Date(),
): Promise<FollowUpOutcome> {
  const data = record_fields(invoice);
  const number = field(data, 'number').trim();
  let tasks: ModuleRecord[] = [];
  const { created } = await find_or_create_with(
    workspace_id,
    'tasks',
    async () => {
      tasks = await find_module_records(workspace_id, 'tasks', [{ source_invoice_id: invoice.id }]);
      const open = rules.find_open_task(tasks, invoice.id);
      return open ? { record: open, data: parse_data(open.data_json) ?? {} } : null;
    },
    () => rules.build_task(invoice.id, data, now),
    () => ({
      source: `collection-follow-up:${invoice.id}:${tasks.length}`,
      create,
      accepts: ({ record }) => rules.find_open_task([record], invoice.id) !== null,
    }),
  );
  if (!created) {
    return {
      created: false,
      message: `${number || 'Invoice'} already has an open collection follow-up task. Ostrabel did not create a duplicate.`,
    };
  }
  return {
    created: true,
    message: `Collection follow-up created for ${number || 'the overdue invoice'}. Nothing was sent to the customer.`,
  };
}
