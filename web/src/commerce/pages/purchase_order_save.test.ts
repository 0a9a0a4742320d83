import { beforeEach, describe, expect, it } from 'vitest';
import { list_module_records } from '../../data/store';
import { fresh_business, stored_data } from '../../test/stock_business';
import { blank_order_form, new_order_line } from './purchase_order_form';
import { create_purchase_order, start_purchase_order } from './purchase_order_save';

let ws: string;
beforeEach(async () => {
  ws = await fresh_business();
});

describe('create_purchase_order', () => {
  it('creates the order once per dialog and keeps its number; changed entries update the same order', async () => {
    const attempt = start_purchase_order();
    const line = { ...new_order_line(), inventory_id: 'rec_a', item: 'Pipe', quantity: 2, unit_cost: 1.25 };
    const form = { ...blank_order_form('2026-05-01'), vendor: 'Harbor', lines: [line] };
    const first = await create_purchase_order(ws, attempt, form);
    await create_purchase_order(ws, attempt, form);
    await create_purchase_order(ws, attempt, { ...form, lines: [{ ...line, quantity: 4 }] });
    const orders = await list_module_records(ws, 'purchase-orders');
    expect(orders.map((order) => order.id)).toEqual([first.id]);
    const data = await stored_data(ws, 'purchase-orders', first.id);
    expect(data).toMatchObject({
      number: JSON.parse(first.data_json).number,
      status: 'Ordered',
      total: '5.00',
      received_at: '',
    });
  });
});
