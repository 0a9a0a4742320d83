// The owner's figures of one business, computed from its local records at a moment.
import type { ModuleRecord, RecordData } from '../../data/types';
import { cents_number } from '../../money/cents';
import { AGING_BUCKETS, receivables_aging_rows, type AgingBucket, type AgingRow } from './receivables_aging';
import {
  INVOICE_EXCLUDED,
  INVOICE_NOT_OPEN,
  PIPELINE_CLOSED,
  QUOTE_ACCEPTED,
  QUOTE_DECLINED,
  TASK_CLOSED,
  WORK_ORDER_DONE,
  balance_cents,
  day_midnight,
  day_of_field,
  field,
  first_present,
  in_trailing_30_days,
  local_day,
  money_cents,
  moment_ms,
  record_fields,
  status_of,
  value_cents,
} from './report_values';

/** The modules the reports read. */
export const REPORT_MODULES = [
  'contacts',
  'tasks',
  'pipeline',
  'quotes',
  'invoices',
  'expenses',
  'work-orders',
  'bookkeeping',
] as const;
export type ReportModule = (typeof REPORT_MODULES)[number];
export type ReportRecords = Partial<Record<ReportModule, readonly ModuleRecord[]>>;

export interface TopCustomer {
  customer: string;
  invoiceCount: number;
  invoiceValue: number;
  outstanding: number;
}

export interface HomeServicesFigures {
  completedWorkOrders: number;
  completedWithoutInvoice: number;
  partsCost: number;
  billableParts: number;
  partsGrossMargin: number;
}

export interface ReportModel {
  contacts: number;
  openTasks: number;
  overdueTasks: number;
  activeDeals: number;
  activePipelineValue: number;
  quotesCreated30d: number;
  decidedQuotes30d: number;
  acceptedQuotes30d: number;
  /** Null when no quote of the window was decided. */
  quoteWinRate30d: number | null;
  quoteValue30d: number;
  invoicesCreated30d: number;
  invoiceValue30d: number;
  lifetimeInvoiceValue: number;
  paidAmount: number;
  outstandingReceivables: number;
  overdueReceivables: number;
  overdueInvoiceCount: number;
  dueNext7d: number;
  dueNext7dCount: number;
  expenses30d: number;
  expenseCount30d: number;
  receivablesAging: Record<AgingBucket, number>;
  topCustomers: TopCustomer[];
  homeServices: HomeServicesFigures;
}

const TOP_CUSTOMERS = 8;
const collator = new Intl.Collator();

interface Parsed {
  record: ModuleRecord;
  data: RecordData;
}

function parsed(records: readonly ModuleRecord[] | undefined): Parsed[] {
  return (records ?? []).map((record) => ({ record, data: record_fields(record) }));
}

function created_in_window({ record }: Parsed, now: Date): boolean {
  return in_trailing_30_days(moment_ms(record.created_at), now);
}

/** The figures of the records at `now`, and the aging rows they come from. */
export function build_report_model(records: ReportRecords, now: Date): ReportModel {
  return build_report(records, now).model;
}

/** `build_report_model` with the aging rows it is built on. */
export function build_report(records: ReportRecords, now: Date): { model: ReportModel; aging: AgingRow[] } {
  const today = local_day(now);
  const tasks = parsed(records.tasks).filter(({ data }) => !TASK_CLOSED.has(status_of(data)));
  const overdue_tasks = tasks.filter(({ data }) => {
    const due = day_of_field(field(data, 'due_date'));
    return due !== null && due < today;
  });

  const deals = parsed(records.pipeline).filter(
    ({ data }) => !PIPELINE_CLOSED.has(status_of(data)) && !PIPELINE_CLOSED.has(status_of(data, 'stage')),
  );
  const pipeline_value = deals.reduce(
    (sum, { data }) => sum + money_cents(first_present(data, ['value', 'amount'])),
    0n,
  );

  const quotes = parsed(records.quotes).filter((quote) => created_in_window(quote, now));
  const accepted = quotes.filter(({ data }) => QUOTE_ACCEPTED.has(status_of(data))).length;
  const decided = accepted + quotes.filter(({ data }) => QUOTE_DECLINED.has(status_of(data))).length;
  const quote_value = quotes.reduce((sum, { data }) => sum + value_cents(data), 0n);

  const invoices = parsed(records.invoices);
  const valued = invoices.filter(({ data }) => !INVOICE_EXCLUDED.has(status_of(data)));
  const recent = invoices.filter((invoice) => created_in_window(invoice, now));
  const recent_value = recent
    .filter(({ data }) => !INVOICE_EXCLUDED.has(status_of(data)))
    .reduce((sum, { data }) => sum + value_cents(data), 0n);
  const lifetime_value = valued.reduce((sum, { data }) => sum + value_cents(data), 0n);
  const paid = invoices.reduce((sum, { data }) => sum + money_cents(field(data, 'paid')), 0n);

  const aging = receivables_aging_rows(records.invoices ?? [], now);
  const buckets = Object.fromEntries(AGING_BUCKETS.map((bucket) => [bucket, 0n])) as Record<AgingBucket, bigint>;
  let outstanding = 0n;
  let overdue = 0n;
  let overdue_count = 0;
  for (const row of aging) {
    buckets[row.bucket] += row.balance;
    outstanding += row.balance;
    if (row.daysOverdue > 0) {
      overdue += row.balance;
      overdue_count += 1;
    }
  }

  let due_soon = 0n;
  let due_soon_count = 0;
  for (const { data } of invoices) {
    if (INVOICE_NOT_OPEN.has(status_of(data))) continue;
    const balance = balance_cents(data);
    const due = day_of_field(field(data, 'due_date'));
    if (balance > 0n && due !== null && due >= today && due <= today + 7) {
      due_soon += balance;
      due_soon_count += 1;
    }
  }

  let expenses = 0n;
  let expense_count = 0;
  for (const { record, data } of parsed(records.expenses)) {
    const dated = day_of_field(field(data, 'date'));
    const ms = dated === null ? moment_ms(record.created_at) : day_midnight(dated).getTime();
    if (!in_trailing_30_days(ms, now)) continue;
    expenses += money_cents(field(data, 'amount'));
    expense_count += 1;
  }

  const customers = new Map<string, { count: number; value: bigint; outstanding: bigint }>();
  for (const { data } of valued) {
    const name = field(data, 'customer').trim() || 'Unlinked customer';
    const entry = customers.get(name) ?? { count: 0, value: 0n, outstanding: 0n };
    entry.count += 1;
    entry.value += value_cents(data);
    if (!INVOICE_NOT_OPEN.has(status_of(data))) entry.outstanding += balance_cents(data);
    customers.set(name, entry);
  }
  const top = [...customers]
    .sort(([a_name, a], [b_name, b]) =>
      a.value === b.value ? collator.compare(a_name, b_name) : a.value > b.value ? -1 : 1,
    )
    .slice(0, TOP_CUSTOMERS)
    .map(([customer, entry]) => ({
      customer,
      invoiceCount: entry.count,
      invoiceValue: cents_number(entry.value),
      outstanding: cents_number(entry.outstanding),
    }));

  const completed = parsed(records['work-orders']).filter(
    ({ data }) => WORK_ORDER_DONE.has(status_of(data)) || field(data, 'inventory_consumed_at').trim() !== '',
  );
  const parts_cost = completed.reduce((sum, { data }) => sum + money_cents(field(data, 'parts_cost')), 0n);
  const billable = completed.reduce((sum, { data }) => sum + money_cents(field(data, 'parts_price')), 0n);

  const model: ReportModel = {
    contacts: (records.contacts ?? []).length,
    openTasks: tasks.length,
    overdueTasks: overdue_tasks.length,
    activeDeals: deals.length,
    activePipelineValue: cents_number(pipeline_value),
    quotesCreated30d: quotes.length,
    decidedQuotes30d: decided,
    acceptedQuotes30d: accepted,
    quoteWinRate30d: decided === 0 ? null : Math.round((accepted / decided) * 100),
    quoteValue30d: cents_number(quote_value),
    invoicesCreated30d: recent.length,
    invoiceValue30d: cents_number(recent_value),
    lifetimeInvoiceValue: cents_number(lifetime_value),
    paidAmount: cents_number(paid),
    outstandingReceivables: cents_number(outstanding),
    overdueReceivables: cents_number(overdue),
    overdueInvoiceCount: overdue_count,
    dueNext7d: cents_number(due_soon),
    dueNext7dCount: due_soon_count,
    expenses30d: cents_number(expenses),
    expenseCount30d: expense_count,
    receivablesAging: Object.fromEntries(
      AGING_BUCKETS.map((bucket) => [bucket, cents_number(buckets[bucket])]),
    ) as Record<AgingBucket, number>,
    topCustomers: top,
    homeServices: {
      completedWorkOrders: completed.length,
      completedWithoutInvoice: completed.filter(({ data }) => field(data, 'invoice_id').trim() === '').length,
      partsCost: cents_number(parts_cost),
      billableParts: cents_number(billable),
      partsGrossMargin: cents_number(billable - parts_cost),
    },
  };
  return { model, aging };
}
