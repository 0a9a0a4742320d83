// The collections desk: which invoices can still be collected and in what order, which the
// panel lists, and the owner's follow-up task of an overdue invoice, created at most once.
import { find_module_records, get_module_records, read_record_fields, type CreatedRecord } from '../../data/store';
import type { ModuleRecord, RecordData } from '../../data/types';
import { find_or_create_with, parse_data } from '../../workflows/handoff_records';
import { cents_number } from '../../money/cents';
import { invoice_payment_state, payment_button_label } from '../payment_ledger/payment_state';
import { day_of_field, day_text, field, local_day, record_fields } from './report_values';
import { mapped_in_steps, sorted_in_steps } from '../../data/list_steps';
import { finish_at_once, finish_in_turns, kept_in_steps, type Steps } from '../../data/work_in_turns';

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

type InvoiceRow = Pick<ModuleRecord, 'id' | 'updated_at'>;

function collection_entry<R extends InvoiceRow>(record: R, data: RecordData, today: string) {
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

function collection_invoice(record: ModuleRecord, today: string): CollectionInvoice {
  return collection_entry(record, record_fields(record), today);
}

interface Prioritised {
  collectable: boolean;
  overdue: boolean;
  dueDate: string;
  balance: number;
}

function by_priority(a: Prioritised, b: Prioritised): number {
  if (a.overdue !== b.overdue) return a.overdue ? -1 : 1;
  const due = (a.dueDate || NO_DUE_DATE).localeCompare(b.dueDate || NO_DUE_DATE);
  return due !== 0 ? due : b.balance - a.balance;
}

/** The entries a payment may be recorded on, most urgent first, in steps that may be cut. */
function* collectable_steps<E extends Prioritised>(entries: readonly E[]): Steps<E[]> {
  const collectable = yield* kept_in_steps(entries, (entry) => entry.collectable);
  return yield* sorted_in_steps(collectable, by_priority);
}

/** Whether an invoice a payment may not be recorded on is listed for its payment history. */
function listed_for_history(entry: { collectable: boolean; data: RecordData }): boolean {
  return !entry.collectable && payment_button_label(entry.data) !== null;
}

const balance_cents = (entry: { balance: number }): bigint => BigInt(Math.round(entry.balance * 100));

function balances_total(entries: readonly { balance: number }[]): number {
  return cents_number(entries.reduce((sum, entry) => sum + balance_cents(entry), 0n));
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
  const collectable = finish_at_once(collectable_steps(all));
  const history = all.filter(listed_for_history).sort((a, b) => b.record.updated_at.localeCompare(a.record.updated_at));
  return { collectable, collectableTotal: balances_total(collectable), listed: [...collectable, ...history] };
}

/** What the collections desk shows: the collectable total, and the listed invoices it has room for. */
export interface CollectionsDesk {
  collectableCount: number;
  collectableTotal: number;
  /** The first listed invoices, as many as the desk shows, with their whole records. */
  shown: CollectionInvoice[];
  /** Whether more invoices are listed than shown. */
  more: boolean;
}

/** The desk of a whole view. */
export function collections_desk(view: CollectionsView): CollectionsDesk {
  return {
    collectableCount: view.collectable.length,
    collectableTotal: view.collectableTotal,
    shown: view.listed.slice(0, COLLECTIONS_SHOWN),
    more: view.listed.length > COLLECTIONS_SHOWN,
  };
}

/**
 * The desk once a change to one of the invoices it shows is stored, before the desk is read
 * again: the invoice's entry shows it as stored, in the same place, and the collectable count and
 * total move by its change. An invoice the desk does not show leaves it as it is.
 */
export function desk_with_invoice(desk: CollectionsDesk, stored: ModuleRecord, now: Date): CollectionsDesk {
  const was = desk.shown.find((entry) => entry.record.id === stored.id);
  if (!was) return desk;
  const is = collection_invoice(stored, day_text(local_day(now)));
  const share = (entry: CollectionInvoice) => (entry.collectable ? balance_cents(entry) : 0n);
  const count = (entry: CollectionInvoice) => (entry.collectable ? 1 : 0);
  return {
    ...desk,
    collectableCount: desk.collectableCount - count(was) + count(is),
    collectableTotal: cents_number(balance_cents({ balance: desk.collectableTotal }) - share(was) + share(is)),
    shown: desk.shown.map((entry) => (entry === was ? is : entry)),
  };
}

// What the payment state and the desk read of an invoice.
const PAYMENT_FIELDS = ['status', 'total', 'amount', 'subtotal', 'paid', 'due_date'];
// Statuses no payment may be recorded on.
const NOT_PAYABLE = ['draft', 'void', 'cancelled', 'canceled'];
// The most recent invoices read at first for payment history; more as long as too few have any.
const FIRST_HISTORY_READ = 50;

/**
 * The desk of a business's invoices at `now`, read without reading every invoice: the
 * invoices that may still be owed, then, while the desk has room, the most recently changed
 * invoices with payment history, and the whole records of those it shows. The same as the
 * desk of `collections_view` over every invoice.
 */
export async function read_collections_desk(workspace_id: string, now: Date): Promise<CollectionsDesk> {
  const today = day_text(local_day(now));
  const owed = await read_record_fields(workspace_id, 'invoices', PAYMENT_FIELDS, {
    status_not_in: NOT_PAYABLE,
    settled: { paid: 'paid', owed: ['total', 'amount', 'subtotal'] },
  });
  // Every invoice that may still be owed is weighed and ordered a slice at a time.
  const collectable = await finish_in_turns(
    (function* () {
      const entries = yield* mapped_in_steps(owed, (row) => collection_entry(row, row.data ?? {}, today));
      return yield* collectable_steps(entries);
    })(),
  );
  // One more listed invoice than the desk shows tells that there are more.
  const wanted = COLLECTIONS_SHOWN + 1 - collectable.length;
  let history: InvoiceRow[] = [];
  if (wanted > 0) {
    for (let limit = FIRST_HISTORY_READ; ; limit *= 2) {
      const recent = await read_record_fields(
        workspace_id,
        'invoices',
        [...PAYMENT_FIELDS, 'payment_history'],
        {},
        limit,
      );
      history = recent
        .map((row) => collection_entry(row, row.data ?? {}, today))
        .filter(listed_for_history)
        .map((entry) => entry.record);
      if (history.length >= wanted || recent.length < limit) break;
    }
  }
  const listed = [...collectable.map((entry) => entry.record), ...history];
  const shown_ids = listed.slice(0, COLLECTIONS_SHOWN).map((row) => row.id);
  const whole = new Map((await get_module_records(workspace_id, shown_ids)).map((record) => [record.id, record]));
  return {
    collectableCount: collectable.length,
    collectableTotal: balances_total(collectable),
    shown: shown_ids.flatMap((id) => {
      const record = whole.get(id);
      return record ? [collection_invoice(record, today)] : [];
    }),
    more: listed.length > COLLECTIONS_SHOWN,
  };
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
