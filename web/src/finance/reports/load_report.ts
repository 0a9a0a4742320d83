// Reading what the reports page needs, without reading any module whole: the records the
// figures can count (open tasks, active deals, quotes and invoices of the trailing month, open
// invoices, expenses), the invoices' totals by customer and the completed work orders' parts
// added up by the store, and every record the store could not add up read here by the report's
// own rules.
import {
  count_module_records,
  read_record_fields,
  summarize_records,
  type RecordFields,
  type RecordSummary,
} from '../../data/store';
import type { RecordData } from '../../data/types';
import { mapped_in_steps } from '../../data/list_steps';
import { finish_in_turns, type Steps } from '../../data/work_in_turns';
import { DAY_MS, INVOICE_EXCLUDED, INVOICE_NOT_OPEN, PIPELINE_CLOSED, TASK_CLOSED } from './report_values';
import {
  add_completed_work,
  add_customer_invoices,
  add_invoice_value,
  add_work_order,
  completed_work,
  invoice_paid_cents,
  no_invoice_totals,
  no_work_totals,
  TOP_CUSTOMERS,
  UNLINKED_CUSTOMER,
  type ReportReadings,
  type ReportRecord,
} from './report_model';

export const REPORT_LOAD_FAILED = 'Could not build reports from local data.';

const VALUE_FIELDS = ['total', 'amount', 'subtotal'];
const OPEN_INVOICE_FIELDS = ['status', 'number', 'customer', 'due_date', 'balance', 'paid', ...VALUE_FIELDS];

function as_records(rows: readonly RecordFields[]): Steps<ReportRecord[]> {
  return mapped_in_steps(rows, (row) => ({ record: row, data: row.data ?? {}, count: 1 }));
}

function* grouped(summary: RecordSummary, fields: readonly string[]): Steps<ReportRecord[]> {
  const groups = yield* mapped_in_steps(summary.groups, (group): ReportRecord => {
    const data: RecordData = {};
    fields.forEach((field, index) => {
      const value = group.values[index];
      if (value !== null) data[field] = value;
    });
    return { record: { id: '', created_at: '', updated_at: '' }, data, count: group.count };
  });
  return [...groups, ...(yield* as_records(summary.others))];
}

/** What the report is computed from at `now`; fails as a whole when any read fails. */
export async function read_report_readings(workspace_id: string, now: Date): Promise<ReportReadings> {
  const month_ago = new Date(now.getTime() - 30 * DAY_MS).toISOString();
  const [counts, tasks, pipeline, quotes, recent, open, by_customer, paid, expenses, work] = await Promise.all([
    count_module_records(workspace_id, ['contacts']),
    summarize_records(workspace_id, 'tasks', { group_by: ['status', 'due_date'] }, { status_not_in: [...TASK_CLOSED] }),
    read_record_fields(workspace_id, 'pipeline', ['status', 'stage', 'value', 'amount'], {
      status_not_in: [...PIPELINE_CLOSED],
    }),
    read_record_fields(workspace_id, 'quotes', ['status', ...VALUE_FIELDS], { created_since: month_ago }),
    read_record_fields(workspace_id, 'invoices', ['status', ...VALUE_FIELDS], { created_since: month_ago }),
    read_record_fields(workspace_id, 'invoices', OPEN_INVOICE_FIELDS, { status_not_in: [...INVOICE_NOT_OPEN] }),
    summarize_records(
      workspace_id,
      'invoices',
      // The customers named alike are one: "Unlinked customer" is also every invoice without a
      // customer, so one more group than shown may merge away.
      {
        group_by: ['customer'],
        sums: [VALUE_FIELDS],
        trimmed: true,
        top: { count: TOP_CUSTOMERS + 1, keep: [UNLINKED_CUSTOMER] },
      },
      { status_not_in: [...INVOICE_EXCLUDED] },
    ),
    summarize_records(workspace_id, 'invoices', { sums: [['paid']] }),
    read_record_fields(workspace_id, 'expenses', ['date', 'amount']),
    summarize_records(workspace_id, 'work-orders', {
      group_by: ['status'],
      filled: ['inventory_consumed_at', 'invoice_id'],
      sums: [['parts_cost'], ['parts_price']],
    }),
  ]);

  // The report adds up in BigInts: the few groups it reads here are taken as such.
  const invoiceTotals = no_invoice_totals();
  for (const group of by_customer.groups) {
    add_customer_invoices(
      invoiceTotals,
      (group.values[0] ?? '').trim() || UNLINKED_CUSTOMER,
      group.count,
      BigInt(group.sums[0]),
    );
  }
  // The customers left out still count in the lifetime value.
  if (by_customer.totals) invoiceTotals.lifetime = BigInt(by_customer.totals.sums[0]);
  for (const other of by_customer.others) add_invoice_value(invoiceTotals, other.data ?? {});
  for (const group of paid.groups) invoiceTotals.paid += BigInt(group.sums[0]);
  for (const other of paid.others) invoiceTotals.paid += invoice_paid_cents(other.data ?? {});

  const totals = no_work_totals();
  for (const group of work.groups) {
    const status = (group.values[0] ?? '').trim().toLowerCase();
    if (!completed_work(status, group.filled[0])) continue;
    add_completed_work(totals, group.count, group.filled[1], BigInt(group.sums[0]), BigInt(group.sums[1]));
  }
  for (const other of work.others) add_work_order(totals, other.data ?? {});

  // The rows are made report records a slice at a time: together they are thousands.
  return finish_in_turns(
    (function* (): Steps<ReportReadings> {
      return {
        contacts: counts.contacts ?? 0,
        tasks: yield* grouped(tasks, ['status', 'due_date']),
        pipeline: yield* as_records(pipeline),
        quotes: yield* as_records(quotes),
        recentInvoices: yield* as_records(recent),
        openInvoices: yield* as_records(open),
        invoiceTotals,
        expenses: yield* as_records(expenses),
        work: totals,
      };
    })(),
  );
}
