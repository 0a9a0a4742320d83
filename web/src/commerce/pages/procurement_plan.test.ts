import { describe, expect, it } from 'vitest';
import type { ModuleRecord, RecordData } from '../../data/types';
import { build_po_label, plan_procurement, plan_summary, plan_supplier_groups } from './procurement_plan';

function record(id: string, module_id: string, data: RecordData): ModuleRecord {
  return { id, workspace_id: 'ws', module_id, data_json: JSON.stringify(data), created_at: '', updated_at: '' };
}
const item = (id: string, data: RecordData) => record(id, 'inventory', data);
const order = (id: string, data: RecordData, lines: object[]) =>
  record(id, 'purchase-orders', { ...data, line_items_json: JSON.stringify(lines) });
const work = (id: string, data: RecordData, lines: object[]) =>
  record(id, 'work-orders', { ...data, inventory_lines_json: JSON.stringify(lines) });

// An item with available 2 (on hand 4, reserved 2), reorder point 5 and packs of 12.
const PIPE = item('rec_pipe', {
  item: 'Pipe',
  sku: 'P-1',
  on_hand: '4',
  reserved: '2',
  reorder_point: '5',
  pack_size: '12',
  cost: '1.1',
});

describe('plan_procurement', () => {
  it.each([
    ['no work demand', [], 24, 0, 0],
    [
      'a work demand of 3',
      [work('w1', { number: 'WO-1' }, [{ id: 'l', inventory_id: 'rec_pipe', quantity: 3 }])],
      12,
      1,
      3,
    ],
    [
      'demand from reserved, consumed and finished work orders',
      [
        work('w1', { inventory_reserved_at: 'x' }, [{ id: 'l', inventory_id: 'rec_pipe', quantity: 30 }]),
        work('w2', { inventory_consumed_at: 'x' }, [{ id: 'l', inventory_id: 'rec_pipe', quantity: 30 }]),
        work('w3', { status: ' Closed ' }, [{ id: 'l', inventory_id: 'rec_pipe', quantity: 30 }]),
        work('w4', { status: 'COMPLETED' }, [{ id: 'l', inventory_id: 'rec_pipe', quantity: 30 }]),
        work('w5', { status: 'canceled' }, [{ id: 'l', inventory_id: 'rec_pipe', quantity: 30 }]),
      ],
      24,
      0,
      0,
    ],
  ])('with %s', (_, workOrders, suggested, shortage, demand) => {
    const [row] = plan_procurement([PIPE], [], workOrders);
    expect(row).toMatchObject({
      suggestedQty: suggested,
      immediateShortage: shortage,
      demand,
      available: 2,
      onOrder: 0,
    });
  });

  it('suggests nothing for stock above its reorder point without demand', () => {
    expect(plan_procurement([item('a', { on_hand: '6', reorder_point: '5' })], [], [])).toEqual([]);
  });

  it('counts what open orders still wait for, and nothing of received, closed or cancelled ones', () => {
    const line = { id: 'l1', inventory_id: 'rec_pipe', quantity: 10 };
    const closed = [
      order('o1', { status: 'CLOSED' }, [line]),
      order('o2', { status: 'Received' }, [line]),
      order('o3', { status: 'Ordered', received_at: '2026-01-01T00:00:00Z' }, [line]),
      order('o4', { status: 'cancelled' }, [line]),
      order('o5', { status: 'Ordered' }, 'not json' as unknown as object[]),
    ];
    expect(plan_procurement([PIPE], closed, [])[0]).toMatchObject({ onOrder: 0, suggestedQty: 24 });

    const partly = order(
      'o6',
      { status: 'Ordered', receiving_json: JSON.stringify([{ line_id: 'l1', remaining: 4 }]) },
      [line, { id: 'l2', inventory_id: 'rec_pipe', quantity: 2.5 }],
    );
    // 2 available + 6.5 on order covers the reorder point of 5: nothing to buy.
    expect(plan_procurement([PIPE], [partly], [])).toEqual([]);
    const withWork = plan_procurement(
      [PIPE],
      [partly],
      [work('w', { job: 'Job 9' }, [{ id: 'x', inventory_id: 'rec_pipe', quantity: 10 }])],
    );
    // target 15, need 15 - 2 - 6.5 = 6.5 -> one pack of 12; shortage 10 - 8.5 = 1.5
    expect(withWork[0]).toMatchObject({
      onOrder: 6.5,
      demand: 10,
      suggestedQty: 12,
      immediateShortage: 1.5,
      workOrders: ['Job 9'],
    });
  });

  it('puts shortages first, then larger suggestions; ties keep the inventory order', () => {
    const rows = plan_procurement(
      [
        item('a', { item: 'A', reorder_point: '1' }),
        item('b', { item: 'B', reorder_point: '10' }),
        item('c', { item: 'C', reorder_point: '1', on_hand: '5' }),
        item('d', { item: 'D', reorder_point: '1' }),
      ],
      [],
      [work('w', {}, [{ id: 'l', inventory_id: 'c', quantity: 6 }])],
    );
    expect(rows.map((row) => [row.item, row.suggestedQty, row.immediateShortage])).toEqual([
      ['C', 2, 1],
      ['B', 11, 0],
      ['A', 2, 0],
      ['D', 2, 0],
    ]);
    expect(rows[0].workOrders).toEqual(['WO w']);
  });

  it('sums the plan exactly and groups it by supplier in order of first appearance', () => {
    const rows = plan_procurement(
      [
        item('a', { item: 'A', supplier: ' Harbor ', cost: '0.1', pack_size: '3' }),
        item('b', { item: 'B', supplier: '', cost: '0.2' }),
        item('c', { item: 'C', supplier: 'Harbor', cost: '0.7', pack_size: '0.5' }),
      ],
      [],
      [],
    );
    expect(plan_summary(rows)).toEqual({
      estimatedBuy: 1.2,
      suggestedUnits: 5,
      immediateShortages: 0,
      items: 3,
      workOrders: [],
    });
    const groups = plan_supplier_groups(rows);
    expect(groups.map((group) => [build_po_label(group), group.rows.map((row) => row.item)])).toEqual([
      ['Build PO · Harbor', ['A', 'C']],
      ['Build PO · choose vendor', ['B']],
    ]);
  });
});
