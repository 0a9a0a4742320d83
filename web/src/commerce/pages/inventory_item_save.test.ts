import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { list_module_records, RecordChangedError, update_module_record } from '../../data/store';
import type { ModuleRecord } from '../../data/types';
import { add_item, fresh_business, movement_data, stored_data, stored_record } from '../../test/stock_business';
import { adjust_stock } from '../adjust_stock';
import { register_shared_inventory_service, type SharedInventoryService } from '../inventory_mode';
import {
  NEW_ITEM_FORM,
  inventory_item_data,
  save_inventory_item,
  start_item_edit,
  start_new_item,
} from './inventory_item_save';

vi.mock('../adjust_stock', async (importOriginal) => {
  const real = await importOriginal<typeof import('../adjust_stock')>();
  return { ...real, adjust_stock: vi.fn(real.adjust_stock) };
});

let ws: string;
beforeEach(async () => {
  ws = await fresh_business();
});
afterEach(() => {
  register_shared_inventory_service(null);
  vi.mocked(adjust_stock).mockClear();
});

describe('inventory_item_data', () => {
  it.each([
    [
      null,
      { on_hand: '7.5', reorder_point: 'x', cost: '-2', price: '12.5' },
      { on_hand: '7.5', reserved: '0', reorder_point: '0', cost: '0', price: '12.5' },
    ],
    [
      { on_hand: '10', reserved: '6', stock_version: '3' },
      { on_hand: '4' },
      { on_hand: '4', reserved: '4', stock_version: '3' },
    ],
    [{ on_hand: '10', reserved: '6' }, { on_hand: '8' }, { on_hand: '8', reserved: '6' }],
    [{ on_hand: '10', reserved: '6' }, { on_hand: '-1' }, { on_hand: '0', reserved: '0' }],
    [null, { on_hand: '0.0004' }, { on_hand: '0', reserved: '0' }],
  ])('stored %j with form %j', (stored, form, expected) => {
    expect(inventory_item_data(stored, form)).toMatchObject(expected);
  });
});

describe('save_inventory_item, local', () => {
  it('adds an item with its opening stock: one "Opening stock" movement, on hand as entered', async () => {
    const session = start_new_item();
    const saved = await save_inventory_item(ws, session, { ...NEW_ITEM_FORM, item: 'Copper pipe', on_hand: '10' });
    expect(saved.id).toBe(`rec_recovery_${session.uuid}`);
    expect(await stored_data(ws, 'inventory', saved.id)).toMatchObject({
      item: 'Copper pipe',
      on_hand: '10',
      reserved: '0',
    });
    expect(await movement_data(ws)).toMatchObject([
      {
        inventory_id: saved.id,
        source_id: `opening-stock:${saved.id}`,
        type: 'Correction +',
        quantity: '10',
        balance_after: '10',
        reference: 'Opening stock',
        notes: 'Initial inventory quantity',
      },
    ]);
  });

  it('posts no opening movement for an item added with nothing on hand', async () => {
    await save_inventory_item(ws, start_new_item(), { ...NEW_ITEM_FORM, item: 'Gasket' });
    expect(await movement_data(ws)).toEqual([]);
  });

  it('retried after a failed opening movement, makes no second item and posts the opening once', async () => {
    const session = start_new_item();
    const form = { ...NEW_ITEM_FORM, item: 'Copper pipe', on_hand: '10' };
    vi.mocked(adjust_stock).mockRejectedValueOnce(new Error('The disk is full.'));
    await expect(save_inventory_item(ws, session, form)).rejects.toThrow('The disk is full.');
    await save_inventory_item(ws, session, form);
    // Saved again after a lost answer: nothing more is written.
    await save_inventory_item(ws, session, form);
    expect((await list_module_records(ws, 'inventory')).map((row) => row.id)).toEqual([`rec_recovery_${session.uuid}`]);
    expect(await movement_data(ws)).toHaveLength(1);
    expect(await stored_data(ws, 'inventory', `rec_recovery_${session.uuid}`)).toMatchObject({ on_hand: '10' });
  });

  it('writes a count edit directly, capping reserved, with no movement', async () => {
    const item = await add_item(ws, { item: 'Valve', on_hand: '10', reserved: '6' });
    await save_inventory_item(ws, start_item_edit(item), { item: 'Valve', on_hand: '4' });
    expect(await stored_data(ws, 'inventory', item.id)).toMatchObject({ on_hand: '4', reserved: '4' });
    expect(await movement_data(ws)).toEqual([]);
  });

  it('refuses an edit of an item changed since the dialog opened', async () => {
    const item = await add_item(ws, { item: 'Valve', on_hand: '10' });
    const session = start_item_edit(item);
    await update_module_record(item.id, { item: 'Valve', on_hand: '11' }, item.data_json);
    await expect(save_inventory_item(ws, session, { item: 'Valve', on_hand: '4' })).rejects.toThrow(
      new RecordChangedError().message,
    );
    expect(await stored_data(ws, 'inventory', item.id)).toMatchObject({ on_hand: '11' });
  });
});

describe('save_inventory_item, shared', () => {
  function shared(product: SharedInventoryService['product']) {
    const stock_adjust = vi.fn<SharedInventoryService['stock_adjust']>(async (request) => {
      const row = await stored_record(ws, 'inventory', request.inventory_id);
      return { row, movement: row, data: { on_hand: '4' } };
    });
    register_shared_inventory_service({
      uses_shared_inventory: () => true,
      stock_adjust,
      product,
      job_billing: vi.fn(),
    });
    return stock_adjust;
  }

  it('saves the product through the service and posts a changed count as a correction', async () => {
    const item = await add_item(ws, { item: 'Valve', on_hand: '10', reserved: '6', stock_version: '7' });
    const product = vi.fn(async ({ id }: { id: string }): Promise<ModuleRecord> => stored_record(ws, 'inventory', id));
    const stock_adjust = shared(product);
    const saved = await save_inventory_item(ws, start_item_edit(item), { item: 'Valve', on_hand: '4' });
    expect(product).toHaveBeenCalledWith({
      workspaceId: ws,
      id: item.id,
      data: expect.objectContaining({ on_hand: '4', reserved: '4', stock_version: '7' }),
    });
    expect(stock_adjust).toHaveBeenCalledWith({
      workspaceId: ws,
      inventory_id: item.id,
      type: 'Correction -',
      quantity: 6,
      source_id: `edit-stock:${item.id}:7:4`,
      reference: 'Inventory count correction',
      notes: '',
      expected_version: '7',
    });
    expect(JSON.parse(saved.data_json)).toEqual({ on_hand: '4' });
    // Nothing is written locally in shared mode.
    expect(await movement_data(ws)).toEqual([]);
  });

  it('creates a new product under an id fixed when the dialog opened, without a correction', async () => {
    const product = vi.fn(async ({ id }: { id: string }): Promise<ModuleRecord> => ({
      ...(await add_item(ws, {})),
      id,
    }));
    const stock_adjust = shared(product);
    const session = start_new_item();
    await save_inventory_item(ws, session, { ...NEW_ITEM_FORM, item: 'Tape', on_hand: '3' });
    await save_inventory_item(ws, session, { ...NEW_ITEM_FORM, item: 'Tape', on_hand: '3' });
    expect(product.mock.calls.map(([request]) => request.id)).toEqual([`rec_${session.uuid}`, `rec_${session.uuid}`]);
    expect(stock_adjust).not.toHaveBeenCalled();
  });
});
