import { beforeEach, describe, expect, it } from 'vitest';
import type { ModuleRecord, RecordData } from '../data/types';
import { add_item, fresh_business, movement_data, stored_data, stored_record } from '../test/stock_business';
import { add_record } from '../test/workflow_fixtures';
import { adjust_stock } from './adjust_stock';
import {
  assert_stock_sufficient,
  consume_work_order_stock,
  release_work_order_stock,
  reserve_work_order_stock,
  unposted_work_order_lines,
  work_order_source_prefix,
} from './work_order_stock';

const DIFFERS =
  'This work order has an inventory movement with different details. Review its movement history before retrying.';

let ws: string;
let pipe: ModuleRecord;
let valve: ModuleRecord;

beforeEach(async () => {
  ws = await fresh_business();
  pipe = await add_item(ws, { item: 'Copper pipe', sku: 'CP-1', on_hand: '10', reserved: '0' });
  valve = await add_item(ws, { item: '', sku: 'VLV-2', on_hand: '3', reserved: '1' });
});

function lines_json(
  ...lines: { id: string; inventory_id: string; quantity: number; unit_cost?: number; unit_price?: number }[]
) {
  return JSON.stringify(lines);
}

async function work_order(data: RecordData): Promise<ModuleRecord> {
  return add_record(ws, 'work-orders', { number: 'WO-7', status: 'Scheduled', ...data });
}

async function reread(order: ModuleRecord): Promise<ModuleRecord> {
  return stored_record(ws, 'work-orders', order.id);
}

async function figures(item: ModuleRecord): Promise<[string, string]> {
  const data = await stored_data(ws, 'inventory', item.id);
  return [data.on_hand, data.reserved];
}

const two_lines = () =>
  lines_json(
    { id: 'l1', inventory_id: pipe.id, quantity: 2.5, unit_cost: 1.005, unit_price: 3 },
    { id: 'l2', inventory_id: valve.id, quantity: 1, unit_cost: 0.1, unit_price: 0.2 },
  );

describe('work-order stock', () => {
  it('reserves, releases and reserves again under new source ids', async () => {
    let order = await work_order({ inventory_lines_json: two_lines() });
    const reservedAt = await reserve_work_order_stock(ws, order);
    order = await reread(order);
    expect(JSON.parse(order.data_json)).toMatchObject({
      inventory_reserved_at: reservedAt,
      parts_cost: '2.61',
      parts_price: '7.7',
      status: 'Scheduled',
    });
    expect(await figures(pipe)).toEqual(['10', '2.5']);
    expect(await figures(valve)).toEqual(['3', '2']);
    expect((await movement_data(ws)).map((m) => [m.source_id, m.type, m.quantity, m.reference, m.notes])).toEqual([
      [`work-order:${order.id}:reserve:l1`, 'Reserve', '2.5', 'WO-7', 'Reserved for WO-7'],
      [`work-order:${order.id}:reserve:l2`, 'Reserve', '1', 'WO-7', 'Reserved for WO-7'],
    ]);

    await expect(reserve_work_order_stock(ws, order)).rejects.toThrow(
      'Inventory is already reserved for this work order.',
    );

    const releasedAt = await release_work_order_stock(ws, order);
    order = await reread(order);
    expect(JSON.parse(order.data_json)).toMatchObject({ inventory_reserved_at: '', inventory_released_at: releasedAt });
    expect(await figures(pipe)).toEqual(['10', '0']);
    expect(await figures(valve)).toEqual(['3', '1']);

    await reserve_work_order_stock(ws, order);
    const movements = await movement_data(ws);
    expect(movements.map((m) => [m.type, m.source_id])).toEqual([
      ['Reserve', `work-order:${order.id}:reserve:l1`],
      ['Reserve', `work-order:${order.id}:reserve:l2`],
      ['Release', `work-order:${order.id}:release:l1`],
      ['Release', `work-order:${order.id}:release:l2`],
      ['Reserve', `work-order:${order.id}:after-release:${releasedAt}:reserve:l1`],
      ['Reserve', `work-order:${order.id}:after-release:${releasedAt}:reserve:l2`],
    ]);
    expect(movements[2]).toMatchObject({ quantity: '-2.5', notes: 'Reservation released for WO-7' });
  });

  it('consumes a reserved work order: releases, then uses each line', async () => {
    let order = await work_order({ inventory_lines_json: two_lines() });
    await reserve_work_order_stock(ws, order);
    order = await reread(order);
    const consumedAt = await consume_work_order_stock(ws, order);
    expect(JSON.parse((await reread(order)).data_json)).toMatchObject({
      status: 'Completed',
      inventory_reserved_at: '',
      inventory_consumed_at: consumedAt,
      parts_cost: '2.61',
      parts_price: '7.7',
    });
    expect(await figures(pipe)).toEqual(['7.5', '0']);
    expect(await figures(valve)).toEqual(['2', '1']);
    const prefix = `work-order:${order.id}`;
    expect((await movement_data(ws)).slice(2).map((m) => [m.type, m.source_id, m.quantity, m.notes])).toEqual([
      ['Release', `${prefix}:consume-release:l1`, '-2.5', 'Released reservation before consumption for WO-7'],
      ['Use', `${prefix}:consume:l1`, '-2.5', 'Used on WO-7'],
      ['Release', `${prefix}:consume-release:l2`, '-1', 'Released reservation before consumption for WO-7'],
      ['Use', `${prefix}:consume:l2`, '-1', 'Used on WO-7'],
    ]);
    order = await reread(order);
    await expect(consume_work_order_stock(ws, order)).rejects.toThrow(
      'Inventory has already been consumed for this work order.',
    );
    await expect(reserve_work_order_stock(ws, order)).rejects.toThrow(
      'Inventory has already been consumed for this work order.',
    );
    await expect(release_work_order_stock(ws, order)).rejects.toThrow(
      'Consumed inventory cannot be released back through this work order. Post a Return stock movement instead.',
    );
  });

  it('consumes an unreserved work order without releasing anything', async () => {
    const order = await work_order({
      inventory_lines_json: lines_json({ id: 'l1', inventory_id: pipe.id, quantity: 4 }),
    });
    await consume_work_order_stock(ws, order);
    expect((await movement_data(ws)).map((m) => m.type)).toEqual(['Use']);
    expect(await figures(pipe)).toEqual(['6', '0']);
  });

  it.each([
    ['reserve', reserve_work_order_stock, 'Add at least one inventory item to the work order first.'],
    ['release', release_work_order_stock, 'This work order has no inventory lines.'],
    ['consume', consume_work_order_stock, 'Add at least one inventory item to the work order first.'],
  ])('refuses to %s a work order without usable lines', async (_label, operation, message) => {
    const order = await work_order({
      inventory_lines_json: lines_json({ id: 'l1', inventory_id: pipe.id, quantity: 0 }),
    });
    await expect(operation(ws, order)).rejects.toThrow(message);
    expect(await reread(order)).toEqual(order);
  });

  it.each([
    // The valve has 3 on hand, 1 of them reserved elsewhere: 2 available.
    ['reserve', reserve_work_order_stock, [1.5, 1.5], 'VLV-2 needs 3 units but only 2 are available.'],
    ['consume', consume_work_order_stock, [1.5, 1.5, 0.001], 'VLV-2 needs 3.001 units but only 3 are on hand.'],
  ] as const)(
    'checks the stock of all lines before posting any (%s)',
    async (_label, operation, valveLines, message) => {
      const order = await work_order({
        inventory_lines_json: lines_json(
          { id: 'l1', inventory_id: pipe.id, quantity: 1 },
          ...valveLines.map((quantity, i) => ({ id: `v${i}`, inventory_id: valve.id, quantity })),
        ),
      });
      await expect(operation(ws, order)).rejects.toThrow(message);
      expect(await movement_data(ws)).toEqual([]);
    },
  );

  it('completes an interrupted reservation without posting a line twice', async () => {
    let order = await work_order({ inventory_lines_json: two_lines() });
    // The first line was reserved before the operation stopped.
    await adjust_stock({
      workspaceId: ws,
      inventoryRecordId: pipe.id,
      type: 'Reserve',
      quantity: 2.5,
      sourceId: `work-order:${order.id}:reserve:l1`,
    });
    await reserve_work_order_stock(ws, order);
    expect((await movement_data(ws)).map((m) => m.source_id)).toEqual([
      `work-order:${order.id}:reserve:l1`,
      `work-order:${order.id}:reserve:l2`,
    ]);
    expect(await figures(pipe)).toEqual(['10', '2.5']);
    order = await reread(order);
    expect(JSON.parse(order.data_json).inventory_reserved_at).not.toBe('');
  });

  it('releases a reservation left by an interrupted reserve', async () => {
    const order = await work_order({ inventory_lines_json: two_lines() });
    await adjust_stock({
      workspaceId: ws,
      inventoryRecordId: pipe.id,
      type: 'Reserve',
      quantity: 2.5,
      sourceId: `work-order:${order.id}:reserve:l1`,
    });
    await release_work_order_stock(ws, order);
    expect((await movement_data(ws)).map((m) => m.source_id)).toEqual([
      `work-order:${order.id}:reserve:l1`,
      `work-order:${order.id}:release:l1`,
    ]);
    expect(await figures(pipe)).toEqual(['10', '0']);
  });

  it('does not release a line twice after an interrupted consumption', async () => {
    // Another job holds 3 of the pipe; this work order reserves 2.5 more.
    await adjust_stock({
      workspaceId: ws,
      inventoryRecordId: pipe.id,
      type: 'Reserve',
      quantity: 3,
      sourceId: 'work-order:other:reserve:x',
    });
    let order = await work_order({ inventory_lines_json: two_lines() });
    await reserve_work_order_stock(ws, order);
    order = await reread(order);
    // Consumption stopped after releasing the first line's reservation.
    await adjust_stock({
      workspaceId: ws,
      inventoryRecordId: pipe.id,
      type: 'Release',
      quantity: 2.5,
      sourceId: `work-order:${order.id}:consume-release:l1`,
    });
    expect(await figures(pipe)).toEqual(['10', '3']);

    await release_work_order_stock(ws, order);
    // The other job keeps its 3; only the valve line is released now.
    expect(await figures(pipe)).toEqual(['10', '3']);
    expect(await figures(valve)).toEqual(['3', '1']);
    expect((await movement_data(ws)).filter((m) => m.type === 'Release').map((m) => m.source_id)).toEqual([
      `work-order:${order.id}:consume-release:l1`,
      `work-order:${order.id}:release:l2`,
    ]);
  });

  it('refuses a release once an interrupted consumption used a line, and finishes the consumption', async () => {
    let order = await work_order({ inventory_lines_json: two_lines() });
    await reserve_work_order_stock(ws, order);
    order = await reread(order);
    const prefix = work_order_source_prefix(order, JSON.parse(order.data_json));
    await adjust_stock({
      workspaceId: ws,
      inventoryRecordId: pipe.id,
      type: 'Release',
      quantity: 2.5,
      sourceId: `${prefix}:consume-release:l1`,
    });
    await adjust_stock({
      workspaceId: ws,
      inventoryRecordId: pipe.id,
      type: 'Use',
      quantity: 2.5,
      sourceId: `${prefix}:consume:l1`,
    });

    await expect(release_work_order_stock(ws, order)).rejects.toThrow(
      "Part of this work order's inventory was already used. Consume inventory again to finish it; releasing now would let the same parts be used twice.",
    );
    await consume_work_order_stock(ws, order);
    expect(await figures(pipe)).toEqual(['7.5', '0']);
    expect(await figures(valve)).toEqual(['2', '1']);
    expect((await movement_data(ws)).map((m) => m.source_id.slice(prefix.length))).toEqual([
      ':reserve:l1',
      ':reserve:l2',
      ':consume-release:l1',
      ':consume:l1',
      ':consume-release:l2',
      ':consume:l2',
    ]);
  });

  it('refuses an operation whose recorded movement for a line differs', async () => {
    const order = await work_order({ inventory_lines_json: two_lines() });
    await adjust_stock({
      workspaceId: ws,
      inventoryRecordId: pipe.id,
      type: 'Reserve',
      quantity: 2,
      sourceId: `work-order:${order.id}:reserve:l1`,
    });
    await expect(reserve_work_order_stock(ws, order)).rejects.toThrow(DIFFERS);
    expect(await movement_data(ws)).toHaveLength(1);
  });

  it('keeps posted movements when the work order changed meanwhile, and a retry completes it', async () => {
    const order = await work_order({ inventory_lines_json: two_lines() });
    const stale = { ...order, data_json: JSON.stringify({ ...JSON.parse(order.data_json), status: 'Old' }) };
    await expect(reserve_work_order_stock(ws, stale)).rejects.toThrow('This record changed or is no longer available.');
    expect(await movement_data(ws)).toHaveLength(2);
    await reserve_work_order_stock(ws, order);
    expect(await movement_data(ws)).toHaveLength(2);
    expect(JSON.parse((await reread(order)).data_json).inventory_reserved_at).not.toBe('');
  });

  it('gives each release a later time than the one before', async () => {
    const future = new Date(Date.now() + 60_000).toISOString();
    const order = await work_order({ inventory_lines_json: two_lines(), inventory_released_at: future });
    const releasedAt = await release_work_order_stock(ws, order);
    expect(Date.parse(releasedAt)).toBe(Date.parse(future) + 1);
    const other = await work_order({ inventory_lines_json: two_lines(), inventory_released_at: 'garbled' });
    const now = Date.now();
    expect(Date.parse(await release_work_order_stock(ws, other))).toBeGreaterThanOrEqual(now);
  });
});

describe('unposted_work_order_lines', () => {
  const lines = [
    { id: 'a', inventory_id: 'rec_1', quantity: 2 },
    { id: 'b', inventory_id: 'rec_2', quantity: 1.0004 },
  ];
  it.each<[string, RecordData[], 'reserve' | 'consume', string[]]>([
    ['nothing recorded', [], 'reserve', ['a', 'b']],
    [
      'one line reserved',
      [{ source_id: 'p:reserve:a', inventory_id: 'rec_1', type: 'Reserve', quantity: '2' }],
      'reserve',
      ['b'],
    ],
    [
      'a reserve does not count as consumed',
      [{ source_id: 'p:reserve:a', inventory_id: 'rec_1', type: 'Reserve', quantity: '2' }],
      'consume',
      ['a', 'b'],
    ],
    [
      'one line used',
      [{ source_id: 'p:consume:b', inventory_id: 'rec_2', type: 'Use', quantity: '-1' }],
      'consume',
      ['a'],
    ],
    [
      'the same quantity written longer',
      [{ source_id: 'p:reserve:a', inventory_id: 'rec_1', type: 'Reserve', quantity: '2.000' }],
      'reserve',
      ['b'],
    ],
    [
      'another prefix',
      [{ source_id: 'q:reserve:a', inventory_id: 'rec_9', type: 'Use', quantity: '7' }],
      'reserve',
      ['a', 'b'],
    ],
  ])('%s', (_label, movements, kind, pending) => {
    expect(unposted_work_order_lines('p', lines, movements, kind).map((line) => line.id)).toEqual(pending);
  });

  it.each([
    ['another item', { inventory_id: 'rec_9', type: 'Reserve', quantity: '2' }],
    ['another type', { inventory_id: 'rec_1', type: 'Receive', quantity: '2' }],
    ['another quantity', { inventory_id: 'rec_1', type: 'Reserve', quantity: '3' }],
    ['a negative quantity', { inventory_id: 'rec_1', type: 'Reserve', quantity: '-2' }],
    ['an unreadable quantity', { inventory_id: 'rec_1', type: 'Reserve', quantity: 'two' }],
  ])('refuses a recorded movement with %s', (_label, recorded) => {
    expect(() => unposted_work_order_lines('p', lines, [{ source_id: 'p:reserve:a', ...recorded }], 'reserve')).toThrow(
      DIFFERS,
    );
  });
});

describe('assert_stock_sufficient', () => {
  const item = (id: string, data: RecordData): ModuleRecord => ({
    id,
    workspace_id: 'ws',
    module_id: 'inventory',
    data_json: JSON.stringify(data),
    created_at: '',
    updated_at: '',
  });
  const items = [
    item('rec_1', { item: 'Fuse', on_hand: '0.3', reserved: '0.1' }),
    item('rec_2', { sku: 'F-2', on_hand: '-1' }),
    item('rec_3', { on_hand: '4', reserved: '4' }),
  ];
  it.each([
    [
      'enough',
      [
        { inventory_id: 'rec_1', quantity: 0.1 },
        { inventory_id: 'rec_1', quantity: 0.1 },
      ],
      'available',
      null,
    ],
    [
      'summed over lines',
      [
        { inventory_id: 'rec_1', quantity: 0.1 },
        { inventory_id: 'rec_1', quantity: 0.2 },
      ],
      'available',
      'Fuse needs 0.3 units but only 0.2 are available.',
    ],
    [
      'on hand basis',
      [
        { inventory_id: 'rec_1', quantity: 0.1 },
        { inventory_id: 'rec_1', quantity: 0.2 },
      ],
      'on_hand',
      null,
    ],
    ['named by sku', [{ inventory_id: 'rec_2', quantity: 1 }], 'on_hand', 'F-2 needs 1 units but only 0 are on hand.'],
    [
      'unnamed',
      [{ inventory_id: 'rec_3', quantity: 1 }],
      'available',
      'Inventory item needs 1 units but only 0 are available.',
    ],
    [
      'missing item first seen',
      [
        { inventory_id: 'rec_gone', quantity: 1 },
        { inventory_id: 'rec_3', quantity: 9 },
      ],
      'available',
      'One of the selected inventory items no longer exists.',
    ],
    ['non-numbers count as 0', [{ inventory_id: 'rec_3', quantity: Number.NaN }], 'available', null],
  ] as const)('%s', (_label, lines, basis, message) => {
    const check = () => assert_stock_sufficient(lines, basis, items);
    if (message) expect(check).toThrow(message);
    else expect(check).not.toThrow();
  });
});
