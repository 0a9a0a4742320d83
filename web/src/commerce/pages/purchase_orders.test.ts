import { describe, expect, it } from 'vitest';
import type { ModuleRecord, RecordData } from '../../data/types';
import {
  can_delete_purchase_order,
  filter_purchase_order_rows,
  is_open_purchase_order,
  new_purchase_order_number,
  outstanding_line_quantity,
  purchase_order_figures,
  to_purchase_order_row,
} from './purchase_orders';

function order(id: string, data: RecordData, lines: object[] = []): ModuleRecord {
  return {
    id,
    workspace_id: 'ws',
    module_id: 'purchase-orders',
    data_json: JSON.stringify({ line_items_json: JSON.stringify(lines), ...data }),
    created_at: '',
    updated_at: '',
  };
}

describe('purchase orders', () => {
  it.each([
    [{ status: 'Ordered' }, true],
    [{ status: '' }, true],
    [{ status: 'Partially received' }, true],
    [{ status: ' CLOSED ' }, false],
    [{ status: 'Received' }, false],
    [{ status: 'Canceled' }, false],
    [{ status: 'cancelled' }, false],
    [{ status: 'Ordered', received_at: '2026-01-01T00:00:00Z' }, false],
  ])('%j is open: %s', (data, open) => {
    expect(is_open_purchase_order(data)).toBe(open);
  });

  it.each([
    [{}, { id: 'l1', quantity: 4 }, 4],
    [{}, { id: 'l1', quantity: -4 }, 0],
    [{ status: 'closed' }, { id: 'l1', quantity: 4 }, 0],
    [{ received_at: 'x' }, { id: 'l1', quantity: 4 }, 0],
    [{ receiving_json: '[{"line_id":"l1","remaining":1.5}]' }, { id: 'l1', quantity: 4 }, 1.5],
    [{ receiving_json: '[{"line_id":"l1","remaining":-2}]' }, { id: 'l1', quantity: 4 }, 0],
    [{ receiving_json: '[{"line_id":"l2","remaining":1}]' }, { id: 'l1', quantity: 4 }, 4],
    [{ receiving_json: '{"lines":[{"line_id":"l1","remaining":"3"}]}' }, { id: 'l1', quantity: 4 }, 3],
    [{ receiving_json: 'not json' }, { id: 'l1', quantity: 4 }, 4],
  ])('order %j, line %j: outstanding %d', (data, line, outstanding) => {
    expect(outstanding_line_quantity(data, line)).toBe(outstanding);
  });

  it('shows outstanding and ordered units and the total, and sums open value exactly', () => {
    const rows = [
      order('a', { number: 'PO-1', vendor: 'Harbor', status: 'Ordered' }, [
        { id: 'l1', quantity: 0.1, unit_cost: 0.1 },
        { id: 'l2', quantity: 0.2, unit_cost: 0.1 },
      ]),
      order('b', { number: 'PO-2', vendor: 'Delta', status: 'Received', received_at: 'x', total: '99.5' }, [
        { id: 'l1', quantity: 5, unit_cost: 3 },
      ]),
      order('c', { vendor: 'Delta', line_items_json: '{broken' }),
    ].map(to_purchase_order_row);
    expect(rows.map((row) => [row.status, row.outstanding, row.ordered, row.total])).toEqual([
      ['Ordered', 0.3, 0.3, 0.03],
      ['Received', 0, 5, 99.5],
      ['Ordered', 0, 0, 0],
    ]);
    expect(purchase_order_figures(rows)).toEqual({ orders: 3, open: 2, openValue: 0.03 });
    expect(filter_purchase_order_rows(rows, 'delta').map((row) => row.record.id)).toEqual(['b', 'c']);
    expect(filter_purchase_order_rows(rows, 'RECEIVED').map((row) => row.record.id)).toEqual(['b']);
    expect(filter_purchase_order_rows(rows, 'po-1').map((row) => row.record.id)).toEqual(['a']);
  });

  it.each([
    [{}, true],
    [{ received_at: 'x' }, false],
    [{ receiving_version: '2' }, false],
  ])('deleting %j allowed: %s', (data, allowed) => {
    expect(can_delete_purchase_order(data)).toBe(allowed);
  });

  it('numbers an order by its local date and time', () => {
    expect(new_purchase_order_number(new Date(2026, 2, 4, 5, 6, 7))).toBe('PO-20260304-050607');
  });
});
