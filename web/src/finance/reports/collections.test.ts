// The collections desk's order and its follow-up tasks, on the desktop back end.
import { describe, expect, it, vi } from 'vitest';
import type { ModuleRecord, RecordData } from '../../data/types';
import { create_module_record_once } from '../../data/store';
import { in_time_zone, local } from '../../test/time_zone';
import { add_record, stored_records } from '../../test/workflow_fixtures';
import {
  collections_desk,
  collections_view,
  create_collection_follow_up,
  desk_with_invoice,
  type FollowUpRules,
} from './collections';
import { desktop_business_each_test } from '../../test/desktop_business';

in_time_zone();

const NOW = () => local(2026, 3, 31, 10, 0);

function invoice(id: string, data: RecordData, updated_at = '2026-03-01T00:00:00.000Z'): ModuleRecord {
  return {
    id,
    workspace_id: 'ws',
    module_id: 'invoices',
    data_json: JSON.stringify(data),
    created_at: updated_at,
    updated_at,
  };
}

describe('collections_view', () => {
  it('puts overdue first, then earlier due dates, then larger balances; paid history after', () => {
    const view = collections_view(
      [
        invoice('later', { status: 'Sent', total: '10', due_date: '2026-04-20' }),
        invoice('none', { status: 'Sent', total: '500' }),
        invoice('old', { status: 'Sent', total: '10', due_date: '2026-01-01' }),
        invoice('big', { status: 'Sent', total: '90', due_date: '2026-04-20' }),
        invoice('draft', { status: 'Draft', total: '90' }),
        invoice(
          'paid-old',
          {
            status: 'Paid',
            total: '5',
            paid: '5',
            payment_history: JSON.stringify([{ id: 'p1', kind: 'payment', amount: '5' }]),
          },
          '2026-03-01T00:00:00.000Z',
        ),
        invoice(
          'paid-new',
          {
            status: 'Paid',
            total: '5',
            paid: '5',
            payment_history: JSON.stringify([{ id: 'p2', kind: 'payment', amount: '5' }]),
          },
          '2026-03-20T00:00:00.000Z',
        ),
        invoice('paid-bare', { status: 'Paid', total: '5', paid: '5' }),
      ],
      NOW(),
    );
    expect(view.collectable.map((entry) => entry.record.id)).toEqual(['old', 'big', 'later', 'none']);
    expect(view.collectable[0].overdue).toBe(true);
    expect(view.collectableTotal).toBe(610);
    expect(view.listed.map((entry) => entry.record.id)).toEqual([
      'old',
      'big',
      'later',
      'none',
      'paid-new',
      'paid-old',
    ]);
  });
});

describe('desk_with_invoice', () => {
  const history = JSON.stringify([{ id: 'p1', kind: 'payment', amount: '100' }]);
  const desk = () =>
    collections_desk(
      collections_view(
        [
          invoice('a', { number: 'A', status: 'Sent', total: '100', due_date: '2026-03-01' }),
          invoice('b', { number: 'B', status: 'Sent', total: '40.10', due_date: '2026-04-20' }),
          invoice('c', { number: 'C', status: 'Paid', total: '100', paid: '100', payment_history: history }),
        ],
        NOW(),
      ),
    );

  it.each([
    {
      change: 'paid in full',
      stored: invoice('a', { number: 'A', status: 'Paid', total: '100', paid: '100', payment_history: history }),
      count: 1,
      total: 40.1,
      shown: [
        ['A', 0],
        ['B', 40.1],
        ['C', 0],
      ],
    },
    {
      change: 'paid in part',
      stored: invoice('b', { number: 'B', status: 'Partial', total: '40.10', paid: '0.20', due_date: '2026-04-20' }),
      count: 2,
      total: 139.9,
      shown: [
        ['A', 100],
        ['B', 39.9],
        ['C', 0],
      ],
    },
    {
      change: 'its payment reversed',
      stored: invoice('c', { number: 'C', status: 'Sent', total: '100', paid: '0', payment_history: history }),
      count: 3,
      total: 240.1,
      shown: [
        ['A', 100],
        ['B', 40.1],
        ['C', 100],
      ],
    },
    {
      change: 'not shown',
      stored: invoice('z', { number: 'Z', status: 'Paid', total: '5', paid: '5' }),
      count: 2,
      total: 140.1,
      shown: [
        ['A', 100],
        ['B', 40.1],
        ['C', 0],
      ],
    },
  ])(
    'shows an invoice $change in its place and moves the collectable figures by it',
    ({ stored, count, total, shown }) => {
      const after = desk_with_invoice(desk(), stored, NOW());
      expect(after.collectableCount).toBe(count);
      expect(after.collectableTotal).toBe(total);
      expect(after.shown.map((entry) => [entry.data.number, entry.balance])).toEqual(shown);
    },
  );
});

describe('create_collection_follow_up', () => {
  const biz = desktop_business_each_test('Plumber');

  const rules: FollowUpRules = {
    find_open_task: (tasks, invoice_id) =>
      tasks.find((task) => {
        const data = JSON.parse(task.data_json) as RecordData;
        return data.source_invoice_id === invoice_id && data.status !== 'Done';
      }) ?? null,
    build_task: (invoice_id) => ({ task: 'Follow up', status: 'Open', source_invoice_id: invoice_id }),
  };

  it('creates one task however often it is pressed', async () => {
    const overdue = await add_record(biz.workspace_id, 'invoices', {
      number: 'INV-4',
      total: '250',
      due_date: '2026-03-01',
    });
    const create = vi.fn((data: RecordData, id: string) =>
      create_module_record_once(biz.workspace_id, 'tasks', data, id),
    );
    const outcomes = await Promise.all([
      create_collection_follow_up(biz.workspace_id, overdue, rules, create, NOW()),
      create_collection_follow_up(biz.workspace_id, overdue, rules, create, NOW()),
    ]);
    expect(stored_records(biz.db, 'tasks')).toHaveLength(1);
    expect(outcomes.map((outcome) => outcome.message)).toEqual([
      'Collection follow-up created for INV-4. Nothing was sent to the customer.',
      'INV-4 already has an open collection follow-up task. Ostrabel did not create a duplicate.',
    ]);
  });

  it('makes a new one once the old task is done', async () => {
    const overdue = await add_record(biz.workspace_id, 'invoices', { total: '250', due_date: '2026-03-01' });
    await add_record(biz.workspace_id, 'tasks', { status: 'Done', source_invoice_id: overdue.id });
    const outcome = await create_collection_follow_up(
      biz.workspace_id,
      overdue,
      rules,
      (data, id) => create_module_record_once(biz.workspace_id, 'tasks', data, id),
      NOW(),
    );
    expect(outcome).toEqual({
      created: true,
      message: 'Collection follow-up created for the overdue invoice. Nothing was sent to the customer.',
    });
  });
});
