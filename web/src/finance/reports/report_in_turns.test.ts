// The report worked out a slice at a time is the report worked out at once, for a business
// without records, one of a record per module and one of many records alike (ties in values,
// balances and due dates, more than one slice of each module).
import { describe, expect, it } from 'vitest';
import type { ModuleRecord, RecordData } from '../../data/types';
import { ITEMS_PER_STEP, finish_in_turns } from '../../data/work_in_turns';
import { in_time_zone, local } from '../../test/time_zone';
import { readings_of_records, report_of_readings, report_steps, type ReportRecords } from './report_model';

in_time_zone();

const NOW = () => local(2026, 3, 31, 10, 0);
const MANY = 2 * ITEMS_PER_STEP + 3;
let next_id = 0;

function record(module_id: string, data: RecordData, created_at = '2026-03-20T12:00:00.000Z'): ModuleRecord {
  next_id += 1;
  return {
    id: `rec_${module_id}_${next_id}`,
    workspace_id: 'ws',
    module_id,
    data_json: JSON.stringify(data),
    created_at,
    updated_at: created_at,
  };
}

const alike = (count: number, module_id: string, data: RecordData) =>
  Array.from({ length: count }, () => record(module_id, data));

function business(count: number): ReportRecords {
  return {
    contacts: alike(count, 'contacts', { name: 'Ada' }),
    tasks: alike(count, 'tasks', { status: 'To Do', due_date: '2026-03-01' }),
    pipeline: alike(count, 'pipeline', { stage: 'Proposal', value: '75' }),
    quotes: [
      ...alike(count, 'quotes', { status: 'Accepted', total: '20' }),
      ...alike(count, 'quotes', { status: 'Declined', total: '20' }),
    ],
    invoices: [
      ...alike(count, 'invoices', { status: 'Sent', customer: 'Bea', total: '100', due_date: '2026-01-15' }),
      ...alike(count, 'invoices', { status: 'Sent', customer: 'Cal', total: '100', due_date: '2026-04-03' }),
      ...alike(count, 'invoices', { status: 'Paid', customer: 'Bea', total: '100', paid: '100' }),
    ],
    expenses: alike(count, 'expenses', { date: '2026-03-15', amount: '12.50' }),
    'work-orders': alike(count, 'work-orders', { status: 'Completed', parts_cost: '5', parts_price: '9' }),
  };
}

const BUSINESSES: [string, ReportRecords][] = [
  ['without records', {}],
  ['with one record per module', business(1)],
  ['of many records alike', business(MANY)],
];

describe('the report worked out in turns', () => {
  it.each(BUSINESSES)('of a business %s is the report worked out at once', async (_name, records) => {
    const readings = readings_of_records(records);
    const at_once = report_of_readings(readings, NOW());
    expect(await finish_in_turns(report_steps(readings, NOW()), 0)).toEqual(at_once);
  });

  it('compares figures the fixture reaches', () => {
    const records = business(MANY);
    const { model, aging } = report_of_readings(readings_of_records(records), NOW());
    expect(model).toMatchObject({
      openTasks: MANY,
      overdueTasks: MANY,
      overdueInvoiceCount: MANY,
      dueNext7dCount: MANY,
    });
    expect(model.quoteWinRate30d).toBe(50);
    expect(model.topCustomers.map((customer) => customer.customer)).toEqual(['Bea', 'Cal']);
    // Tied rows keep their stored order.
    const first_overdue = (records.invoices ?? []).slice(0, 3).map((invoice) => invoice.id);
    expect(aging.slice(0, 3).map((row) => row.recordId)).toEqual(first_overdue);
  });
});
