import { describe, expect, it } from 'vitest';
import type { ModuleRecord, RecordData } from '../../data/types';
import {
  blank_order_form,
  can_create_order,
  choose_line_item,
  line_cost_amount,
  line_packs,
  new_order_line,
  order_total_text,
  planned_order_form,
  purchase_order_data,
  set_line_pack_size,
  set_line_packs,
} from './purchase_order_form';
import type { PlanRow } from './procurement_plan';

function record(id: string, module_id: string, data: RecordData): ModuleRecord {
  return { id, workspace_id: 'ws', module_id, data_json: JSON.stringify(data), created_at: '', updated_at: '' };
}

const FITTING = record('rec_fit', 'inventory', {
  item: 'Elbow fitting',
  sku: 'EF-2',
  cost: '0.35',
  supplier_code: 'H-99',
  purchase_unit: 'box',
  pack_size: '4',
});

function plan_row(data: Partial<PlanRow>): PlanRow {
  return {
    inventoryId: 'rec_fit',
    sku: 'EF-2',
    item: 'Elbow fitting',
    supplier: 'Harbor Supply',
    available: 0,
    onOrder: 0,
    demand: 0,
    reorderPoint: 0,
    immediateShortage: 0,
    suggestedQty: 8,
    unitCost: 0.35,
    workOrders: [],
    ...data,
  };
}

describe('purchase order lines', () => {
  it('orders in packs: 2.5 packs of 4 are 10 units, then 6 per pack makes 15', () => {
    let line = choose_line_item(new_order_line(), FITTING);
    expect(line).toMatchObject({
      inventory_id: 'rec_fit',
      unit_cost: 0.35,
      supplier_code: 'H-99',
      purchase_unit: 'box',
      pack_size: 4,
      quantity: 4,
    });
    line = set_line_packs(line, 2.5);
    expect([line.quantity, line_packs(line)]).toEqual([10, 2.5]);
    line = set_line_pack_size(line, 6);
    expect([line.quantity, line_packs(line)]).toEqual([15, 2.5]);
    expect(set_line_pack_size(line, 0).pack_size).toBe(1);
    expect(set_line_packs({ ...line, pack_size: 1 }, 1 / 3).quantity).toBe(0.333);
  });

  it('clears the item and its cost when no item is chosen', () => {
    const line = choose_line_item(choose_line_item(new_order_line(), FITTING), null);
    expect(line).toMatchObject({ inventory_id: '', item: '', sku: '', unit_cost: 0 });
  });

  it('totals lines exactly and creates only lines with an item and a quantity', () => {
    const lines = [
      { ...new_order_line(), inventory_id: 'a', quantity: 0.1, unit_cost: 0.1 },
      { ...new_order_line(), inventory_id: 'b', quantity: 0.2, unit_cost: 0.1 },
      { ...new_order_line(), inventory_id: 'c', quantity: 3, unit_cost: 0.005 },
      { ...new_order_line(), inventory_id: '', quantity: 5, unit_cost: 5 },
      { ...new_order_line(), inventory_id: 'd', quantity: 0, unit_cost: 5 },
    ];
    expect(line_cost_amount(lines[2])).toBe(0.03);
    const form = { ...blank_order_form('2026-05-01'), vendor: 'Harbor Supply', lines };
    expect(can_create_order(form)).toBe(true);
    expect(can_create_order({ ...form, vendor: ' ' })).toBe(false);
    expect(can_create_order({ ...form, lines: lines.slice(3) })).toBe(false);
    const data = purchase_order_data(form, new Date(2026, 4, 1, 9, 30, 0));
    expect(data).toMatchObject({
      number: 'PO-20260501-093000',
      vendor: 'Harbor Supply',
      status: 'Ordered',
      ordered_date: '2026-05-01',
      expected_date: '',
      total: '0.06',
      received_at: '',
    });
    expect((JSON.parse(data.line_items_json) as { inventory_id: string }[]).map((line) => line.inventory_id)).toEqual([
      'a',
      'b',
      'c',
    ]);
    expect(order_total_text(lines.slice(0, 2))).toBe('0.03');
  });

  it('prefills the planned order with the matching vendor, the work and the item pack details', () => {
    const vendors = [record('v1', 'vendors', { name: 'Delta' }), record('v2', 'vendors', { name: ' harbor supply ' })];
    const form = planned_order_form(
      {
        supplier: 'Harbor Supply',
        rows: [plan_row({ workOrders: ['WO-1', 'WO-2'] }), plan_row({ workOrders: ['WO-2'], inventoryId: 'rec_gone' })],
      },
      vendors,
      new Map([[FITTING.id, FITTING]]),
      '2026-05-01',
    );
    expect(form.vendor).toBe(' harbor supply ');
    expect(form.notes).toBe('Procurement Planner · planned for WO-1, WO-2 · preferred supplier: Harbor Supply');
    expect(
      form.lines.map((line) => [line.inventory_id, line.quantity, line.unit_cost, line.pack_size, line.purchase_unit]),
    ).toEqual([
      ['rec_fit', 8, 0.35, 4, 'box'],
      ['rec_gone', 8, 0.35, 1, 'each'],
    ]);
    expect(new Set(form.lines.map((line) => line.id)).size).toBe(2);

    const unassigned = planned_order_form(
      { supplier: '', rows: [plan_row({ supplier: '' })] },
      vendors,
      new Map(),
      '2026-05-01',
    );
    expect([unassigned.vendor, unassigned.notes]).toEqual(['', 'Procurement Planner · planned for upcoming work']);
  });
});
