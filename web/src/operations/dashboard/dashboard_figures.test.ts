// The dashboard's figures worked out once per read, a slice at a time: the same as the pulse,
// the week's activity and the corrective actions worked out at once, for a business without
// records, one of a record per module, and one of many records alike (ties in amounts and
// dates, more than one slice of each module).
import { describe, expect, it } from 'vitest';
import { ITEMS_PER_STEP, finish_in_turns } from '../../data/work_in_turns';
import { in_time_zone, local } from '../../test/time_zone';
import { pulse_of_input, pulse_of_tally, pulse_tally_steps, type RecordsByModule } from './business_pulse';
import { corrective_of_input, corrective_steps } from './corrective_actions';
import { corrective_figures_of, pulse_figures_of } from './dashboard_figures';
import { input_of_records } from './dashboard_input';
import type { DashboardRead } from './dashboard_loads';
import { lines, row, rows } from './test_support/fixtures';
import { activity_of_input, activity_steps } from './weekly_activity';

in_time_zone();

const now = () => local(2025, 3, 6, 10);
const MANY = 2 * ITEMS_PER_STEP + 3;

const one_each = (): RecordsByModule => ({
  tasks: [row('tasks', { task: 'Call back', status: 'To Do', due_date: '2025-03-01' })],
  invoices: [row('invoices', { number: 'INV-1', status: 'Sent', balance: '250', due_date: '2025-02-01' })],
  leads: [row('leads', { name: 'Ada', stage: 'New', next_follow_up: '2025-03-02' })],
  quotes: [row('quotes', { status: 'Accepted' }, '2025-03-01T12:00:00.000Z')],
  pipeline: [row('pipeline', { record: 'Boiler', stage: 'Proposal', value: '4000' })],
  calendar: [row('calendar', { date: '2025-03-07' })],
  inventory: [row('inventory', { item: 'Valve', on_hand: '1', reserved: '0', reorder_point: '2' }, undefined, 'i1')],
  'work-orders': [
    row('work-orders', {
      number: 'WO-1',
      status: 'Scheduled',
      scheduled: '2025-03-07T09:00',
      inventory_lines_json: lines(['i1', 3]),
    }),
  ],
  'purchase-orders': [
    row('purchase-orders', { status: 'Ordered', expected_date: '2025-03-10', line_items_json: lines(['i1', 1]) }),
  ],
});

// Records alike in every field, so amounts and dates tie, in more than one slice of each module.
const many_alike = (): RecordsByModule => ({
  tasks: rows(MANY, 'tasks', { status: 'To Do', due_date: '2025-03-05' }),
  invoices: rows(MANY, 'invoices', { status: 'Sent', balance: '100', due_date: '2025-01-05', number: 'INV' }),
  leads: rows(MANY, 'leads', { stage: 'New', next_follow_up: '2025-03-01', value: '50' }),
  quotes: [
    ...rows(MANY, 'quotes', { status: 'Declined' }).map((quote) => ({ ...quote, created_at: '2025-03-02T10:00:00Z' })),
    ...rows(MANY, 'quotes', { status: 'Won' }).map((quote) => ({ ...quote, created_at: '2025-03-02T10:00:00Z' })),
  ],
  pipeline: rows(MANY, 'pipeline', { stage: 'Proposal', value: '75', follow_up: '2025-02-01' }),
  calendar: rows(MANY, 'calendar', { date: '2025-03-08' }),
  inventory: rows(MANY, 'inventory', { on_hand: '0', reserved: '0', reorder_point: '1' }),
  'work-orders': rows(MANY, 'work-orders', {
    status: 'Scheduled',
    scheduled: '2025-03-06T08:00',
    inventory_lines_json: lines(['missing', 1]),
  }),
  'purchase-orders': rows(MANY, 'purchase-orders', { status: 'Ordered', line_items_json: lines(['missing', 1]) }),
});

const BUSINESSES: [string, () => RecordsByModule][] = [
  ['without records', () => ({})],
  ['with one record per module', one_each],
  ['of many records alike', many_alike],
];

describe.each(BUSINESSES)('the figures of a business %s', (_name, records) => {
  const read = (): DashboardRead => ({ input: input_of_records(records()), at: now() });

  it.each(['USD', 'EUR', 'JPY'])('are those worked out at once, cut at every step, in %s', async (currency) => {
    const { input, at } = read();
    const tally = await finish_in_turns(pulse_tally_steps(input, at), 0);
    expect(pulse_of_tally(tally, currency)).toEqual(pulse_of_input(input, currency, at));
    expect(await finish_in_turns(activity_steps(input, at), 0)).toEqual(activity_of_input(input, at));
    expect(await finish_in_turns(corrective_steps(input, currency, at), 0)).toEqual(
      corrective_of_input(input, currency, at),
    );
  });

  it('are worked out once per read, and again for a new read', async () => {
    const first = read();
    expect(pulse_figures_of(first)).toBe(pulse_figures_of(first));
    expect(corrective_figures_of(first, 'EUR')).toBe(corrective_figures_of(first, 'EUR'));
    expect(corrective_figures_of(first, 'USD')).not.toBe(corrective_figures_of(first, 'EUR'));
    const { tally, activity, at } = await pulse_figures_of(first);
    expect(at).toBe(first.at);
    expect(pulse_of_tally(tally, 'EUR')).toEqual(pulse_of_input(first.input, 'EUR', first.at));
    expect(activity).toEqual(activity_of_input(first.input, first.at));
    expect(await corrective_figures_of(first, 'EUR')).toEqual(corrective_of_input(first.input, 'EUR', first.at));
    const second = read();
    expect(pulse_figures_of(second)).not.toBe(pulse_figures_of(first));
  });
});

describe('the fixtures', () => {
  it('reach the figures they are meant to compare', () => {
    const one = pulse_of_input(input_of_records(one_each()), 'USD', now());
    expect(one).toMatchObject({ openTasks: 1, overdueInvoices: 1, activeDeals: 1, staleLeads: 1, upcomingEvents: 1 });
    expect(one.lowStock + one.workOrdersWithShortages).toBeGreaterThan(0);
    const many = pulse_of_input(input_of_records(many_alike()), 'USD', now());
    expect(many).toMatchObject({ openTasks: MANY, overdueInvoices: MANY, outOfStock: MANY, upcomingEvents: MANY });
    const alike = many_alike();
    const actions = corrective_of_input(input_of_records(alike), 'USD', now());
    // Two of the tied invoices: the first two in stored order.
    const invoice_ids = (alike.invoices ?? []).slice(0, 2).map((invoice) => `invoice:${invoice.id}:collection`);
    expect(actions.actions.map((action) => action.id).filter((id) => id.startsWith('invoice:'))).toEqual(invoice_ids);
    expect(activity_of_input(input_of_records(many_alike()), now()).quoteWinRate30d).toBe(50);
  });
});
