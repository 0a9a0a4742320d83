import { describe, expect, it } from 'vitest';
import { in_time_zone, local } from '../../test/time_zone';
import { corrective_actions_model } from './corrective_actions';
import { lines, row, rows } from './test_support/fixtures';
import { owner_brief } from './owner_brief';
import type { FocusItem } from './business_pulse';

in_time_zone();

// Monday 10 March 2025, 09:00 in New York, the day after the spring clock change.
const now = () => local(2025, 3, 10, 9);

describe('corrective_actions_model', () => {
  it('collects the two largest overdue invoices, counting calendar days', () => {
    const { actions } = corrective_actions_model(
      {
        invoices: [
          row('invoices', { number: 'INV-1', balance: '$1,200', due_date: '2025-03-08' }, undefined, 'i1'),
          row('invoices', { customer: 'Acme', total: '5000', due_date: '2025-02-01T00:00:00Z' }, undefined, 'i2'),
          row('invoices', { amount: '50', due_date: '2025-03-01' }, undefined, 'i3'),
          row('invoices', { number: 'INV-4', balance: '9000', status: 'Paid', due_date: '2025-03-01' }),
          row('invoices', { number: 'INV-5', balance: '9000', due_date: '2025-03-10' }),
        ],
      },
      'USD',
      now(),
    );
    expect(actions.map((action) => [action.id, action.level, action.title, action.cause])).toEqual([
      [
        'invoice:i2:collection',
        'critical',
        'Acme is overdue with $5,000 outstanding',
        'The invoice due date has passed by 37 days and an unpaid balance remains.',
      ],
      [
        'invoice:i1:collection',
        'attention',
        'INV-1 is overdue with $1,200 outstanding',
        // Across the clock change: two calendar days, though fewer than 2 × 24 hours passed.
        'The invoice due date has passed by 2 days and an unpaid balance remains.',
      ],
    ]);
    expect(actions[0]).toMatchObject({
      taskTitle: 'Collect overdue invoice: Acme',
      taskPriority: 'Urgent',
      dueDays: 0,
    });
    expect(actions[1]).toMatchObject({ taskPriority: 'High', moduleId: 'invoices' });
  });

  it('finds stalled sales, pipeline before leads, the two largest', () => {
    const { actions } = corrective_actions_model(
      {
        pipeline: [
          row(
            'pipeline',
            { record: 'Big roof', stage: 'Proposal', value: '9000', next_follow_up: '2025-03-01' },
            '2025-03-09T12:00:00Z',
            'p1',
          ),
          row('pipeline', { record: 'Won deal', stage: 'Won', value: '99999' }, '2025-01-01T00:00:00Z'),
        ],
        leads: [
          row('leads', { lead: 'Quiet lead', status: 'New', amount: '700' }, '2025-02-20T12:00:00Z', 'l1'),
          row('leads', { name: 'Small lead', status: 'New', amount: '10' }, '2025-02-20T12:00:00Z'),
          row('leads', { name: 'Fresh lead', status: 'New', amount: '5000' }, '2025-03-09T12:00:00Z'),
        ],
      },
      'USD',
      now(),
    );
    expect(actions.map((action) => [action.id, action.level, action.cause, action.moduleId])).toEqual([
      ['sales:p1:follow-up', 'critical', 'The planned follow-up is 9 days overdue.', 'pipeline'],
      ['sales:l1:follow-up', 'critical', 'The opportunity has not been updated for 18 days.', 'leads'],
    ]);
    expect(actions[1]).toMatchObject({
      title: 'Quiet lead needs a next sales step',
      taskTitle: 'Sales follow-up: Quiet lead',
    });
  });

  it('flags work due within 72 hours that lacks a technician or reserved parts; Closed work is finished', () => {
    const { actions } = corrective_actions_model(
      {
        'work-orders': [
          row('work-orders', { number: 'WO-1', scheduled: '2025-03-09T09:00', technician: '' }, undefined, 'w1'),
          row(
            'work-orders',
            {
              job: 'Boiler',
              scheduled: '2025-03-12T09:00',
              technician: 'Sam',
              inventory_lines_json: lines(['inv', 1]),
            },
            undefined,
            'w2',
          ),
          row('work-orders', { number: 'WO-3', status: 'Closed', scheduled: '2025-03-09T09:00', technician: '' }),
          row('work-orders', { number: 'WO-4', scheduled: '2025-03-20T09:00', technician: '' }),
          row('work-orders', {
            number: 'WO-5',
            scheduled: '2025-03-11T09:00',
            technician: 'Sam',
            inventory_lines_json: lines(['inv', 1]),
            inventory_reserved_at: '2025-03-09T00:00:00Z',
          }),
        ],
      },
      'USD',
      now(),
    );
    expect(actions.map((action) => [action.id, action.level, action.cause])).toEqual([
      [
        'work-order:w1:readiness',
        'critical',
        'The work order is near its scheduled time and no technician is assigned.',
      ],
      [
        'work-order:w2:readiness',
        'attention',
        'The work order is near its scheduled time and required parts are not reserved.',
      ],
    ]);
    expect(actions[1].taskTitle).toBe('Make Boiler ready for work');
  });

  it('asks for replenishment unless open purchasing covers it', () => {
    const po = (inventory_id: string, quantity: string, key = 'line_items_json') =>
      row('purchase-orders', { status: 'Ordered', [key]: JSON.stringify([{ inventory_id, quantity }]) });
    const { actions } = corrective_actions_model(
      {
        inventory: [
          row('inventory', { item: 'Valve', on_hand: '0', reorder_point: '2' }, undefined, 'a'),
          row('inventory', { sku: 'PIPE-1', on_hand: '2', reorder_point: '3' }, undefined, 'b'),
          row('inventory', { item: 'Covered', on_hand: '2', reorder_point: '3' }, undefined, 'c'),
          row('inventory', { item: 'Plenty', on_hand: '20', reorder_point: '3' }, undefined, 'd'),
        ],
        'purchase-orders': [po('c', '5', 'lines_json'), po('a', '1', 'items_json'), po('b', '1')],
      },
      'USD',
      now(),
    );
    expect(actions.map((action) => [action.title, action.level, action.sourceModuleId, action.moduleId])).toEqual([
      ['Valve needs replenishment', 'critical', 'inventory', 'purchase-orders'],
      ['PIPE-1 needs replenishment', 'attention', 'inventory', 'purchase-orders'],
    ]);
    expect(actions[1].cause).toBe(
      'Available stock is at or below the reorder point and open purchasing does not fully cover the risk.',
    );
  });

  it('queues three or more overdue open tasks, leaving cancelled ones out, and puts critical first', () => {
    const base = { due_date: '2025-03-07', status: 'To Do' };
    const model = (tasks: ReturnType<typeof rows>) =>
      corrective_actions_model({ tasks, inventory: [row('inventory', { item: 'Valve', on_hand: '0' })] }, 'USD', now());
    const cancelled = [...rows(2, 'tasks', base), ...rows(3, 'tasks', { ...base, status: 'Cancelled' })];
    expect(model(cancelled).actions.map((action) => action.id)).not.toContain('tasks:overdue:queue');
    const result = model(rows(3, 'tasks', base));
    expect(result.actions.map((action) => action.level)).toEqual(['critical', 'attention']);
    expect(result.actions[1]).toMatchObject({ title: '3 tasks are overdue', sourceRecordId: 'overdue-queue' });
    expect(result.actions[1].taskTitle).toBeUndefined();
    expect(result).toMatchObject({ critical: 1, attention: 1 });
  });
});

describe('owner_brief', () => {
  const focus = (level: FocusItem['level'], weight: number, title = `${level} ${weight}`): FocusItem => ({
    id: title,
    level,
    weight,
    title,
    detail: '',
    moduleId: 'tasks',
    action: 'Open',
  });

  it.each([
    [
      [focus('attention', 65), focus('critical', 90, 'Collect $500 in overdue invoices'), focus('critical', 95)],
      '2 urgent issues need owner attention',
      'Health is needs attention at 62/100. Start with critical 95, then work down the list.',
    ],
    [
      [focus('critical', 90, 'Fix it')],
      '1 urgent issue needs owner attention',
      'Health is needs attention at 62/100. Start with Fix it, then work down the list.',
    ],
    [
      [focus('attention', 65), focus('opportunity', 45)],
      '1 operating priority should be handled today',
      'No critical blocker is showing. Clear the attention items before they become overdue or affect a customer commitment.',
    ],
    [
      [focus('opportunity', 35), focus('opportunity', 45)],
      'No urgent blockers — use today to move the business forward',
      'The operating queue is clear of critical and attention items. Use the available capacity on the highest-value opportunity shown below.',
    ],
    [
      [],
      'No urgent action is showing right now',
      'Ostrabel does not currently see overdue work, collection risk, stalled follow-ups, or readiness problems in the active workspace.',
    ],
  ])('%#: %j', (items, headline, summary) => {
    const brief = owner_brief(61.6, 'Needs attention', items, local(2026, 12, 12, 8));
    expect([brief.headline, brief.summary]).toEqual([headline, summary]);
    expect(brief.dateLabel).toBe('Saturday, Dec 12');
    expect(brief.top.map((item) => item.weight)).toEqual(
      [...items]
        .map((item) => item.weight)
        .sort((a, b) => b - a)
        .slice(0, 3),
    );
  });

  it('says Today for an invalid date and unknown for a missing label', () => {
    const brief = owner_brief(null, null, [focus('critical', 90)], new Date(Number.NaN));
    expect(brief.dateLabel).toBe('Today');
    expect(brief.summary).toBe('Health is unknown at unknown/100. Start with critical 90, then work down the list.');
    expect(brief.counts).toEqual({ critical: 1, attention: 0, opportunity: 0 });
  });
});
