// The figures above the financial table read from the store's sums rather than from every
// record: the store adds up, by status and by customer, the records whose amounts are plain
// decimals, and answers the few others whole, which are then read here by the same rules as
// `financial_summary` and `top_customer_activity`. The answers equal theirs over the module's
// records listed most recently updated first. What was read is kept as a tally that a change of
// one record (saved, added or deleted on the page) moves by that record's share alone.
import { parse_record_data, record_text } from '../../data/catalogue';
import { summarize_records, type RecordFields, type RecordGroup, type RecordSummary } from '../../data/store';
import { each_in_steps, finish_in_turns_unless, next_turn, type Steps } from '../../data/work_in_turns';
import { exact_difference, exact_integer, exact_sum, type ExactInteger } from '../../data/exact_integer';
import type { ModuleRecord, RecordData } from '../../data/types';
import { cents_number } from '../../money/cents';
import {
  TOP_CUSTOMERS_SHOWN,
  customer_group_key,
  customer_group_label,
  figures_of,
  type CustomerActivity,
  type RecordFigures,
  type FinancialSummary,
} from './financial_summary';

export interface FinancialFigures {
  summary: FinancialSummary;
  /** Empty for expenses. */
  customers: CustomerActivity[];
}

// A document's amount is its total, else its amount: the first of the two with more than white space.
const DOCUMENT_AMOUNT = ['total', 'amount'] as const;
const FIGURE_FIELDS = ['status', 'contact_id', 'customer', 'total', 'amount', 'paid', 'balance'];

/** A record's figure fields as the list shows them (numbers and flags as text). */
function listed_data(data: Readonly<Record<string, unknown>> | null): RecordData {
  const listed: RecordData = {};
  for (const field of FIGURE_FIELDS) listed[field] = record_text(data, field);
  return listed;
}

const answered_data = (record: RecordFields) => listed_data(record.data);

// Amounts in cents, exact (see exact_integer.ts): the thousands of groups of a summary add up
// without a BigInt each.
interface Totals {
  count: number;
  amount: ExactInteger;
  paid: ExactInteger;
  outstanding: ExactInteger;
  accepted: ExactInteger;
}

// The share of `count` records of one status whose amounts add up to `value` and `paid`, by the
// rules of `financial_summary` (what they owe is added apart, record by record).
function add_share(
  module_id: string,
  totals: Totals,
  figures: Pick<RecordFigures, 'closed' | 'accepted'>,
  count: number,
  value: ExactInteger,
  paid: ExactInteger,
) {
  totals.count += count;
  if (module_id === 'invoices') {
    totals.paid = exact_sum(totals.paid, paid);
    if (figures.closed) return;
  }
  if (module_id === 'quotes' && figures.accepted) totals.accepted = exact_sum(totals.accepted, value);
  totals.amount = exact_sum(totals.amount, value);
}

// What a group of records of one status (its figures as `figures_of` reads the status alone)
// adds to the totals: its share, and for invoices not closed, what its records owe beyond what
// was paid (added up record by record by the store).
function add_group(module_id: string, totals: Totals, of_status: RecordFigures, group: RecordGroup): void {
  add_share(module_id, totals, of_status, group.count, group.sums[0], group.sums[1]);
  if (module_id === 'invoices' && !of_status.closed)
    totals.outstanding = exact_sum(totals.outstanding, group.excess ?? 0);
}

// What a record the store left to the page adds to the totals, by the same rules.
function add_record(module_id: string, totals: Totals, data: RecordData): void {
  const figures = figures_of(data);
  add_share(module_id, totals, figures, 1, exact_integer(figures.value), exact_integer(figures.paid));
  if (module_id === 'invoices' && !figures.closed && figures.value > figures.paid)
    totals.outstanding = exact_sum(totals.outstanding, exact_integer(figures.value - figures.paid));
}

// A record's amount, paid and balance, as a group's sums hold them.
function record_sums(figures: RecordFigures): ExactInteger[] {
  return [exact_integer(figures.value), exact_integer(figures.paid), exact_integer(figures.balance)];
}

interface Customer {
  key: string;
  label: string;
  count: number;
  amount: ExactInteger;
  paid: ExactInteger;
  balance: ExactInteger;
  newest: { updated_at: string; id: string };
}

// Whether `a` was updated after `b` (of the same instant, the larger id first), as the list goes.
function listed_before(a: { updated_at: string; id: string }, b: { updated_at: string; id: string }): boolean {
  return a.updated_at !== b.updated_at ? a.updated_at > b.updated_at : a.id > b.id;
}

function add_customer(
  customers: Map<string, Customer>,
  data: RecordData,
  count: number,
  sums: readonly ExactInteger[],
  newest: { updated_at: string; id: string },
): void {
  const key = customer_group_key(data);
  const label = customer_group_label(data);
  const customer = customers.get(key);
  if (!customer) {
    customers.set(key, { key, label, count, amount: sums[0], paid: sums[1], balance: sums[2], newest });
    return;
  }
  customer.count += count;
  customer.amount = exact_sum(customer.amount, sums[0]);
  customer.paid = exact_sum(customer.paid, sums[1]);
  customer.balance = exact_sum(customer.balance, sums[2]);
  // A customer is labelled with its record listed first (a record stored again stays so).
  if (newest.id === customer.newest.id || listed_before(newest, customer.newest)) {
    customer.newest = newest;
    customer.label = label;
  }
}

/**
 * The totals and every customer's activity, from one summary of the store: the records grouped
 * by status and customer, each group with its sums, what it owes beyond what was paid and its
 * newest record; expenses, which have no customers, by status alone.
 */
function read_summary(workspace_id: string, module_id: string): Promise<RecordSummary> {
  const with_customers = module_id !== 'expenses';
  return summarize_records(workspace_id, module_id, {
    group_by: with_customers ? ['status', 'contact_id', 'customer'] : ['status'],
    sums: [DOCUMENT_AMOUNT, ['paid'], ...(with_customers ? [['balance']] : [])],
    excess: { of: 0, over: 1 },
    newest: with_customers,
  });
}

/** The summary's groups and other records added up, with points where the work may be cut. */
function* tallied(module_id: string, summary: RecordSummary): Steps<FigureTally> {
  const with_customers = module_id !== 'expenses';
  const totals: Totals = { count: 0, amount: 0, paid: 0, outstanding: 0, accepted: 0 };
  const customers = new Map<string, Customer>();
  // Many groups share a status: its figures are read once.
  const statuses = new Map<string, RecordFigures>();
  yield* each_in_steps(summary.groups, (group) => {
    const status = group.values[0] ?? '';
    let figures = statuses.get(status);
    if (!figures) {
      figures = figures_of({ status });
      statuses.set(status, figures);
    }
    add_group(module_id, totals, figures, group);
    if (!with_customers) return;
    const data = { contact_id: group.values[1] ?? '', customer: group.values[2] ?? '' };
    add_customer(customers, data, group.count, group.sums, group.newest ?? { updated_at: '', id: '' });
  });
  yield* each_in_steps(summary.others, (record) => {
    const data = answered_data(record);
    add_record(module_id, totals, data);
    if (!with_customers) return;
    const figures = figures_of(data);
    add_customer(customers, data, 1, record_sums(figures), record);
  });
  return { module_id, totals, customers };
}

/** The figures of a module as read, kept to follow the changes made after the read. */
export interface FigureTally {
  readonly module_id: string;
  readonly totals: Totals;
  /** Every customer's activity (none for expenses). */
  readonly customers: Map<string, Customer>;
}

/**
 * The tally of a module's figures, from the store's sums; null when `stopped()` held once they
 * were read (the page closed or wants them read again). A five-year business answers thousands
 * of groups: they are added up a slice at a time, from a later task than the one the answer
 * came in, and the work stops as soon as it is no longer wanted.
 */
export async function read_figure_tally(
  workspace_id: string,
  module_id: string,
  stopped: () => boolean = () => false,
): Promise<FigureTally | null> {
  const summary = await read_summary(workspace_id, module_id);
  await next_turn();
  if (stopped()) return null;
  const tally = await finish_in_turns_unless(tallied(module_id, summary), stopped);
  return tally === null || stopped() ? null : tally;
}

// Whether customer `a` is shown before `b`: the larger sum first, of equal sums the one whose
// newest record is listed first.
function ranked_before(a: Customer, b: Customer): boolean {
  return a.amount !== b.amount ? a.amount > b.amount : listed_before(a.newest, b.newest);
}

// The `count` customers ranked first, in their order: one pass over every customer, keeping the
// few ranked first so far, instead of ordering them all on every change.
function top_customers(customers: Iterable<Customer>, count: number): Customer[] {
  const top: Customer[] = [];
  for (const customer of customers) {
    if (top.length === count && !ranked_before(customer, top[count - 1])) continue;
    let at = top.length;
    while (at > 0 && ranked_before(customer, top[at - 1])) at -= 1;
    top.splice(at, 0, customer);
    if (top.length > count) top.pop();
  }
  return top;
}

/** The summary cards' figures of a tally: its totals alone, without ranking the customers. */
export function tallied_summary(tally: FigureTally): FinancialSummary {
  const totals = tally.totals;
  return {
    amount: cents_number(totals.amount),
    paid: cents_number(totals.paid),
    outstanding: cents_number(totals.outstanding),
    acceptedValue: cents_number(totals.accepted),
    records: totals.count,
  };
}

/** The summary cards' figures and the six customers with the largest sums, largest first. */
export function tallied_figures(tally: FigureTally): FinancialFigures {
  const customers = top_customers(tally.customers.values(), TOP_CUSTOMERS_SHOWN).map((customer) => ({
    key: customer.key,
    label: customer.label,
    count: customer.count,
    amount: cents_number(customer.amount),
    paid: cents_number(customer.paid),
    balance: cents_number(customer.balance),
  }));
  return { summary: tallied_summary(tally), customers };
}

/** The summary cards' figures and the top customers of a module, from the store's sums. */
export async function read_financial_figures(workspace_id: string, module_id: string): Promise<FinancialFigures> {
  return tallied_figures((await read_figure_tally(workspace_id, module_id)) as FigureTally);
}

// A record's share of the totals added (`sign` 1) or taken out (-1), by the rules of
// `financial_summary`.
function count_totals(tally: FigureTally, data: RecordData, sign: 1 | -1): void {
  const figures = figures_of(data);
  const totals = tally.totals;
  const moved = (total: ExactInteger, cents: bigint) =>
    (sign > 0 ? exact_sum : exact_difference)(total, exact_integer(cents));
  totals.count += sign;
  if (tally.module_id === 'invoices') {
    totals.paid = moved(totals.paid, figures.paid);
    if (figures.closed) return;
    if (figures.value > figures.paid) totals.outstanding = moved(totals.outstanding, figures.value - figures.paid);
  }
  if (tally.module_id === 'quotes' && figures.accepted) totals.accepted = moved(totals.accepted, figures.value);
  totals.amount = moved(totals.amount, figures.value);
}

/**
 * Moves the tally's totals alone by one record's change (as `follow_record_change` does);
 * answers the record's listed data before and after.
 */
export function follow_totals(
  tally: FigureTally,
  before: ModuleRecord | null,
  after: ModuleRecord | null,
): [RecordData | null, RecordData | null] {
  const old_data = before ? listed_data(parse_record_data(before.data_json)) : null;
  const new_data = after ? listed_data(parse_record_data(after.data_json)) : null;
  if (old_data) count_totals(tally, old_data, -1);
  if (new_data) count_totals(tally, new_data, 1);
  return [old_data, new_data];
}

/**
 * Moves the tally by one record's change: `before` as the tally counted it (null for a record it
 * did not count, a new one), `after` as now stored (null once deleted). Answers false when the
 * change cannot be followed this way (a customer would lose the record it is labelled by), and
 * the customers must be read again; the totals are moved all the same.
 */
export function follow_record_change(
  tally: FigureTally,
  before: ModuleRecord | null,
  after: ModuleRecord | null,
): boolean {
  const [old_data, new_data] = follow_totals(tally, before, after);
  if (tally.module_id === 'expenses') return true;
  if (before && old_data) {
    const key = customer_group_key(old_data);
    const customer = tally.customers.get(key);
    if (!customer) return false;
    const [amount, paid, balance] = record_sums(figures_of(old_data));
    customer.count -= 1;
    customer.amount = exact_difference(customer.amount, amount);
    customer.paid = exact_difference(customer.paid, paid);
    customer.balance = exact_difference(customer.balance, balance);
    if (customer.count === 0) tally.customers.delete(key);
    else if (customer.newest.id === before.id) {
      // Still labelled by this record only when its new form stays with the customer, as new.
      const stays =
        after !== null &&
        new_data !== null &&
        after.id === before.id &&
        customer_group_key(new_data) === key &&
        after.updated_at >= before.updated_at;
      if (!stays) return false;
    }
  }
  if (after && new_data) {
    add_customer(tally.customers, new_data, 1, record_sums(figures_of(new_data)), after);
  }
  return true;
}
