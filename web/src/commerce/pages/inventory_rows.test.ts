import { describe, expect, it } from 'vitest';
import type { ModuleRecord, RecordData } from '../../data/types';
import {
  can_delete_item,
  delete_item_question,
  filter_inventory_rows,
  inventory_figures,
  to_inventory_row,
  with_item_row,
} from './inventory_rows';

function item(id: string, data: RecordData): ModuleRecord {
  return {
    id,
    workspace_id: 'ws',
    module_id: 'inventory',
    data_json: JSON.stringify(data),
    created_at: '',
    updated_at: '',
  };
}

describe('inventory rows', () => {
  it.each([
    [{ on_hand: '4', reserved: '1', reorder_point: '3' }, 3, 'Low stock'],
    [{ on_hand: '4', reserved: '4', reorder_point: '3' }, 0, 'Out of stock'],
    [{ on_hand: '10', reserved: '2', reorder_point: '3' }, 8, 'Healthy'],
    [{ on_hand: '1,250', reserved: '', reorder_point: '-5' }, 1250, 'Healthy'],
    [{ on_hand: '2', reserved: '5' }, 0, 'Out of stock'],
  ])('%j shows available %d and "%s"', (data, available, status) => {
    const row = to_inventory_row(item('a', data));
    expect([row.available, row.status]).toEqual([available, status]);
  });

  it('searches item, SKU, category, supplier and location ignoring case, not other fields', () => {
    const rows = [
      item('a', { item: 'Copper pipe', sku: 'CP-1', supplier: 'Harbor Supply' }),
      item('b', { item: 'Valve', category: 'Fittings', location: 'Truck 2', notes: 'copper' }),
    ].map(to_inventory_row);
    const ids = (text: string) => filter_inventory_rows(rows, text).map((row) => row.record.id);
    expect(ids('COPPER')).toEqual(['a']);
    expect(ids('harbor')).toEqual(['a']);
    expect(ids('truck 2')).toEqual(['b']);
    expect(ids('fitt')).toEqual(['b']);
    expect(ids('  ')).toEqual(['a', 'b']);
    // One field's end and the next one's start do not make a match together.
    expect(ids('1harbor')).toEqual([]);
  });

  it('sums reserved units and the value exactly, over non-negative figures only', () => {
    const rows = [
      item('a', { on_hand: '0.1', reserved: '0.1', cost: '0.1' }),
      item('b', { on_hand: '0.2', reserved: '0.2', cost: '0.1' }),
      item('c', { on_hand: '-3', cost: '10', reorder_point: '1' }),
      item('d', { on_hand: '3', cost: '-10', reorder_point: '5' }),
      item('e', { on_hand: '1.005', cost: '2.5' }),
    ].map(to_inventory_row);
    expect(inventory_figures(rows)).toEqual({
      items: 5,
      reservedUnits: 0.3,
      lowStock: 1,
      outOfStock: 3,
      // 0.01 + 0.02 + 2.5125 = 2.5425, rounded once to 2.54
      value: 2.54,
    });
  });

  it.each([
    [{ item: 'Valve', reserved: '0' }, true, 'Delete Valve? Stock movement history will remain.'],
    [{ item: '', reserved: '0.5' }, false, 'Delete this inventory item? Stock movement history will remain.'],
    [{ item: 'Till roll', commerce_used: '1' }, false, 'Delete Till roll? Stock movement history will remain.'],
  ])('deletion of %j allowed: %s', (data, allowed, question) => {
    expect(can_delete_item(data)).toBe(allowed);
    expect(delete_item_question(data)).toBe(question);
  });

  it('replaces a saved row in place and puts a new one first', () => {
    const rows = [item('a', { item: 'A' }), item('b', { item: 'B' })].map(to_inventory_row);
    expect(with_item_row(rows, item('b', { item: 'B2' })).map((row) => row.data.item)).toEqual(['A', 'B2']);
    expect(with_item_row(rows, item('c', { item: 'C' })).map((row) => row.data.item)).toEqual(['C', 'A', 'B']);
  });
});
