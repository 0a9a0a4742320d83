// The dashboard's read gives the figures of whole modules: on both back ends, a business whose
// nine modules hold every kind of odd record (statuses in other cases and with white space,
// amounts with currency signs, commas and signs, dates of other forms and none, numbers where
// texts belong, data that is not JSON or not an object, creation times of another form) shows
// the same pulse, week and corrective actions from its narrowed read as from its modules read
// whole, in another currency too.
import { describe, expect, it } from 'vitest';
import { BACK_ENDS, each_test_on, store_records } from '../../test/both_back_ends';
import { in_time_zone, local } from '../../test/time_zone';
import { create_workspace, list_module_records } from '../../data/store';
import type { ModuleRecord } from '../../data/types';
import { PULSE_MODULES, business_pulse_model, pulse_of_input } from './business_pulse';
import { corrective_actions_model, corrective_of_input } from './corrective_actions';
import { read_dashboard_input } from './dashboard_loads';
import { lines } from './test_support/fixtures';
import { activity_of_input, weekly_activity } from './weekly_activity';

in_time_zone();

// Thursday 6 March 2025, 10:00 in New York.
const now = () => local(2025, 3, 6, 10);
const days_ago = (days: number) => new Date(now().getTime() - days * 86_400_000).toISOString();

type Data = Record<string, unknown> | string;

// Each module's records: the data (a text is stored as it is) and how many days ago it was created.
const RECORDS: Record<string, [Data, number][]> = {
  tasks: [
    [{ task: 'a', status: 'To Do', due_date: '2025-03-03' }, 40],
    [{ task: 'b', status: ' DONE ', due_date: '2025-03-01' }, 40],
    [{ task: 'c', status: 'Complete', due_date: '2025-03-02' }, 40],
    [{ task: 'd', status: 'Cancelled', due_date: '2025-03-02' }, 40],
    [{ task: 'e', status: 'To Do', stage: 'closed', due_date: '2025-03-04' }, 40],
    [{ task: 'f', status: 'To Do', due_date: '2025-03-06' }, 40],
    [{ task: 'g', status: 'To Do', due_date: '2025-03-05T23:30:00Z' }, 40],
    [{ task: 'h', status: 'To Do', due_date: '2025-02-30' }, 40],
    [{ task: 'i', status: 7, due_date: '2025-03-01' }, 40],
    [{ task: 'j', due_date: 'yesterday' }, 40],
    [{ task: 'k', status: 'In progress', due_date: '2025-03-03' }, 40],
    [{ task: 'l', status: 'In progress', due_date: '2025-03-03' }, 40],
    ['{not json', 40],
    ['["a list"]', 40],
  ],
  invoices: [
    [{ number: 'INV-1', customer: 'Ann', status: 'Sent', balance: '1,200.50', due_date: '2025-01-20' }, 60],
    [{ number: 'INV-2', customer: 'Bob', status: 'paid ', balance: '500', due_date: '2025-01-20' }, 3],
    [{ number: '', customer: 'Cy', status: 'Draft', amount: '$300', due_date: '2025-02-01' }, 2],
    [{ number: 'INV-4', status: 'VOID', total: '90', due_date: '2025-01-01' }, 50],
    [{ number: 'INV-5', status: 'Overdue', balance: '-5', total: '70', due_date: '2025-02-15' }, 50],
    [{ number: 'INV-6', status: 'Partial', balance: 'abc', amount: '40', due_date: '2025-03-10' }, 8],
    [{ number: 'INV-7', status: 'Sent', balance: 250, due_date: '2025-02-02' }, 50],
    [{ number: 'INV-8', status: 'Sent', stage: 'paid', balance: '75.25', due_date: '2025-02-03' }, 6],
    [{ number: 'INV-9', status: 'Sent', total: 'EUR 1.234,5', due_date: 'soon' }, 5],
    [{ customer: 'Di', status: '', balance: '19.99', due_date: '2025-03-05' }, 1],
    ['{"number":"INV-11","status":"Sent","balance":"12","due_date":"2025-02-28"', 2],
  ],
  leads: [
    [{ name: 'Lead A', stage: 'New', next_follow_up: '2025-03-01', value: '$5,000' }, 2],
    [{ lead: 'Lead B', stage: 'Won', value: '800' }, 40],
    [{ record: 'Lead C', status: 'Contacted', amount: '300' }, 30],
    [{ name: 'Lead D', stage: 'converted', follow_up_date: '2025-02-01' }, 9],
    [{ name: 'Lead E', stage: 'New', follow_up: '2025-03-20', value: 1200 }, 6],
  ],
  quotes: [
    [{ status: 'Accepted' }, 3],
    [{ status: 'declined' }, 12],
    [{ stage: 'Signed' }, 20],
    [{ status: 'Sent' }, 29],
    [{ status: 'Accepted' }, 31],
    [{ status: 'Expired' }, 45],
  ],
  pipeline: [
    [{ record: 'Deal 1', stage: 'Proposal', value: '12,000', next_follow_up: '2025-03-01' }, 30],
    [{ record: 'Deal 2', stage: 'Won', value: '5000' }, 30],
    [{ name: 'Deal 3', status: 'Open', amount: '$2,500.75' }, 20],
    [{ name: 'Deal 4', stage: 'Lost', status: 'Open', value: '1' }, 10],
  ],
  calendar: [
    [{ event: 'a', date: '2025-03-06' }, 5],
    [{ event: 'b', date: '2025-03-06' }, 5],
    [{ event: 'c', date: '2025-03-12' }, 5],
    [{ event: 'd', date: '2025-03-13' }, 5],
    [{ event: 'e', date: '2025-03-05' }, 5],
    [{ event: 'f', date: '2025-03-08T02:00:00Z' }, 5],
    [{ event: 'g', date: 20250307 }, 5],
    [{ event: 'h', date: 'March 9, 2025' }, 5],
    [{ event: 'i' }, 5],
  ],
  inventory: [
    [{ item: 'Valve', on_hand: '6', reserved: '1', reorder_point: '5' }, 90],
    [{ name: 'Pipe', on_hand: '2', reserved: '2', reorder_point: '' }, 90],
    [{ sku: 'HTR-1', on_hand: 10, reserved: '0', reorder_point: '4' }, 90],
    [{ item: 'Seal', on_hand: '1.5', reserved: '0.25', reorder_point: '2' }, 90],
  ],
  'work-orders': [],
  'purchase-orders': [],
};

// Work orders and purchase orders name the items by id, so they are built once the ids are known.
function orders(items: string[]): Record<string, [Data, number][]> {
  const [valve, pipe, heater, seal] = items;
  return {
    'work-orders': [
      [
        {
          number: 'WO-1',
          status: 'Scheduled',
          technician: 'Sam',
          scheduled: '2025-03-06T15:00:00.000Z',
          inventory_lines_json: lines([valve, 5], [pipe, 1]),
        },
        5,
      ],
      [
        {
          job: 'Boiler',
          status: 'Waiting on parts',
          technician: '',
          scheduled: '2025-03-07T14:00:00.000Z',
          inventory_lines_json: lines([valve, 3], [heater, 2]),
        },
        5,
      ],
      [{ number: 'WO-3', status: 'Completed', scheduled: '2025-03-01T14:00:00.000Z' }, 5],
      [{ number: 'WO-4', status: 'closed', inventory_lines_json: lines([seal, 1]) }, 5],
      [
        {
          number: 'WO-5',
          status: 'Scheduled',
          technician: 'Jo',
          scheduled: '2025-03-05T14:00:00.000Z',
          inventory_lines_json: lines([seal, 4]),
          inventory_reserved_at: '2025-03-01T00:00:00.000Z',
        },
        5,
      ],
      [
        {
          number: 'WO-6',
          status: 'Scheduled',
          technician: 'Jo',
          scheduled: 'next week',
          inventory_lines_json: '[oops',
        },
        5,
      ],
      [
        {
          number: 'WO-7',
          status: 'Scheduled',
          scheduled: '2025-03-08',
          inventory_consumed_at: '2025-03-02T00:00:00.000Z',
          inventory_lines_json: lines([pipe, 2]),
        },
        5,
      ],
    ],
    'purchase-orders': [
      [{ status: 'Ordered', expected_date: '2025-03-06', line_items_json: lines([valve, 2], [heater, 1]) }, 5],
      [{ status: 'Ordered', expected_date: '2025-03-20', lines_json: lines([pipe, 4]) }, 5],
      [{ status: 'Received', line_items_json: lines([seal, 9]) }, 5],
      [{ status: 'Ordered', received_at: '2025-03-02T00:00:00.000Z', items_json: lines([seal, 9]) }, 5],
      [{ status: 'cancelled ', line_items_json: lines([heater, 3]) }, 5],
      [{ status: 'Ordered', items_json: lines([seal, 1]) }, 5],
    ],
  };
}

// Writes the records straight into the back end, most recently changed first; each record of a
// module changed a minute before the one above it.
async function seed(more: Record<string, [Data, number][]> = {}): Promise<string> {
  const ws = (await create_workspace('Northside Plumbing', 'Plumber')).id;
  const rows: ModuleRecord[] = [];
  const add = (module_id: string, records: [Data, number][], ids?: string[]) => {
    records.forEach(([data, created_days], index) => {
      const id = ids?.[index] ?? `rec_${module_id}_${index}`;
      const updated = new Date(now().getTime() - (index + 1) * 60_000).toISOString();
      rows.push({
        id,
        workspace_id: ws,
        module_id,
        data_json: typeof data === 'string' ? data : JSON.stringify(data),
        created_at: created_days === 2 && module_id === 'invoices' ? '2025-03-04 10:00:00' : days_ago(created_days),
        // A lead not changed for more than a week is stale.
        updated_at: module_id === 'leads' && index === 2 ? days_ago(8) : updated,
      });
    });
  };
  const item_ids = RECORDS.inventory.map((_, index) => `rec_item_${index}`);
  for (const [module_id, records] of Object.entries({ ...RECORDS, ...orders(item_ids) })) {
    add(module_id, [...records, ...(more[module_id] ?? [])], module_id === 'inventory' ? item_ids : undefined);
  }
  await store_records(rows);
  return ws;
}

describe.each(BACK_ENDS)('%s back end', (backend) => {
  each_test_on(backend);

  it.each(['USD', 'EUR', 'JPY'])('gives the figures of the whole modules in %s', async (currency) => {
    const ws = await seed();
    const whole = Object.fromEntries(
      await Promise.all(PULSE_MODULES.map(async (module) => [module, await list_module_records(ws, module)] as const)),
    );
    const input = await read_dashboard_input(ws, now());

    const pulse = pulse_of_input(input, currency, now());
    expect(pulse).toEqual(business_pulse_model(whole, currency, now()));
    expect(activity_of_input(input, now())).toEqual(weekly_activity(whole.leads, whole.quotes, whole.invoices, now()));
    expect(corrective_of_input(input, currency, now())).toEqual(corrective_actions_model(whole, currency, now()));

    // The fixture reaches the figures it is meant to test.
    expect(pulse).toMatchObject({ openTasks: 12, overdueTasks: 7, dueToday: 1, upcomingEvents: 5 });
    expect(pulse.overdueInvoices).toBeGreaterThan(3);
    expect(pulse.workOrdersWithShortages + pulse.upcomingUnreadyWork).toBeGreaterThan(0);
    // Tasks come counted by group, not one by one: the two alike in progress are one group.
    expect(input.tasks.some((task) => task.count === 2)).toBe(true);
  });

  // Long lists of open invoices, leads and deals, odd ones all along.
  it('gives the figures of the whole modules when their lists are long', async () => {
    const statuses = ['Sent', 'Overdue', ' partial', 'Draft', 'paid', 7];
    const ws = await seed({
      invoices: Array.from({ length: 1300 }, (_, i): [Data, number] => [
        i % 97 === 5
          ? '{"status":"Sent"'
          : {
              number: `INV-${1000 + i}`,
              customer: i % 11 === 0 ? '' : `Customer ${i % 40}`,
              status: statuses[i % statuses.length],
              balance: i % 13 === 0 ? `$${i}` : `${i}.${i % 100}`,
              due_date: `2025-0${1 + (i % 4)}-${String(1 + (i % 28)).padStart(2, '0')}`,
            },
        i % 3 === 0 ? 3 : 40,
      ]),
      leads: Array.from({ length: 600 }, (_, i): [Data, number] => [
        {
          name: `Lead ${i}`,
          stage: ['New', 'Won', 'Contacted'][i % 3],
          value: `${i * 10}`,
          next_follow_up: '2025-03-01',
        },
        i % 10,
      ]),
      pipeline: Array.from({ length: 600 }, (_, i): [Data, number] => [
        i % 70 === 3 ? '[]' : { record: `Deal ${i}`, stage: ['Proposal', 'Lost', 'Won'][i % 3], amount: `${i}` },
        20,
      ]),
    });
    const whole = Object.fromEntries(
      await Promise.all(PULSE_MODULES.map(async (module) => [module, await list_module_records(ws, module)] as const)),
    );
    const input = await read_dashboard_input(ws, now());

    expect(pulse_of_input(input, 'USD', now())).toEqual(business_pulse_model(whole, 'USD', now()));
    expect(activity_of_input(input, now())).toEqual(weekly_activity(whole.leads, whole.quotes, whole.invoices, now()));
    expect(corrective_of_input(input, 'USD', now())).toEqual(corrective_actions_model(whole, 'USD', now()));
    // The fixture reaches what it is meant to test.
    expect(input.invoices.length).toBeGreaterThan(1000);
    expect(input.leads.length).toBeGreaterThan(600);
  });
});
