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

/**
 * The customers that may be among the top ones: every customer whose sum is at least `floor`
 * (the sixth largest sum), or every customer while there are fewer than six (`floor` null).
 */
interface TopCandidates {
  keys: Set<string>;
  floor: bigint | null;
}

/** The figures of one module's list, changed in place as the list changes. */
export interface FigureBook {
  readonly module_id: string;
  readonly entries: Map<string, Entry>;
  readonly totals: Sums;
  readonly groups: Map<string, Sums>;
  pass: number;
  /** The list last followed. */
  rows: readonly FigureRow[] | null;
  /** The top customers' candidates as last worked out; null when they must be found again. */
  top: TopCandidates | null;
}

// Beyond this many rows changed at once (a list read again), every row is looked at.
const FEW_CHANGES = 64;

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
  note_group_change(book, key, sign * (figures.value > 0n ? 1 : figures.value < 0n ? -1 : 0));
}

// A customer's sum moved (up, down or not at all): it may join the top candidates; a candidate
// whose sum went down (or that is gone) may leave them, and then they are found again.
function note_group_change(book: FigureBook, key: string, direction: number): void {
  const top = book.top;
  if (!top) return;
  const group = book.groups.get(key);
  if (top.keys.has(key)) {
    if (!group || direction < 0) book.top = null;
    return;
  }
  if (group && (top.floor === null || group.amount >= top.floor)) top.keys.add(key);
}

/** An empty book of a module's figures. */
export function figure_book(module_id: string): FigureBook {
  return { module_id, entries: new Map(), totals: no_sums(), groups: new Map(), pass: 0, rows: null, top: null };
}

/**
 * Brings the book to the list as it now stands: rows whose data is the one counted are passed
 * over; a new or changed row is counted, and a record no longer listed is taken out.
 */
export function follow_rows(book: FigureBook, rows: readonly FigureRow[]): FigureBook {
  const before = book.rows;
  if (before !== rows && !(before && follow_changed_stretch(book, before, rows))) follow_every_row(book, rows);
  book.rows = rows;
  return book;
}

// Counts a row that is new or whose data changed; a row counted as it stands is passed over.
function follow_row(book: FigureBook, row: FigureRow, pass: number): void {
  const entry = book.entries.get(row.record.id);
  if (entry && entry.data === row.data) {
    entry.seen = pass;
    return;
  }
  if (entry) count_record(book, entry.data, entry.key, -1);
  const key = customer_group_key(row.data);
  count_record(book, row.data, key, 1);
  book.entries.set(row.record.id, { data: row.data, key, seen: pass });
}

// A save changes the list in one place (a row replaced, put first or taken out) and keeps every
// other row as it was: only the stretch between the rows kept at either end is looked at.
// Answers false, changing nothing, when that stretch is long.
function follow_changed_stretch(book: FigureBook, before: readonly FigureRow[], rows: readonly FigureRow[]): boolean {
  let start = 0;
  const shorter = Math.min(before.length, rows.length);
  while (start < shorter && before[start] === rows[start]) start += 1;
  let end_before = before.length;
  let end = rows.length;
  while (end_before > start && end > start && before[end_before - 1] === rows[end - 1]) {
    end_before -= 1;
    end -= 1;
  }
  if (end_before - start + (end - start) > FEW_CHANGES) return false;
  const pass = ++book.pass;
  for (let at = start; at < end; at += 1) follow_row(book, rows[at], pass);
  for (let at = start; at < end_before; at += 1) {
    const id = before[at].record.id;
    const entry = book.entries.get(id);
    if (!entry || entry.seen === pass) continue;
    count_record(book, entry.data, entry.key, -1);
    book.entries.delete(id);
  }
  return true;
}

function follow_every_row(book: FigureBook, rows: readonly FigureRow[]): void {
  const pass = ++book.pass;
  for (const row of rows) follow_row(book, row, pass);
  take_out_unlisted(book, rows, pass);
}

// Takes out the records no longer listed (a list holds each record once).
function take_out_unlisted(book: FigureBook, rows: readonly FigureRow[], pass: number): void {
  if (book.entries.size <= rows.length) return;
  for (const [id, entry] of book.entries) {
    if (entry.seen === pass) continue;
    count_record(book, entry.data, entry.key, -1);
    book.entries.delete(id);
  }
}

// How many rows are counted at a time when a whole list is counted.
const ROWS_AT_A_TIME = 2_000;

/**
 * `follow_rows` that, when the whole list must be counted (on opening, or when it is read again),
 * counts it a slice at a time, letting the page answer in between. Answers false when `stopped`
 * turned true meanwhile: the book then follows the list it followed before (or none) until it is
 * asked again.
 */
export async function follow_rows_in_turns(
  book: FigureBook,
  rows: readonly FigureRow[],
  stopped: () => boolean,
): Promise<boolean> {
  const before = book.rows;
  if (before === rows || (before && follow_changed_stretch(book, before, rows))) {
    book.rows = rows;
    return true;
  }
  book.rows = null;
  const pass = ++book.pass;
  for (let at = 0; at < rows.length; at += ROWS_AT_A_TIME) {
    if (at > 0) {
      await new Promise((resolve) => setTimeout(resolve, 0));
      if (stopped()) return false;
    }
    const end = Math.min(rows.length, at + ROWS_AT_A_TIME);
    for (let row = at; row < end; row += 1) follow_row(book, rows[row], pass);
  }
  take_out_unlisted(book, rows, pass);
  book.rows = rows;
  return true;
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

// The sixth largest sum among these customers (all of them, without `known`), and the customers
// at or above it. A customer left out of `known` has a sum below its floor.
function top_candidates(book: FigureBook, known: TopCandidates | null): TopCandidates {
  const sums = known ? [...known.keys].map((key) => [key, book.groups.get(key)] as const) : [...book.groups];
  const largest: bigint[] = [];
  for (const [, group] of sums) {
    if (!group) continue;
    if (largest.length === TOP_CUSTOMERS_SHOWN && group.amount <= largest[TOP_CUSTOMERS_SHOWN - 1]) continue;
    let at = largest.length;
    while (at > 0 && largest[at - 1] < group.amount) at -= 1;
    largest.splice(at, 0, group.amount);
    if (largest.length > TOP_CUSTOMERS_SHOWN) largest.pop();
  }
  const floor = largest.length === TOP_CUSTOMERS_SHOWN ? largest[TOP_CUSTOMERS_SHOWN - 1] : null;
  const keys = new Set<string>();
  for (const [key, group] of sums) if (group && (floor === null || group.amount >= floor)) keys.add(key);
  return { keys, floor };
}

/**
 * The six customers with the largest sums, largest first; of equal sums, the customer listed
 * first comes first, and each is labelled with the customer of its first row in `rows` (the list
 * the book follows).
 */
export function book_top_customers(book: FigureBook, rows: readonly FigureRow[]): CustomerActivity[] {
  const top = (book.top = top_candidates(book, book.top));
  if (top.keys.size === 0) return [];
  const wanted = top.keys;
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
