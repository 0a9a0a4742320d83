// The owner's figures of one business, computed from its local records at a moment.
import type { ModuleRecord, RecordData } from '../../data/types';
import { cents_number } from '../../money/cents';
import { AGING_BUCKETS, aging_rows_steps, type AgingBucket, type AgingRow } from './receivables_aging';
import { each_in_steps, finish_at_once, kept_in_steps, type Steps } from '../../data/work_in_turns';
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

/** How many customers the report lists by invoice value. */
export const TOP_CUSTOMERS = 8;
/** The customer of invoices that name none. */
export const UNLINKED_CUSTOMER = 'Unlinked customer';
const collator = new Intl.Collator();

/** A record with its fields read, or a group of records alike in every field read (no id then). */
export interface ReportRecord {
  record: Pick<ModuleRecord, 'id' | 'created_at' | 'updated_at'>;
  data: RecordData;
  /** How many records it stands for: 1 for a record. */
  count: number;
}

/** Invoice totals over every invoice: by customer (not void or cancelled), and paid. */
export interface InvoiceTotals {
  /** By customer name (trimmed, "Unlinked customer" when none): invoices and their value in cents. */
  customers: Map<string, { count: number; value: bigint }>;
  /** The value of every invoice not void or cancelled, in cents. */
  lifetime: bigint;
  /** The paid amounts of every invoice, in cents. */
  paid: bigint;
}

/** Completed work orders (completed, or their stock consumed) and their parts. */
export interface WorkTotals {
  completed: number;
  withoutInvoice: number;
  /** In cents. */
  partsCost: bigint;
  billable: bigint;
}

/**
 * What the report is computed from. Lists may hold more records than count (the rules of the
 * figures are applied to them), never fewer; the totals are over every record.
 */
export interface ReportReadings {
  contacts: number;
  /** Tasks that may be open; records alike may come as one group. */
  tasks: ReportRecord[];
  /** Deals that may be active. */
  pipeline: ReportRecord[];
  /** Quotes that may have been created in the trailing 30 days. */
  quotes: ReportRecord[];
  /** Invoices that may have been created in the trailing 30 days. */
  recentInvoices: ReportRecord[];
  /** Invoices that may be open. */
  openInvoices: ReportRecord[];
  invoiceTotals: InvoiceTotals;
  expenses: ReportRecord[];
  work: WorkTotals;
}

function customer_name(data: RecordData): string {
  return field(data, 'customer').trim() || UNLINKED_CUSTOMER;
}

export function no_invoice_totals(): InvoiceTotals {
  return { customers: new Map(), lifetime: 0n, paid: 0n };
}

/** Adds invoices of one customer that are not void or cancelled: their number and value in cents. */
export function add_customer_invoices(totals: InvoiceTotals, customer: string, count: number, value: bigint): void {
  const entry = totals.customers.get(customer) ?? { count: 0, value: 0n };
  entry.count += count;
  entry.value += value;
  totals.customers.set(customer, entry);
  totals.lifetime += value;
}

/** An invoice's paid amount in cents. */
export function invoice_paid_cents(data: RecordData): bigint {
  return money_cents(field(data, 'paid'));
}

/** Adds one invoice's value to the totals of its customer, unless it is void or cancelled. */
export function add_invoice_value(totals: InvoiceTotals, data: RecordData): void {
  if (!INVOICE_EXCLUDED.has(status_of(data))) add_customer_invoices(totals, customer_name(data), 1, value_cents(data));
}

export function no_work_totals(): WorkTotals {
  return { completed: 0, withoutInvoice: 0, partsCost: 0n, billable: 0n };
}

/** Whether a work order counts as completed work: completed, or its stock consumed. */
export function completed_work(status: string, consumed: boolean): boolean {
  return WORK_ORDER_DONE.has(status) || consumed;
}

/** Adds completed work orders alike: how many, whether they link an invoice, their parts in cents. */
export function add_completed_work(
  work: WorkTotals,
  count: number,
  has_invoice: boolean,
  parts_cost: bigint,
  billable: bigint,
): void {
  work.completed += count;
  if (!has_invoice) work.withoutInvoice += count;
  work.partsCost += parts_cost;
  work.billable += billable;
}

/** Adds one work order to the totals when it counts as completed work. */
export function add_work_order(work: WorkTotals, data: RecordData): void {
  if (!completed_work(status_of(data), field(data, 'inventory_consumed_at').trim() !== '')) return;
  add_completed_work(
    work,
    1,
    field(data, 'invoice_id').trim() !== '',
    money_cents(field(data, 'parts_cost')),
    money_cents(field(data, 'parts_price')),
  );
}

function parsed(records: readonly ModuleRecord[] | undefined): ReportRecord[] {
  return (records ?? []).map((record) => ({ record, data: record_fields(record), count: 1 }));
}

/** The readings of whole modules. */
export function readings_of_records(records: ReportRecords): ReportReadings {
  const invoices = parsed(records.invoices);
  const invoiceTotals = no_invoice_totals();
  for (const { data } of invoices) {
    invoiceTotals.paid += invoice_paid_cents(data);
    add_invoice_value(invoiceTotals, data);
  }
  const work = no_work_totals();
  for (const { data } of parsed(records['work-orders'])) add_work_order(work, data);
  return {
    contacts: (records.contacts ?? []).length,
    tasks: parsed(records.tasks),
    pipeline: parsed(records.pipeline),
    quotes: parsed(records.quotes),
    recentInvoices: invoices,
    openInvoices: invoices,
    invoiceTotals,
    expenses: parsed(records.expenses),
    work,
  };
}

function created_in_window({ record }: ReportRecord, now: Date): boolean {
  return in_trailing_30_days(moment_ms(record.created_at), now);
}

function counted(records: readonly ReportRecord[]): number {
  return records.reduce((sum, record) => sum + record.count, 0);
}

/** The figures of the records at `now`, and the aging rows they come from. */
export function build_report_model(records: ReportRecords, now: Date): ReportModel {
  return build_report(records, now).model;
}

/** `build_report_model` with the aging rows it is built on. */
export function build_report(records: ReportRecords, now: Date): BuiltReport {
  return report_of_readings(readings_of_records(records), now);
}

/** The figures and aging rows a report is built of. */
export interface BuiltReport {
  model: ReportModel;
  aging: AgingRow[];
}

/** The figures and aging rows of what the report read, at `now`. */
export function report_of_readings(readings: ReportReadings, now: Date): BuiltReport {
  return finish_at_once(report_steps(readings, now));
}

/** `report_of_readings` in steps that may be cut. */
export function* report_steps(readings: ReportReadings, now: Date): Steps<BuiltReport> {
  const today = local_day(now);
  const tasks = yield* kept_in_steps(readings.tasks, ({ data }) => !TASK_CLOSED.has(status_of(data)));
  const overdue_tasks = yield* kept_in_steps(tasks, ({ data }) => {
    const due = day_of_field(field(data, 'due_date'));
    return due !== null && due < today;
  });

  const deals = yield* kept_in_steps(
    readings.pipeline,
    ({ data }) => !PIPELINE_CLOSED.has(status_of(data)) && !PIPELINE_CLOSED.has(status_of(data, 'stage')),
  );
  let pipeline_value = 0n;
  yield* each_in_steps(deals, ({ data }) => {
    pipeline_value += money_cents(first_present(data, ['value', 'amount']));
  });

  const quotes = yield* kept_in_steps(readings.quotes, (quote) => created_in_window(quote, now));
  let accepted = 0;
  let declined = 0;
  let quote_value = 0n;
  yield* each_in_steps(quotes, ({ data }) => {
    if (QUOTE_ACCEPTED.has(status_of(data))) accepted += 1;
    if (QUOTE_DECLINED.has(status_of(data))) declined += 1;
    quote_value += value_cents(data);
  });
  const decided = accepted + declined;

  const recent = yield* kept_in_steps(readings.recentInvoices, (invoice) => created_in_window(invoice, now));
  let recent_value = 0n;
  yield* each_in_steps(recent, ({ data }) => {
    if (!INVOICE_EXCLUDED.has(status_of(data))) recent_value += value_cents(data);
  });

  const open = yield* kept_in_steps(readings.openInvoices, ({ data }) => !INVOICE_NOT_OPEN.has(status_of(data)));
  const aging = yield* aging_rows_steps(
    open.map(({ record, data }) => ({ id: record.id, data })),
    now,
  );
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
  yield* each_in_steps(open, ({ data }) => {
    const balance = balance_cents(data);
    const due = day_of_field(field(data, 'due_date'));
    if (balance > 0n && due !== null && due >= today && due <= today + 7) {
      due_soon += balance;
      due_soon_count += 1;
    }
  });

  let expenses = 0n;
  let expense_count = 0;
  yield* each_in_steps(readings.expenses, ({ record, data }) => {
    const dated = day_of_field(field(data, 'date'));
    const ms = dated === null ? moment_ms(record.created_at) : day_midnight(dated).getTime();
    if (!in_trailing_30_days(ms, now)) return;
    expenses += money_cents(field(data, 'amount'));
    expense_count += 1;
  });

  // Open invoices are never void or cancelled: each one's customer is among the totals.
  const still_owed = new Map<string, bigint>();
  yield* each_in_steps(open, ({ data }) => {
    const name = customer_name(data);
    still_owed.set(name, (still_owed.get(name) ?? 0n) + balance_cents(data));
  });
  const top = [...readings.invoiceTotals.customers]
    .sort(([a_name, a], [b_name, b]) =>
      a.value === b.value ? collator.compare(a_name, b_name) : a.value > b.value ? -1 : 1,
    )
    .slice(0, TOP_CUSTOMERS)
    .map(([customer, entry]) => ({
      customer,
      invoiceCount: entry.count,
      invoiceValue: cents_number(entry.value),
      outstanding: cents_number(still_owed.get(customer) ?? 0n),
    }));

  const work = readings.work;
  const model: ReportModel = {
    contacts: readings.contacts,
    openTasks: counted(tasks),
    overdueTasks: counted(overdue_tasks),
    activeDeals: deals.length,
    activePipelineValue: cents_number(pipeline_value),
    quotesCreated30d: quotes.length,
    decidedQuotes30d: decided,
    acceptedQuotes30d: accepted,
    quoteWinRate30d: decided === 0 ? null : Math.round((accepted / decided) * 100),
    quoteValue30d: cents_number(quote_value),
    invoicesCreated30d: recent.length,
    invoiceValue30d: cents_number(recent_value),
    lifetimeInvoiceValue: cents_number(readings.invoiceTotals.lifetime),
    paidAmount: cents_number(readings.invoiceTotals.paid),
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
      completedWorkOrders: work.completed,
      completedWithoutInvoice: work.withoutInvoice,
      partsCost: cents_number(work.partsCost),
      billableParts: cents_number(work.billable),
      partsGrossMargin: cents_number(work.billable - work.partsCost),
    },
  };
  return { model, aging };
}
