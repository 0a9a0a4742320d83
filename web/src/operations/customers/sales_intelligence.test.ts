import { describe, expect, it } from 'vitest';
import type { RecordData } from '../../data/types';
import { pipeline_stage_labels } from '../../data/catalogue';
import { in_time_zone, local } from '../../test/time_zone';
import { QUEUE_SIZE, type SalesItem, sales_amount, sales_intelligence, sales_signal_text } from './sales_intelligence';
import { board_columns, counted, tracked_value } from './pipeline_board';

in_time_zone();

const INDUSTRY = 'Plumber';
const labels = () => pipeline_stage_labels(INDUSTRY);
// Monday 10 March 2025, 09:00 in New York, the day after the spring clock change.
const now = () => local(2025, 3, 10, 9);

let serial = 0;
function item(data: RecordData, updated: Date = now()): SalesItem {
  serial += 1;
  const stamp = updated.toISOString();
  return {
    record: {
      id: `rec_${serial}`,
      workspace_id: 'ws',
      module_id: 'pipeline',
      data_json: JSON.stringify(data),
      created_at: stamp,
      updated_at: stamp,
    },
    data,
  };
}

function days_ago(days: number): Date {
  const at = now();
  return new Date(at.getTime() - days * 86_400_000);
}

describe('sales_intelligence scores', () => {
  it('scores an old deal with an overdue follow-up closing in 3 days as urgent, capped at 100', () => {
    const { signals } = sales_intelligence(
      [
        item(
          { record: 'Boiler', stage: 'Contacted', next_follow_up: '2025-03-07', close_date: '2025-03-13' },
          days_ago(14),
        ),
      ],
      INDUSTRY,
      labels(),
      now(),
    );
    expect(signals[0]).toMatchObject({
      score: 100,
      level: 'urgent',
      label: 'Follow-up overdue',
      nextAction: 'Follow up today',
      daysSinceUpdate: 14,
    });
  });

  it('never calls a single active amount high value; two amounts make the larger one high value', () => {
    const single = sales_intelligence([item({ record: 'Solo', value: '5000' })], INDUSTRY, labels(), now());
    expect(single.signals[0].label).toBe('Keep moving');
    const pair = sales_intelligence(
      [item({ record: 'Big', value: '5000' }), item({ record: 'Small', value: '1000' })],
      INDUSTRY,
      labels(),
      now(),
    );
    expect(pair.signals.map((signal) => [signal.item.data.record, signal.label, signal.score])).toEqual([
      ['Big', 'High-value opportunity', 33],
      ['Small', 'Keep moving', 18],
    ]);
  });

  it.each(['Won', 'won', 'WON ', 'closed', 'Lost', 'Cancelled', 'completed'])(
    'a record at stage %j is not active',
    (stage) => {
      const snapshot = sales_intelligence([item({ record: 'Done', stage, value: '900' })], INDUSTRY, labels(), now());
      expect(snapshot.activeCount).toBe(0);
      expect(snapshot.signals).toEqual([]);
    },
  );

  it('reads the stage from status when stage is empty', () => {
    const snapshot = sales_intelligence([item({ record: 'X', status: 'Won' })], INDUSTRY, labels(), now());
    expect(snapshot.activeCount).toBe(0);
  });

  it.each([
    ['$1,250', 1250],
    ['n/a', 0],
    ['', 0],
    ['-40', 0],
    ['1.250,00', 1.25],
  ])('reads the amount %j as %d', (text, amount) => {
    expect(sales_amount(text)).toBe(amount);
  });

  it('adds 10 for a late stage, and texts follow the first flag that holds', () => {
    const [signal] = sales_intelligence(
      [item({ record: 'Late', stage: 'Estimate Sent', close_date: '2025-03-01' }, days_ago(8))],
      INDUSTRY,
      labels(),
      now(),
    ).signals;
    // 18 + 30 (close passed) + 20 (8 days) + 10 (stage 4 of 6)
    expect(signal).toMatchObject({ score: 78, label: 'Close date passed', nextAction: 'Reconfirm timing' });
  });
});

describe('sales_signal_text', () => {
  const none = {
    followUpOverdue: false,
    closePassed: false,
    stale: false,
    closesSoon: false,
    highValue: false,
    daysSinceUpdate: 9,
    closeDays: null,
  };
  it.each([
    [{ stale: true }, 'Stalled opportunity', 'No record activity for 9 days.'],
    [{ closesSoon: true, closeDays: 0 }, 'Closing soon', 'Expected close date is today.'],
    [{ closesSoon: true, closeDays: 1 }, 'Closing soon', 'Expected close is in 1 day.'],
    [{ closesSoon: true, closeDays: 5 }, 'Closing soon', 'Expected close is in 5 days.'],
    [{}, 'Keep moving', 'No immediate sales risk detected from the local record.'],
  ])('%j → %s', (flags, label, detail) => {
    expect(sales_signal_text({ ...none, ...flags })).toMatchObject({ label, detail });
  });
});

describe('close days count calendar days', () => {
  it('counts two days across the autumn clock change', () => {
    // 1 November 2025; clocks go back on the 2nd, so 3 November is 49 hours away.
    const at = local(2025, 11, 1, 9);
    const [signal] = sales_intelligence(
      [item({ record: 'Fall', close_date: '2025-11-03' }, at)],
      INDUSTRY,
      labels(),
      at,
    ).signals;
    expect(signal.detail).toBe('Expected close is in 2 days.');
  });
});

describe('the queue', () => {
  it('orders by score, then amount, then days since update, and keeps six', () => {
    const items = [
      item({ record: 'a', value: '100' }),
      item({ record: 'b', value: '300' }),
      item({ record: 'c', value: '300' }, days_ago(2)),
      item({ record: 'd', next_follow_up: '2025-03-01' }),
      item({ record: 'e', value: '50' }),
      item({ record: 'f' }),
      item({ record: 'g' }, days_ago(1)),
      item({ record: 'won', stage: 'Won', value: '9999' }),
    ];
    const snapshot = sales_intelligence(items, INDUSTRY, labels(), now());
    expect(snapshot.activeCount).toBe(7);
    expect(snapshot.signals).toHaveLength(QUEUE_SIZE);
    expect(snapshot.signals.map((signal) => signal.item.data.record)).toEqual(['d', 'c', 'b', 'a', 'e', 'g']);
    expect(snapshot).toMatchObject({ activeValue: 750, needsAttention: 1, overdueFollowUps: 1, staleCount: 0 });
  });
});

describe('board', () => {
  it('lists the profile stages, then other stages in order of appearance, with sums', () => {
    const items = [
      item({ record: 'a', stage: 'Contacted', value: '$1,000' }),
      item({ record: 'b', stage: 'Waiting on permit', value: '200' }),
      item({ record: 'c', stage: 'contacted', value: 'n/a' }),
    ];
    const columns = board_columns(items, INDUSTRY, labels());
    expect(columns.map((column) => [column.stage, column.items.length, column.total])).toEqual([
      ['New Request', 0, 0],
      ['Contacted', 2, 1000],
      ['Site Visit', 0, 0],
      ['Estimate Sent', 0, 0],
      ['Won', 0, 0],
      ['Lost', 0, 0],
      ['Waiting on permit', 1, 200],
    ]);
    expect(tracked_value(items)).toBe(1200);
    expect(counted(2, 'service opportunity')).toBe('2 service opportunities');
    expect(counted(1, 'lead')).toBe('1 lead');
  });
});
