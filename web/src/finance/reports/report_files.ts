// The report's downloads: the report CSV, the plain-text owner summary and their file names.
import { cents_number, fixed_money_text } from '../../money/cents';
import { csv_cell } from '../csv';
import { AGING_BUCKETS, aging_csv_label, type AgingRow } from './receivables_aging';
import type { ReportModel } from './report_model';

export interface ReportInput {
  businessName: string;
  currency: string;
  generated: Date;
  model: ReportModel;
  aging: readonly AgingRow[];
}

export const REPORT_CSV_TYPE = 'text/csv;charset=utf-8';
export const SUMMARY_TYPE = 'text/plain;charset=utf-8';

type Cell = string | number | null;

function csv_line(cells: readonly Cell[]): string {
  // Numbers in their shortest form: 1234.5, not 1234.50.
  return cells.map((cell) => csv_cell(cell === null ? '' : typeof cell === 'number' ? String(cell) : cell)).join(',');
}

/** The report as CSV text: summary, aging, aging detail, top customers, work-order economics. */
export function business_report_csv_rows({ businessName, currency, generated, model, aging }: ReportInput): string {
  const count = (label: string, value: number): Cell[] => [label, value, 'count'];
  const money = (label: string, value: number): Cell[] => [label, value, currency];
  const rows: Cell[][] = [
    ['Ostrabel Business Report'],
    ['Business', businessName],
    ['Generated', generated.toISOString()],
    ['Currency', currency],
    [],
    ['OPERATING SUMMARY'],
    ['Metric', 'Value', 'Unit'],
    count('Contacts', model.contacts),
    count('Open tasks', model.openTasks),
    count('Overdue tasks', model.overdueTasks),
    count('Active deals', model.activeDeals),
    money('Active pipeline value', model.activePipelineValue),
    count('Quotes created - trailing 30 days', model.quotesCreated30d),
    count('Accepted quotes - trailing 30 days', model.acceptedQuotes30d),
    count('Decided quotes - trailing 30 days', model.decidedQuotes30d),
    ['Quote win rate - trailing 30 days', model.quoteWinRate30d, 'percent'],
    money('Quote value - trailing 30 days', model.quoteValue30d),
    count('Invoices created - trailing 30 days', model.invoicesCreated30d),
    money('Invoice value - trailing 30 days', model.invoiceValue30d),
    money('Invoice value - all time', model.lifetimeInvoiceValue),
    money('Recorded paid amount - all time', model.paidAmount),
    money('Outstanding receivables', model.outstandingReceivables),
    money('Overdue receivables', model.overdueReceivables),
    count('Overdue invoices', model.overdueInvoiceCount),
    money('Due in next 7 days', model.dueNext7d),
    count('Invoices due in next 7 days', model.dueNext7dCount),
    money('Expenses - trailing 30 days', model.expenses30d),
    count('Expense records - trailing 30 days', model.expenseCount30d),
    [],
    ['RECEIVABLES AGING'],
    ['Bucket', 'Amount', 'Currency'],
    ...AGING_BUCKETS.map((bucket): Cell[] => [aging_csv_label(bucket), model.receivablesAging[bucket], currency]),
    [],
    ['AGING DETAIL'],
    ['Invoice', 'Customer', 'Status', 'Due date', 'Days overdue', 'Balance', 'Currency'],
    ...aging.map((row): Cell[] => [
      row.invoiceNumber,
      row.customer,
      row.status,
      row.dueDate,
      row.daysOverdue,
      cents_number(row.balance),
      currency,
    ]),
    [],
    ['TOP BILLED CUSTOMERS'],
    ['Customer', 'Invoice count', 'Invoice value', 'Outstanding', 'Currency'],
    ...model.topCustomers.map((entry): Cell[] => [
      entry.customer,
      entry.invoiceCount,
      entry.invoiceValue,
      entry.outstanding,
      currency,
    ]),
    [],
    ['HOME SERVICES WORK-ORDER ECONOMICS'],
    count('Completed work orders', model.homeServices.completedWorkOrders),
    count('Completed without invoice', model.homeServices.completedWithoutInvoice),
    money('Consumed parts cost', model.homeServices.partsCost),
    money('Billable parts value', model.homeServices.billableParts),
    money('Parts gross margin', model.homeServices.partsGrossMargin),
    [],
    ['Notice', 'Operational report only; not tax, accounting, payroll, legal, or compliance advice.'],
  ];
  return rows.map(csv_line).join('\n');
}

function plural(count: number, one: string, many: string): string {
  return `${count} ${count === 1 ? one : many}`;
}

/** The plain-text management summary of the owner. */
export function owner_summary_text({ businessName, currency, generated, model }: ReportInput): string {
  const money = (amount: number) => `${currency} ${fixed_money_text(amount, currency === 'JPY' ? 0 : 2)}`;
  const priorities: string[] = [];
  if (model.overdueInvoiceCount > 0) {
    priorities.push(
      `Collect ${money(model.overdueReceivables)} across ${plural(model.overdueInvoiceCount, 'overdue invoice', 'overdue invoices')}.`,
    );
  }
  if (model.overdueTasks > 0)
    priorities.push(`Resolve ${plural(model.overdueTasks, 'overdue task', 'overdue tasks')}.`);
  const gap = model.homeServices.completedWithoutInvoice;
  if (gap > 0) {
    priorities.push(`Review ${plural(gap, 'completed work order', 'completed work orders')} without an invoice link.`);
  }
  const rate = model.quoteWinRate30d === null ? 'Not enough decided quotes' : `${model.quoteWinRate30d}%`;
  const lines = [
    'OSTRABEL OWNER MANAGEMENT SUMMARY',
    businessName,
    `Generated: ${generated.toLocaleString()}`,
    `Currency: ${currency}`,
    '',
    'PRIORITIES',
    ...(priorities.length > 0
      ? priorities.map((line) => `- ${line}`)
      : ['- No urgent collection, overdue-task, or completed-work billing gap is currently recorded.']),
    '',
    'SALES',
    `- Active pipeline: ${money(model.activePipelineValue)} across ${plural(model.activeDeals, 'active deal', 'active deals')}.`,
    `- Quote win rate, trailing 30 days: ${rate}.`,
    `- Quote value created, trailing 30 days: ${money(model.quoteValue30d)}.`,
    '',
    'CASH AND RECEIVABLES',
    `- Invoice value created, trailing 30 days: ${money(model.invoiceValue30d)}.`,
    `- Recorded paid amount, all time: ${money(model.paidAmount)}.`,
    `- Outstanding receivables: ${money(model.outstandingReceivables)}.`,
    `- Due in the next 7 days: ${money(model.dueNext7d)}.`,
    `- Expenses recorded, trailing 30 days: ${money(model.expenses30d)}.`,
    '',
    'OPERATIONS',
    `- Open tasks: ${model.openTasks}; overdue: ${model.overdueTasks}.`,
    `- Contacts: ${model.contacts}.`,
    `- Completed work orders: ${model.homeServices.completedWorkOrders}.`,
    '',
    'TOP CUSTOMERS',
    ...(model.topCustomers.length > 0
      ? model.topCustomers.map(
          (entry) =>
            `- ${entry.customer}: ${money(entry.invoiceValue)} billed; ${money(entry.outstanding)} outstanding.`,
        )
      : ['- No invoice history recorded yet.']),
    '',
    'This is an operational summary generated from Ostrabel records. It is not tax, accounting, payroll, legal, or compliance advice.',
  ];
  return lines.join('\n');
}

/** "<business>-<kind>-<UTC date>.<extension>", the name reduced to a-z, 0-9 and "-". */
export function report_file_name(
  business_name: string,
  kind: 'report' | 'owner-summary',
  extension: 'csv' | 'txt',
  at: Date,
): string {
  const slug =
    business_name
      .toLowerCase()
      .replace(/[^a-z0-9]+/g, '-')
      .replace(/^-+|-+$/g, '') || 'business';
  return `${slug}-${kind}-${at.toISOString().slice(0, 10)}.${extension}`;
}
