import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { update_module_record } from '../data/store';
import { add_item, fresh_business, movement_data, stored_data, stored_record } from '../test/stock_business';
import { adjust_stock } from './adjust_stock';
import { register_shared_inventory_service } from './inventory_mode';

const DIFFERENT =
  'This inventory operation was already recorded with different details. Review its movement history before retrying.';

let ws: string;
beforeEach(async () => {
  ws = await fresh_business();
});

describe('adjust_stock, local', () => {
  it('posts a Use: lowers on hand, caps reserved and records the movement', async () => {
    const item = await add_item(ws, {
      item: 'Capacitor',
      sku: 'CAP-45',
      location: 'Van 2',
      on_hand: '5',
      reserved: '4',
      cost: '18.5',
    });
    const result = await adjust_stock({
      workspaceId: ws,
      inventoryRecordId: item.id,
      type: 'Use',
      quantity: 3,
      reference: 'WO-7',
      notes: 'Swap',
      sourceId: 'manual:1',
    });
    expect(result?.row).toEqual(item);
    expect(result?.data).toEqual({
      item: 'Capacitor',
      sku: 'CAP-45',
      location: 'Van 2',
      on_hand: '2',
      reserved: '2',
      cost: '18.5',
    });
    expect(await stored_data(ws, 'inventory', item.id)).toEqual(result?.data);
    const [movement] = await movement_data(ws);
    expect(movement).toEqual({
      date: expect.stringMatching(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/),
      inventory_id: item.id,
      source_id: 'manual:1',
      sku: 'CAP-45',
      item: 'Capacitor',
      type: 'Use',
      quantity: '-3',
      balance_after: '2',
      reserved_after: '2',
      location: 'Van 2',
      reference: 'WO-7',
      notes: 'Swap',
    });
    expect(Object.keys(movement)).toEqual([
      'date',
      'inventory_id',
      'source_id',
      'sku',
      'item',
      'type',
      'quantity',
      'balance_after',
      'reserved_after',
      'location',
      'reference',
      'notes',
    ]);
  });

  it.each([
    // type, quantity, on hand, reserved -> on hand, reserved, recorded quantity
    ['Receive', 0.1, '0.2', '0', '0.3', '0', '0.1'],
    ['Receive', 1.005, '1.005', '0', '2.01', '0', '1.005'],
    ['Receive', 2.0004, '1', '', '3', '0', '2'],
    ['Correction -', -3, '1,250', '10', '1247', '10', '-3'],
    ['Reserve', 0.125, '1', '0.5', '1', '0.625', '0.125'],
    ['Release', 0.5, '1', '0.625', '1', '0.125', '-0.5'],
    ['Damage', 1, '-4', '2', null, null, null],
    ['Receive', 2, '-4', '-1', '2', '0', '2'],
    ['Receive', 1, 'none', 'n/a', '1', '0', '1'],
  ])('%s of %j from %j/%j', async (type, quantity, onHand, reserved, nextOnHand, nextReserved, recorded) => {
    const item = await add_item(ws, { item: 'Pipe', on_hand: onHand, reserved });
    const posting = adjust_stock({ workspaceId: ws, inventoryRecordId: item.id, type, quantity });
    if (nextOnHand === null) {
      await expect(posting).rejects.toThrow('Only 0 units are currently on hand.');
      expect(await movement_data(ws)).toEqual([]);
      return;
    }
    await posting;
    expect(await stored_data(ws, 'inventory', item.id)).toMatchObject({ on_hand: nextOnHand, reserved: nextReserved });
    const [movement] = await movement_data(ws);
    expect(movement).toMatchObject({
      quantity: recorded,
      balance_after: nextOnHand,
      reserved_after: nextReserved,
      source_id: '',
    });
  });

  it.each([
    ['Reserve', 2, 'There is not enough available stock to reserve that quantity.'],
    ['Release', 5, 'Only 4 units are currently reserved.'],
    ['Use', 6, 'Only 5 units are currently on hand.'],
    ['Use', 0, 'Quantity must be greater than zero.'],
    ['Use', Number.NaN, 'Quantity must be greater than zero.'],
    ['Use', Number.POSITIVE_INFINITY, 'Quantity must be greater than zero.'],
    ['Receive', 0.0004, 'Quantity must be greater than zero.'],
  ])('refuses %s of %j with on hand 5 and reserved 4', async (type, quantity, message) => {
    const item = await add_item(ws, { item: 'Pipe', on_hand: '5', reserved: '4' });
    await expect(adjust_stock({ workspaceId: ws, inventoryRecordId: item.id, type, quantity })).rejects.toThrow(
      message,
    );
    expect(await stored_record(ws, 'inventory', item.id)).toEqual(item);
    expect(await movement_data(ws)).toEqual([]);
  });

  it('refuses a missing item and a stale stock version', async () => {
    await expect(
      adjust_stock({ workspaceId: ws, inventoryRecordId: 'rec_gone', type: 'Receive', quantity: 1 }),
    ).rejects.toThrow('Inventory item was not found.');
    const item = await add_item(ws, { item: 'Pipe', on_hand: '5', stock_version: '3' });
    await expect(
      adjust_stock({ workspaceId: ws, inventoryRecordId: item.id, type: 'Receive', quantity: 1, expectedVersion: '2' }),
    ).rejects.toThrow('Inventory changed. Reload the item before retrying.');
    await adjust_stock({
      workspaceId: ws,
      inventoryRecordId: item.id,
      type: 'Receive',
      quantity: 1,
      expectedVersion: '3',
    });
    const plain = await add_item(ws, { item: 'Tap', on_hand: '1' });
    await adjust_stock({
      workspaceId: ws,
      inventoryRecordId: plain.id,
      type: 'Receive',
      quantity: 1,
      expectedVersion: '0',
    });
    // Local mode never changes the version.
    expect(await stored_data(ws, 'inventory', item.id)).toMatchObject({ on_hand: '6', stock_version: '3' });
  });

  it('records the opening movement of a new item without doubling its count', async () => {
    const item = await add_item(ws, { item: 'Valve', on_hand: '10' });
    await adjust_stock({
      workspaceId: ws,
      inventoryRecordId: item.id,
      type: 'Correction +',
      quantity: 10,
      reference: 'Opening stock',
      sourceId: `opening-stock:${item.id}`,
    });
    expect(await stored_data(ws, 'inventory', item.id)).toMatchObject({ on_hand: '10' });
    expect(await movement_data(ws)).toMatchObject([
      { type: 'Correction +', quantity: '10', balance_after: '10', reference: 'Opening stock' },
    ]);
  });

  it('posts a retried operation once and refuses it with other details', async () => {
    const item = await add_item(ws, { item: 'Valve', on_hand: '5' });
    const request = { workspaceId: ws, inventoryRecordId: item.id, type: 'Use', quantity: 2, sourceId: 'manual:abc' };
    expect(await adjust_stock(request)).not.toBeNull();
    // The answer was lost and the dialog sends the same operation again.
    expect(await adjust_stock(request)).toBeNull();
    expect(await adjust_stock({ ...request, quantity: -2 })).toBeNull();
    for (const changed of [{ type: 'Damage' }, { quantity: 3 }, { inventoryRecordId: 'rec_other' }]) {
      await expect(adjust_stock({ ...request, ...changed })).rejects.toThrow(DIFFERENT);
    }
    expect(await movement_data(ws)).toHaveLength(1);
    expect(await stored_data(ws, 'inventory', item.id)).toMatchObject({ on_hand: '3' });
  });

  it('answers null when the same operation is recorded between its check and its write', async () => {
    const item = await add_item(ws, { item: 'Valve', on_hand: '5' });
    const request = {
      workspaceId: ws,
      inventoryRecordId: item.id,
      type: 'Receive',
      quantity: 2,
      sourceId: 'manual:race',
    };
    const [first, second] = await Promise.all([adjust_stock(request), adjust_stock(request)]);
    expect([first, second].filter((answer) => answer === null)).toHaveLength(1);
    expect(await movement_data(ws)).toHaveLength(1);
    expect(await stored_data(ws, 'inventory', item.id)).toMatchObject({ on_hand: '7' });
  });

  it('fails with the record-changed message when the item changed after it was read', async () => {
    const item = await add_item(ws, { item: 'Valve', on_hand: '5' });
    const [posting] = [
      adjust_stock({ workspaceId: ws, inventoryRecordId: item.id, type: 'Receive', quantity: 1 }),
      update_module_record(item.id, { item: 'Valve', on_hand: '9' }, item.data_json),
    ];
    await expect(posting).rejects.toThrow(
      'This record changed or is no longer available. Your changes were not saved. Keep your draft and reopen the record before retrying.',
    );
    expect(await movement_data(ws)).toEqual([]);
  });
});

describe('adjust_stock, shared', () => {
  afterEach(() => register_shared_inventory_service(null));

  it('hands the movement to the hosted service and answers its item', async () => {
    const row = {
      id: 'rec_1',
      workspace_id: ws,
      module_id: 'inventory',
      data_json: '{}',
      created_at: 'a',
      updated_at: 'a',
    };
    const stock_adjust = vi.fn(async () => ({ row, movement: { ...row, id: 'rec_m' }, data: { on_hand: '4' } }));
    register_shared_inventory_service({
      uses_shared_inventory: () => true,
      stock_adjust,
      product: vi.fn(),
      job_billing: vi.fn(),
    });

    expect(
      await adjust_stock({
        workspaceId: ws,
        inventoryRecordId: 'rec_1',
        type: 'Correction +',
        quantity: 4,
        reference: 'Opening stock',
        expectedVersion: '2',
      }),
    ).toEqual({ row, data: { on_hand: '4' } });
    expect(stock_adjust).toHaveBeenLastCalledWith({
      workspaceId: ws,
      inventory_id: 'rec_1',
      type: 'Opening',
      quantity: 4,
      source_id: expect.stringMatching(/^manual:[0-9a-f-]{36}$/),
      reference: 'Opening stock',
      notes: '',
      expected_version: '2',
    });

    await adjust_stock({
      workspaceId: ws,
      inventoryRecordId: 'rec_1',
      type: 'Use',
      quantity: -1,
      sourceId: 'manual:x',
      notes: 'n',
    });
    expect(stock_adjust).toHaveBeenLastCalledWith({
      workspaceId: ws,
      inventory_id: 'rec_1',
      type: 'Use',
      quantity: -1,
      source_id: 'manual:x',
      reference: '',
      notes: 'n',
    });
    expect(await movement_data(ws)).toEqual([]);
  });
});
