// Customer 360: every record of the fourteen activity modules that belongs to one customer,
// newest first, with its title, detail line and amount, and the four totals. The rows are
// built by pure functions; the loader reads the modules in parallel.
import { parse_record_data, record_text } from '../../data/catalogue/record_data';
import { list_module_records } from '../../data/store';
import type { ModuleRecord, RecordData } from '../../data/types';
import { read_document_money } from '../../finance/money_readers';
import { activity_date, customer_activity_kinds, record_belongs_to_customer } from '../../workflows/customer_links';
import { first_field } from '../dashboard/readings';

export interface HistoryRow {
  moduleId: string;
  /** The activity label of the module ("Job", "Invoice / Payment", …). */
  label: string;
  record: ModuleRecord;
  data: RecordData;
}

export interface HistoryTotals {
  activity: number;
  quoted: number;
  invoiced: number;
  outstanding: number;
}

const TITLE_KEYS = [
  'number',
  'event',
  'task',
  'title',
  'record',
  'project',
  'property',
  'service',
  'job',
  'description',
];
const AMOUNT_KEYS = ['total', 'amount', 'value', 'estimate', 'budget', 'offer'];

// Data that does not read as an object is skipped, not read as empty.
function readable_data(data_json: string): RecordData | null {
  try {
    const parsed: unknown = JSON.parse(data_json);
    return parsed !== null && typeof parsed === 'object' && !Array.isArray(parsed)
      ? parse_record_data(data_json)
      : null;
  } catch {
    return null;
  }
}

function sort_moment(record: ModuleRecord): number {
  const moment = Date.parse(record.updated_at || record.created_at || '');
  return Number.isFinite(moment) ? moment : Number.NEGATIVE_INFINITY;
}

/** The rows of one customer from the listed records of each activity module, newest first. */
export function customer_history_rows(
  customer_id: string,
  customer: RecordData,
  records_by_module: ReadonlyMap<string, readonly ModuleRecord[]>,
): HistoryRow[] {
  const rows: (HistoryRow & { moment: number })[] = [];
  for (const kind of customer_activity_kinds) {
    for (const record of records_by_module.get(kind.moduleId) ?? []) {
      const data = readable_data(record.data_json);
      if (!data || !record_belongs_to_customer(customer_id, customer, data)) continue;
      rows.push({ moduleId: kind.moduleId, label: kind.label, record, data, moment: sort_moment(record) });
    }
  }
  rows.sort((a, b) => b.moment - a.moment);
  return rows.map(({ moment: _moment, ...row }) => row);
}

/** Activity count, and the quoted, invoiced and outstanding sums (negatives kept). */
export function customer_history_totals(rows: readonly HistoryRow[]): HistoryTotals {
  const totals: HistoryTotals = { activity: rows.length, quoted: 0, invoiced: 0, outstanding: 0 };
  for (const row of rows) {
    if (row.moduleId === 'quotes') totals.quoted += read_document_money(first_field(row.data, 'total', 'amount'));
    if (row.moduleId === 'invoices') {
      totals.invoiced += read_document_money(first_field(row.data, 'total', 'amount'));
      totals.outstanding += read_document_money(record_text(row.data, 'balance'));
    }
  }
  return totals;
}

export function history_row_title(row: HistoryRow): string {
  return first_field(row.data, ...TITLE_KEYS) || 'Linked activity';
}

/**
 * The row's amount and its currency (the row's own, else the business's), or null when it has
 * none (or 0).
 */
export function history_row_amount(
  row: HistoryRow,
  business_currency: string,
): { amount: number; currency: string } | null {
  for (const key of AMOUNT_KEYS) {
    const value = record_text(row.data, key);
    if (value.trim() === '') continue;
    const amount = read_document_money(value);
    if (amount === 0) return null;
    return { amount, currency: record_text(row.data, 'currency').trim() || business_currency };
  }
  return null;
}

function sale_lines(data: RecordData): string[] {
  const source = first_field(data, 'lines_json', 'line_items', 'items');
  let lines: unknown;
  try {
    lines = JSON.parse(source);
  } catch {
    return [];
  }
  if (!Array.isArray(lines)) return [];
  return lines
    .filter((line): line is Record<string, unknown> => line !== null && typeof line === 'object')
    .map((line) => {
      const what = ['item', 'size', 'color']
        .map((key) => record_text(line, key).trim())
        .filter((part) => part !== '')
        .join(' / ');
      return `${record_text(line, 'quantity') || '1'} × ${what}`;
    });
}

/** The detail line of a row; `format_day` writes a date in the user's format. */
export function history_row_detail(row: HistoryRow, format_day: (date: Date) => string): string {
  let parts: string[];
  if (row.moduleId === 'retail-sales') {
    parts = [record_text(row.data, 'status'), ...sale_lines(row.data)];
  } else {
    const when = activity_date({
      module_id: row.moduleId,
      data: row.data,
      created_at: row.record.created_at,
      updated_at: row.record.updated_at,
    });
    parts = [first_field(row.data, 'status', 'stage', 'inspection'), when ? format_day(when) : ''];
  }
  return parts.filter((part) => part.trim() !== '').join(' · ') || 'Linked customer activity';
}

const ORIGINAL_LABELS: Readonly<Record<string, string>> = {
  jobs: 'Open original job',
  'work-orders': 'Open original service record',
  invoices: 'Open original invoice',
};

/** The row's button: a receipt of a counter sale, or the original record; null for none. */
export function history_row_action(
  row: HistoryRow,
  business_modules: ReadonlySet<string>,
): { kind: 'receipt'; label: string; saleId: string } | { kind: 'original'; label: string } | null {
  const sale_id = record_text(row.data, 'sale_id');
  if ((row.moduleId === 'retail-sales' || row.moduleId === 'bookkeeping') && sale_id !== '') {
    return { kind: 'receipt', label: 'Open receipt / payment / return', saleId: sale_id };
  }
  const label = ORIGINAL_LABELS[row.moduleId];
  return label && business_modules.has(row.moduleId) ? { kind: 'original', label } : null;
}

/** The records of the fourteen activity modules, listed in parallel. */
export async function list_activity_records(workspace_id: string): Promise<Map<string, readonly ModuleRecord[]>> {
  const lists = await Promise.all(
    customer_activity_kinds.map((kind) => list_module_records(workspace_id, kind.moduleId)),
  );
  return new Map(customer_activity_kinds.map((kind, index) => [kind.moduleId, lists[index]]));
}

/** The history of a customer as the dialog shows it. */
export async function load_customer_history(workspace_id: string, customer: ModuleRecord): Promise<HistoryRow[]> {
  const records = await list_activity_records(workspace_id);
  return customer_history_rows(customer.id, parse_record_data(customer.data_json), records);
}

/** The key and value under which the checkout page finds the receipt to open. */
export const OPEN_RECEIPT_KEY = 'ostrabel.checkout.openReceipt';

export function leave_open_receipt(workspace_id: string, sale_id: string): void {
  sessionStorage.setItem(OPEN_RECEIPT_KEY, JSON.stringify({ workspaceId: workspace_id, saleId: sale_id }));
}
