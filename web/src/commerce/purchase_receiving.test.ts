import { beforeEach, describe, expect, it } from 'vitest';
import { update_module_record } from '../data/store';
import type { ModuleRecord, RecordData } from '../data/types';
import { add_item, fresh_business, movement_data, stored_data, stored_record } from '../test/stock_business';
import { add_record } from '../test/workflow_fixtures';
import { receive_purchase_order } from './purchase_receiving';

let ws: string;
let pipe: ModuleRecord;
let valve: ModuleRecord;

beforeEach(async () => {
  ws = await fresh_business();
  pipe = await add_item(ws, { item: 'Copper pipe', on_hand: '10', reserved: '2', cost: '4' });
  valve = await add_item(ws, { item: 'Valve', on_hand: '0.1', cost: '9' });
});

function order(data: RecordData): Promise<ModuleRecord> {
  return add_record(ws, 'purchase-orders', { vendor: 'Harbor Supply', status: 'Ordered', ...data });
}

describe('receive_purchase_order', () => {
  it('receives every line in full, updates unit costs and marks the order received', async () => {
    const po = await order({
      number: 'PO-12',
      line_items_json: JSON.stringify([
        { id: 'l1', inventory_id: pipe.id, quantity: 5, unit_cost: 4.255 },
        { id: 'l2', inventory_id: valve.id, quantity: '0.2', unit_cost: 0 },
        { id: 'l3', inventory_id: '', quantity: 4 },
        { id: 'l4', inventory_id: valve.id, quantity: 0 },
        { id: 'l5', inventory_id: valve.id, quantity: 'many' },
      ]),
    });
    const receivedAt = await receive_purchase_order(ws, po);
    expect(await stored_data(ws, 'purchase-orders', po.id)).toMatchObject({
      status: 'Received',
      received_at: receivedAt,
    });
    expect(await stored_data(ws, 'inventory', pipe.id)).toMatchObject({ on_hand: '15', reserved: '2', cost: '4.26' });
    expect(await stored_data(ws, 'inventory', valve.id)).toMatchObject({ on_hand: '0.3', cost: '9' });
    expect((await movement_data(ws)).map((m) => [m.source_id, m.type, m.quantity, m.reference, m.notes])).toEqual([
      [`purchase-order:${po.id}:l1`, 'Receive', '5', 'PO-12', 'Received from Harbor Supply'],
      [`purchase-order:${po.id}:l2`, 'Receive', '0.2', 'PO-12', 'Received from Harbor Supply'],
    ]);
  });

  it('names an order without number by its id and an unnamed vendor as "vendor"', async () => {
    const po = await order({
      vendor: '',
      line_items_json: JSON.stringify([{ id: 'l1', inventory_id: pipe.id, quantity: 1 }]),
    });
    await receive_purchase_order(ws, po);
    expect(await movement_data(ws)).toMatchObject([
      { reference: `PO ${po.id.slice(0, 8)}`, notes: 'Received from vendor' },
    ]);
  });

  it.each([
    [
      'already received',
      { received_at: '2026-01-02T00:00:00.000Z', line_items_json: '[{"id":"l1","inventory_id":"x","quantity":1}]' },
      'This purchase order has already been received.',
    ],
    ['line items that are not JSON', { line_items_json: '[{"id":' }, 'Purchase order line items are invalid.'],
    ['no line items', { line_items_json: '' }, 'Add at least one inventory item before receiving this purchase order.'],
    [
      'line items that are not a list',
      { line_items_json: '{"id":"l1"}' },
      'Add at least one inventory item before receiving this purchase order.',
    ],
  ])('refuses an order with %s before any movement', async (_label, data, message) => {
    const po = await order(data);
    await expect(receive_purchase_order(ws, po)).rejects.toThrow(message);
    expect(await movement_data(ws)).toEqual([]);
    expect(await stored_record(ws, 'purchase-orders', po.id)).toEqual(po);
  });

  it('receives only the missing lines when retried after a failure', async () => {
    const po = await order({
      line_items_json: JSON.stringify([
        { id: 'l1', inventory_id: pipe.id, quantity: 5, unit_cost: 5 },
        { id: 'l2', inventory_id: 'rec_deleted', quantity: 1 },
      ]),
    });
    await expect(receive_purchase_order(ws, po)).rejects.toThrow('Inventory item was not found.');
    expect(await stored_data(ws, 'inventory', pipe.id)).toMatchObject({ on_hand: '15', cost: '5' });
    expect(await stored_record(ws, 'purchase-orders', po.id)).toEqual(po);

    // The line is corrected and the order received again.
    const fixed = await stored_record(ws, 'purchase-orders', po.id);
    const data = JSON.parse(fixed.data_json) as RecordData;
    const lines = JSON.parse(data.line_items_json) as Record<string, unknown>[];
    lines[1].inventory_id = valve.id;
    await update_module_record(po.id, { ...data, line_items_json: JSON.stringify(lines) }, fixed.data_json);
    await receive_purchase_order(ws, await stored_record(ws, 'purchase-orders', po.id));
    expect(await stored_data(ws, 'inventory', pipe.id)).toMatchObject({ on_hand: '15', cost: '5' });
    expect(await stored_data(ws, 'inventory', valve.id)).toMatchObject({ on_hand: '1.1' });
    expect((await movement_data(ws)).map((m) => m.source_id)).toEqual([
      `purchase-order:${po.id}:l1`,
      `purchase-order:${po.id}:l2`,
    ]);
  });

  it('keeps the movements when the order changed meanwhile', async () => {
    const po = await order({ line_items_json: JSON.stringify([{ id: 'l1', inventory_id: pipe.id, quantity: 2 }]) });
    const stale = { ...po, data_json: po.data_json.replace('Ordered', 'Draft') };
    await expect(receive_purchase_order(ws, stale)).rejects.toThrow('This record changed or is no longer available.');
    expect(await movement_data(ws)).toHaveLength(1);
    await receive_purchase_order(ws, po);
    expect(await movement_data(ws)).toHaveLength(1);
    expect(await stored_data(ws, 'inventory', pipe.id)).toMatchObject({ on_hand: '12' });
  });
});
