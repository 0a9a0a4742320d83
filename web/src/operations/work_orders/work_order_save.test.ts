import { beforeEach, describe, expect, it } from 'vitest';
import { JOB_HAS_CHECKOUT_RECEIPT_MESSAGE } from '../../commerce/job_billing';
import { list_module_records, update_module_record } from '../../data/store';
import { parse_record_data } from '../../data/catalogue/record_data';
import type { ModuleRecord, RecordData } from '../../data/types';
import { add_item, fresh_business, movement_data, stored_data, stored_record } from '../../test/stock_business';
import { add_record } from '../../test/workflow_fixtures';
import { new_work_order_form } from './work_order_form';
import { LINKED_WORK_ORDER_DELETE_MESSAGE, form_data_with_lines, type PartsFormLine } from './work_order_rules';
import { delete_work_order, reserve_parts, save_work_order, start_work_order_form } from './work_order_save';

let ws: string;
let item: ModuleRecord;

beforeEach(async () => {
  ws = await fresh_business();
  item = await add_item(ws, { sku: 'VAL-1', item: 'Valve', on_hand: '5', reserved: '0', cost: '4.10', price: '9' });
});

const at_nine = new Date(2025, 2, 14, 9, 5, 2);

function line(quantity: number): PartsFormLine {
  return { id: 'line-1', inventory_id: item.id, sku: 'VAL-1', item: 'Valve', quantity, unit_cost: 4.1, unit_price: 9 };
}

function form(extra: RecordData = {}, quantity = 2): RecordData {
  const base = { ...new_work_order_form(at_nine), customer: 'Ada', scheduled: '2025-03-14T10:00', ...extra };
  return form_data_with_lines(base, [line(quantity)]);
}

async function saved_work_order(extra: RecordData = {}): Promise<ModuleRecord> {
  const id = await save_work_order(ws, form(extra), start_work_order_form(null), at_nine);
  return stored_record(ws, 'work-orders', id);
}

describe('save_work_order', () => {
  it('creates a work order with its number, status and parts totals', async () => {
    const record = await saved_work_order({ number: '' });
    expect(parse_record_data(record.data_json)).toMatchObject({
      number: 'WO-20250314-090502',
      status: 'Scheduled',
      parts_cost: '8.20',
      parts_price: '18.00',
    });
  });

  it('refuses an edit of a work order changed since it was listed, keeping the other change', async () => {
    const record = await saved_work_order();
    const session = start_work_order_form(record);
    const elsewhere = { ...parse_record_data(record.data_json), technician: 'Sam' };
    await update_module_record(record.id, elsewhere, record.data_json);

    await expect(save_work_order(ws, { ...elsewhere, notes: 'Gate 4' }, session)).rejects.toThrow(/changed/i);
    expect(await stored_data(ws, 'work-orders', record.id)).toEqual(elsewhere);
  });

  it('refuses a work order for a job billed through checkout, writing nothing', async () => {
    await add_record(ws, 'retail-sales', { job_id: 'job-1', status: 'paid' });
    await expect(
      save_work_order(ws, form({ job_id: 'job-1', source_job_id: 'job-1' }), start_work_order_form(null)),
    ).rejects.toThrow(JOB_HAS_CHECKOUT_RECEIPT_MESSAGE);
    expect(await list_module_records(ws, 'work-orders')).toHaveLength(0);
  });
});

describe('the stock of a work order', () => {
  it('reserves once, however often Reserve is pressed', async () => {
    const record = await saved_work_order();
    await reserve_parts(ws, record);
    await expect(reserve_parts(ws, record)).rejects.toThrow();
    await reserve_parts(ws, record).catch(() => undefined);

    expect(await stored_data(ws, 'inventory', item.id)).toMatchObject({ on_hand: '5', reserved: '2' });
    expect(await movement_data(ws)).toHaveLength(1);
    expect(await stored_data(ws, 'work-orders', record.id)).toHaveProperty('inventory_reserved_at');
  });
});

describe('delete_work_order', () => {
  it.each([
    ['an invoice made from it', 'invoices', 'source_work_order_id', {}],
    ['an appointment', 'calendar', 'work_order_id', {}],
    ['an appointment cancelled years ago', 'calendar', 'work_order_id', { date: '2019-01-02', status: 'Cancelled' }],
  ])('keeps a work order that %s links', async (_case, module_id, key, extra) => {
    const record = await saved_work_order();
    await add_record(ws, module_id, { ...extra, [key]: record.id });
    expect(await delete_work_order(ws, record.id)).toBe(LINKED_WORK_ORDER_DELETE_MESSAGE);
    expect(await list_module_records(ws, 'work-orders')).toHaveLength(1);
  });

  it('deletes a work order nothing links', async () => {
    const record = await saved_work_order();
    await add_record(ws, 'invoices', { source_work_order_id: 'another' });
    expect(await delete_work_order(ws, record.id)).toBeNull();
    expect(await list_module_records(ws, 'work-orders')).toHaveLength(0);
  });
});
