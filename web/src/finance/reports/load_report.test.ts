// The reports' read gives the figures of whole modules: on both back ends, a business whose
// modules hold odd records (amounts with currency signs, commas, three decimals and signs,
// numbers where texts belong, statuses in other cases and with white space, customers written
// with spaces or not at all, dates of other forms, creation times of another form, data that is
// not JSON) shows the same report and aging detail from its read as from its modules read whole.
import { describe, expect, it } from 'vitest';
import { BACK_ENDS, each_test_on, store_records } from '../../test/both_back_ends';
import { create_workspace, list_module_records } from '../../data/store';
import type { ModuleRecord } from '../../data/types';
import { read_report_readings } from './load_report';
import { REPORT_MODULES, build_report, report_of_readings } from './report_model';

const NOW = () => new Date(Date.UTC(2026, 0, 10, 15));
const days_ago = (days: number) => new Date(NOW().getTime() - days * 86_400_000).toISOString();

type Data = Record<string, unknown> | string;

const customers = ['Ann', ' Ann ', 'Bob', '', 'Cy', 'Di', 'Ed', 'Flo', 'Gus', 'Hal', 'Ivy'];

// Module, data (a text is stored as it is), days since creation.
const RECORDS: [string, Data, number][] = [
  ['contacts', { name: 'Ann' }, 100],
  ['contacts', '{broken', 100],
  ['tasks', { status: 'To Do', due_date: '2026-01-05' }, 10],
  ['tasks', { status: ' Done', due_date: '2026-01-05' }, 10],
  ['tasks', { status: 'Cancelled', due_date: '2026-01-05' }, 10],
  ['tasks', { status: 'To Do', due_date: '2026-01-05' }, 10],
  ['tasks', { status: 'To Do', due_date: '2026-02-30' }, 10],
  ['tasks', { status: 3, due_date: '2026-01-01' }, 10],
  ['tasks', '[]', 10],
  ['pipeline', { stage: 'Proposal', value: '12,000.50' }, 10],
  ['pipeline', { stage: 'Won', status: 'Open', value: '5' }, 10],
  ['pipeline', { status: 'LOST', amount: '7' }, 10],
  ['pipeline', { status: 'Open', amount: 99.5 }, 10],
  ['quotes', { status: 'Accepted', total: '1000' }, 3],
  ['quotes', { status: 'declined ', amount: '$250.75' }, 12],
  ['quotes', { status: 'Sent', subtotal: '40' }, 29],
  ['quotes', { status: 'Accepted', total: '1' }, 31],
  ['expenses', { amount: '12.40', date: '2026-01-09' }, 100],
  ['expenses', { amount: '$1,000', date: '2025-11-01' }, 2],
  ['expenses', { amount: '30', date: 'last week' }, 5],
  ['expenses', { amount: '-4', date: '2026-01-02' }, 50],
  ['expenses', { amount: 8 }, 40],
  ['work-orders', { status: 'Completed', invoice_id: 'rec_i1', parts_cost: '12.00', parts_price: '20.00' }, 20],
  ['work-orders', { status: ' closed', invoice_id: ' ', parts_cost: '5', parts_price: '9.5' }, 20],
  [
    'work-orders',
    { status: 'Open', inventory_consumed_at: '2026-01-02T00:00:00Z', parts_cost: '$3', parts_price: '4' },
    20,
  ],
  ['work-orders', { status: 'Open', parts_cost: '100', parts_price: '200' }, 20],
  ['work-orders', { status: 'Completed', parts_cost: 7, parts_price: '1.005' }, 20],
];

// Invoices over many customers: every status and amount form, due on many days.
function invoices(count = 44): [string, Data, number][] {
  const statuses = ['Sent', 'Paid', 'VOID ', 'draft', 'Partial', 'Overdue', '', 'Cancelled', 'Open'];
  const amounts: Record<string, unknown>[] = [
    { total: '120.00', paid: '20.00' },
    { total: '80', balance: '80' },
    { amount: '$1,200.50', paid: '200' },
    { total: ' ', amount: '45.5', balance: '' },
    { subtotal: '19.99', paid: '19.99' },
    { total: 'EUR 1.234,5', balance: '1.005' },
    { total: 300, paid: '50' },
    { total: '60', paid: 'none', balance: '-3' },
    { total: '0012.50', paid: '[1]' },
    { amount: '1,5', balance: 'abc' },
    { total: '70', paid: '70' },
  ];
  const out: [string, Data, number][] = [];
  for (let i = 0; i < count; i += 1) {
    const due = ['2026-01-12', '2026-01-09', '2025-12-20', '2025-11-01', '2025-09-01', '2026-01-17', 'soon', ''][i % 8];
    out.push([
      'invoices',
      {
        number: i % 10 === 0 ? '' : `INV-${i}`,
        customer: customers[i % customers.length],
        status: statuses[i % statuses.length],
        due_date: due,
        ...amounts[i % amounts.length],
      },
      [2, 20, 45, 400][i % 4],
    ]);
  }
  out.push(['invoices', '{"number":"INV-x","total":"5"', 3]);
  out.push(['invoices', { customer: 'Zed', status: 'Sent', total: '70', due_date: '2025-12-01' }, 3]);
  return out;
}

async function seed(invoice_count?: number, more: [string, Data, number][] = []): Promise<string> {
  const ws = (await create_workspace('Bright Pipes', 'Plumber')).id;
  const rows: ModuleRecord[] = [...RECORDS, ...invoices(invoice_count), ...more].map(
    ([module_id, data, created_days], index) => ({
      id: `rec_${String(index).padStart(4, '0')}`,
      workspace_id: ws,
      module_id,
      data_json: typeof data === 'string' ? data : JSON.stringify(data),
      created_at: index % 7 === 3 ? days_ago(created_days).replace('T', ' ').slice(0, 19) : days_ago(created_days),
      updated_at: new Date(NOW().getTime() - index * 60_000).toISOString(),
    }),
  );
  await store_records(rows);
  return ws;
}

// The report of the business's read, and the report of its modules read whole.
async function read_and_whole(ws: string) {
  const whole = Object.fromEntries(
    await Promise.all(REPORT_MODULES.map(async (module) => [module, await list_module_records(ws, module)] as const)),
  );
  return {
    read: report_of_readings(await read_report_readings(ws, NOW()), NOW()),
    expected: build_report(whole, NOW()),
  };
}

describe.each(BACK_ENDS)('%s back end', (backend) => {
  each_test_on(backend);

  it('gives the report of the whole modules', async () => {
    const ws = await seed();
    const { read, expected } = await read_and_whole(ws);
    expect(read.model).toEqual(expected.model);
    expect(read.aging).toEqual(expected.aging);

    // The fixture reaches what it is meant to test.
    expect(expected.model.topCustomers).toHaveLength(8);
    expect(expected.model.topCustomers.map((entry) => entry.customer)).toContain('Unlinked customer');
    expect(expected.model.homeServices.completedWorkOrders).toBe(4);
    expect(expected.model.expenseCount30d).toBeGreaterThan(1);
    expect(expected.aging.length).toBeGreaterThan(10);
  });

  // Long lists of open invoices, invoices of the month, deals and expenses, odd ones all along.
  it('gives the report of the whole modules when its lists are long', async () => {
    const deals: [string, Data, number][] = Array.from({ length: 600 }, (_, i) => [
      'pipeline',
      i % 50 === 7 ? '{"stage":' : { stage: ['Proposal', 'Won', ' lost', 'New'][i % 4], value: `${i}.5`, amount: i },
      10,
    ]);
    const expenses: [string, Data, number][] = Array.from({ length: 700 }, (_, i) => [
      'expenses',
      i % 60 === 11 ? '[]' : { amount: i % 9 === 0 ? `$${i}` : `${i}.${i % 100}`, date: `2026-01-0${1 + (i % 9)}` },
      [2, 45][i % 2],
    ]);
    const ws = await seed(2000, [...deals, ...expenses]);
    const { read, expected } = await read_and_whole(ws);
    expect(read.model).toEqual(expected.model);
    expect(read.aging).toEqual(expected.aging);
    // The fixture reaches what it is meant to test.
    expect(expected.aging.length).toBeGreaterThan(600);
    expect(expected.model.expenseCount30d).toBeGreaterThan(300);
  });

  // Every amount plain, so that the store ranks the customers itself: two spellings of one
  // customer under the cut apart and above it together, invoices without a customer and the one
  // named "Unlinked customer" each above the cut and one customer together (which brings the
  // ninth in), and a tie at the eighth place broken by name.
  it('gives the same top customers when the store ranks them', async () => {
    const ws = (await create_workspace('Bright Pipes', 'Plumber')).id;
    const values: [string | undefined, string][] = [
      ['Ann', '30'],
      [' Ann', '30'],
      [undefined, '45'],
      ['Unlinked customer', '44'],
      ['Bob', '50'],
      ['Cy', '49'],
      ['Di', '48'],
      ['Ed', '47'],
      ['Flo', '46'],
      ['Hal', '41'],
      ['Gus', '41'],
      ['Ivy', '41'],
      ['Jo', '40'],
      ['Kit', '10'],
    ];
    await store_records(
      values.map(([customer, total], index) => ({
        id: `rec_${String(index).padStart(3, '0')}`,
        workspace_id: ws,
        module_id: 'invoices',
        data_json: JSON.stringify({ customer, status: 'Sent', total, due_date: '2026-01-20' }),
        created_at: days_ago(2),
        updated_at: new Date(NOW().getTime() - index * 60_000).toISOString(),
      })),
    );
    const { read, expected } = await read_and_whole(ws);
    expect(read.model).toEqual(expected.model);
    expect(expected.model.topCustomers.map((entry) => entry.customer)).toEqual([
      'Unlinked customer',
      'Ann',
      'Bob',
      'Cy',
      'Di',
      'Ed',
      'Flo',
      'Gus',
    ]);
  });
});
