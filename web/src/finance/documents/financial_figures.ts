// The figures above the financial table kept with the list: each record's share is added once
// when its row is first seen, and after a save only the rows that changed (a new, edited or
// removed record) take their old share out and put their new one in, so that a save never adds
// up every record again. The answers are those of `financial_summary` and `top_customer_activity`
// over the whole list.
import type { RecordData } from '../../data/types';
import { cents_number } from '../../money/cents';
import {
  TOP_CUSTOMERS_SHOWN,
  customer_group_key,
  customer_group_label,
  figures_of,
  type CustomerActivity,
  type FinancialSummary,
} from './financial_summary';

/** A row of the list as the figures see it: the record (its id) and its data as listed. */
export interface FigureRow {
  readonly record: { readonly id: string };
  readonly data: RecordData;
}

interface Sums {
  count: number;
  amount: bigint;
  paid: bigint;
  outstanding: bigint;
  accepted: bigint;
  balance: bigint;
}

interface Entry {
  data: RecordData;
  key: string;
  seen: number;
}

/** The figures of one module's list, changed in place as the list changes. */
export interface FigureBook {
  readonly module_id: string;
  readonly entries: Map<string, Entry>;
  readonly totals: Sums;
  readonly groups: Map<string, Sums>;
  pass: number;
}

const no_sums = (): Sums => ({ count: 0, amount: 0n, paid: 0n, outstanding: 0n, accepted: 0n, balance: 0n });

// Adds a record's share to the totals and its customer's group (`sign` -1 takes it out).
function count_record(book: FigureBook, data: RecordData, key: string, sign: 1 | -1): void {
  const figures = figures_of(data);
  const by = BigInt(sign);
  const totals = book.totals;
  totals.count += sign;
  if (book.module_id === 'invoices') {
    totals.paid += by * figures.paid;
    if (!figures.closed) {
      totals.amount += by * figures.value;
      if (figures.value > figures.paid) totals.outstanding += by * (figures.value - figures.paid);
    }
  } else {
    totals.amount += by * figures.value;
    if (book.module_id === 'quotes' && figures.accepted) totals.accepted += by * figures.value;
  }
  let group = book.groups.get(key);
  if (!group) {
    group = no_sums();
    book.groups.set(key, group);
  }
  group.count += sign;
  group.amount += by * figures.value;
  group.paid += by * figures.paid;
  group.balance += by * figures.balance;
  if (group.count === 0) book.groups.delete(key);
}

/** An empty book of a module's figures. */
export function figure_book(module_id: string): FigureBook {
  return { module_id, entries: new Map(), totals: no_sums(), groups: new Map(), pass: 0 };
}

/**
 * Brings the book to the list as it now stands: rows whose data is the one counted are passed
 * over; a new or changed row is counted, and a record no longer listed is taken out.
 */
export function follow_rows(book: FigureBook, rows: readonly FigureRow[]): FigureBook {
  const pass = ++book.pass;
  for (const row of rows) {
    const entry = book.entries.get(row.record.id);
    if (entry && entry.data === row.data) {
      entry.seen = pass;
      continue;
    }
    if (entry) count_record(book, entry.data, entry.key, -1);
    const key = customer_group_key(row.data);
    count_record(book, row.data, key, 1);
    book.entries.set(row.record.id, { data: row.data, key, seen: pass });
  }
  // Records no longer listed (a list holds each record once).
  if (book.entries.size > rows.length) {
    for (const [id, entry] of book.entries) {
      if (entry.seen === pass) continue;
      count_record(book, entry.data, entry.key, -1);
      book.entries.delete(id);
    }
  }
  return book;
}

/** The summary cards' figures of the rows the book follows. */
export function book_summary(book: FigureBook): FinancialSummary {
  const totals = book.totals;
  return {
    amount: cents_number(totals.amount),
    paid: cents_number(totals.paid),
    outstanding: cents_number(totals.outstanding),
    acceptedValue: cents_number(totals.accepted),
    records: totals.count,
  };
}

/**
 * The six customers with the largest sums, largest first; of equal sums, the customer listed
 * first comes first, and each is labelled with the customer of its first row in `rows` (the list
 * the book follows).
 */
export function book_top_customers(book: FigureBook, rows: readonly FigureRow[]): CustomerActivity[] {
  // The sixth largest sum: every customer above it is shown, those at it by their place in the list.
  const largest: bigint[] = [];
  for (const group of book.groups.values()) {
    if (largest.length === TOP_CUSTOMERS_SHOWN && group.amount <= largest[TOP_CUSTOMERS_SHOWN - 1]) continue;
    let at = largest.length;
    while (at > 0 && largest[at - 1] < group.amount) at -= 1;
    largest.splice(at, 0, group.amount);
    if (largest.length > TOP_CUSTOMERS_SHOWN) largest.pop();
  }
  if (largest.length === 0) return [];
  const floor = largest[largest.length - 1];
  const wanted = new Set<string>();
  for (const [key, group] of book.groups) if (group.amount >= floor) wanted.add(key);
  // Their first rows, in the order of the list.
  const first = new Map<string, { label: string; place: number }>();
  for (let place = 0; place < rows.length && first.size < wanted.size; place += 1) {
    const key = book.entries.get(rows[place].record.id)?.key ?? customer_group_key(rows[place].data);
    if (wanted.has(key) && !first.has(key)) first.set(key, { label: customer_group_label(rows[place].data), place });
  }
  return [...wanted]
    .map((key) => ({ key, group: book.groups.get(key) as Sums, first: first.get(key) }))
    .sort((a, b) =>
      a.group.amount === b.group.amount
        ? (a.first?.place ?? Infinity) - (b.first?.place ?? Infinity)
        : a.group.amount > b.group.amount
          ? -1
          : 1,
    )
    .slice(0, TOP_CUSTOMERS_SHOWN)
    .map(({ key, group, first: row }) => ({
      key,
      label: row?.label ?? 'Unlinked customer',
      count: group.count,
      amount: cents_number(group.amount),
      paid: cents_number(group.paid),
      balance: cents_number(group.balance),
    }));
}
