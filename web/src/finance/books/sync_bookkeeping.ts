// Mirroring the business's paid invoices and its expenses into the bookkeeping sheet: one row
// per source record, found again by its source key, so that syncing again refreshes instead of
// adding. Rows whose source is gone are removed; rows posted by sales are never touched.
import {
  delete_module_record,
  insert_module_records,
  list_module_records,
  same_json_ignoring_key_order,
  to_json_text,
  update_module_record,
} from '../../data/store';
import { serial_section } from '../../data/store/record_store';
import type { ModuleRecord, RecordData } from '../../data/types';
import { local_date_text } from '../../data/catalogue';
import { cents_text, to_cents } from '../../money/cents';
import {
  BOOKKEEPING_MODULE,
  bookkeeping_amount,
  bookkeeping_data,
  bookkeeping_source_key,
  is_mirrored_row,
  is_sales_row,
  normalize_bookkeeping_row,
} from './books_rows';

export const SYNC_RUNNING_MESSAGE = 'Syncing paid invoices and expenses into the bookkeeping sheet…';
export const SYNC_FAILED_MESSAGE = 'Bookkeeping sync failed.';

export interface BookkeepingSyncResult {
  added: number;
  refreshed: number;
  /** Mirrored rows removed: their source is gone, or they repeated another row's source. */
  removed: number;
  /** Rows actually written (created or changed); a refreshed row whose data is unchanged is not. */
  writes: number;
}

export function sync_notice({ added, refreshed, removed }: BookkeepingSyncResult): string {
  return (
    `Bookkeeping sync complete: ${added} added, ${refreshed} refreshed, ${removed} stale source ` +
    `${removed === 1 ? 'row' : 'rows'} removed. Existing source rows were not duplicated.`
  );
}

function text(data: RecordData, key: string): string {
  const value = data[key];
  return typeof value === 'string' ? value : typeof value === 'number' ? String(value) : '';
}

function first_present(data: RecordData, keys: readonly string[]): string {
  for (const key of keys) {
    const value = text(data, key).trim();
    if (value !== '') return value;
  }
  return '';
}

function two_decimals(amount: number): string {
  return cents_text(to_cents(amount));
}

/** The income row of an invoice with a recorded paid amount, or null when nothing is paid. */
export function invoice_mirror_row(id: string, invoice: RecordData, today: string): RecordData | null {
  const paid = bookkeeping_amount(text(invoice, 'paid'));
  if (paid <= 0) return null;
  const status = text(invoice, 'status').trim();
  return normalize_bookkeeping_row({
    date: first_present(invoice, ['last_payment_date', 'paid_date', 'due_date', 'created']) || today,
    type: 'Income',
    description: `Invoice ${text(invoice, 'number').trim()}`.trim(),
    party: text(invoice, 'customer'),
    category: 'Sales',
    account: 'Business Checking',
    payment_method: first_present(invoice, ['payment_method']) || 'Ostrabel invoice',
    amount: two_decimals(paid),
    tax: '',
    memo: status === '' ? 'Synced from invoice payments' : `Invoice status: ${status}`,
    cleared: 'Yes',
    source_module: 'invoices',
    source_id: id,
  });
}

/** The expense row of an expense with an amount (else its total) above 0, or null. */
export function expense_mirror_row(id: string, expense: RecordData, today: string): RecordData | null {
  const amount = bookkeeping_amount(first_present(expense, ['amount', 'total']));
  if (amount <= 0) return null;
  return normalize_bookkeeping_row({
    date: first_present(expense, ['date', 'created']) || today,
    type: 'Expense',
    description: first_present(expense, ['description', 'category']) || 'Business expense',
    party: text(expense, 'vendor'),
    category: first_present(expense, ['category']) || 'Uncategorized',
    account: first_present(expense, ['account']) || 'Business Checking',
    payment_method: text(expense, 'payment_method'),
    amount: two_decimals(amount),
    tax: text(expense, 'tax'),
    memo: first_present(expense, ['memo', 'notes']) || 'Synced from Expenses',
    cleared: text(expense, 'status') === 'Paid' ? 'Yes' : 'No',
    source_module: 'expenses',
    source_id: id,
  });
}

/** The rows the sources call for, by source key, invoices first. */
export function bookkeeping_mirror_rows(
  invoices: readonly ModuleRecord[],
  expenses: readonly ModuleRecord[],
  today: string,
): Map<string, RecordData> {
  const rows = new Map<string, RecordData>();
  const add = (row: RecordData | null) => {
    if (row) rows.set(bookkeeping_source_key(row), row);
  };
  for (const invoice of invoices) add(invoice_mirror_row(invoice.id, bookkeeping_data(invoice), today));
  for (const expense of expenses) add(expense_mirror_row(expense.id, bookkeeping_data(expense), today));
  return rows;
}

const ADD_BATCH = 500;

// One sync at a time in this window and, where the browser has Web Locks, across windows: a
// second sync waits and then finds the rows the first one made.
const in_sync_section = serial_section('ostrabel-bookkeeping-sync');

/**
 * Mirrors the business's paid invoices and expenses into its bookkeeping rows. Rows written
 * before a failure stay; the failure is thrown.
 */
export function sync_bookkeeping(workspace_id: string, now: Date = new Date()): Promise<BookkeepingSyncResult> {
  return in_sync_section(async () => {
    const [invoices, expenses, rows] = await Promise.all([
      list_module_records(workspace_id, 'invoices'),
      list_module_records(workspace_id, 'expenses'),
      list_module_records(workspace_id, BOOKKEEPING_MODULE),
    ]);
    const wanted = bookkeeping_mirror_rows(invoices, expenses, local_date_text(now));
    const by_key = new Map<string, ModuleRecord>();
    const removals: string[] = [];
    // Oldest first, so that of rows repeating one source the first made is the one kept.
    for (const row of [...rows].reverse()) {
      if (is_sales_row(row)) continue;
      const data = bookkeeping_data(row);
      if (!is_mirrored_row(data)) continue;
      const key = bookkeeping_source_key(data);
      if (!wanted.has(key) || by_key.has(key)) removals.push(row.id);
      else by_key.set(key, row);
    }
    const result: BookkeepingSyncResult = { added: 0, refreshed: 0, removed: 0, writes: 0 };
    const additions: RecordData[] = [];
    for (const [key, data] of wanted) {
      const existing = by_key.get(key);
      if (!existing) {
        additions.push(data);
        continue;
      }
      if (!same_json_ignoring_key_order(existing.data_json, to_json_text(data))) {
        await update_module_record(existing.id, data, existing.data_json);
        result.writes += 1;
      }
      result.refreshed += 1;
    }
    // New rows go in batches, each stored whole or not at all.
    for (let start = 0; start < additions.length; start += ADD_BATCH) {
      const batch = additions.slice(start, start + ADD_BATCH);
      await insert_module_records(workspace_id, BOOKKEEPING_MODULE, batch);
      result.added += batch.length;
      result.writes += batch.length;
    }
    for (const id of removals) {
      await delete_module_record(id);
      result.removed += 1;
    }
    return result;
  });
}
