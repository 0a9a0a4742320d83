// manufacturing_command: completing a production order consumes the materials and adds only the
// good output to stock, in one step, through the request ledger.
import { beforeEach, describe, expect, it } from 'vitest';
import { ROLES, type Role } from './harness.js';
import { put_rows, record } from './fixtures.js';
import { BOLT, PAINT, command, data_of, item, movements_of, new_id, use_shop } from './commerce_fixtures.js';

const { backend, shop } = use_shop();

const CHAIR = 'rec_chair';
const RUN = 'rec_mo';

// Materials: 5 bolts (1 reserved) and 2 liters of paint; the chair starts with none on hand.
beforeEach(async () => {
  await put_rows(backend, 'module_records', [
    item(CHAIR, { item: 'Chair', sku: 'C-1', unit: 'Each', on_hand: '0', reserved: '0' }),
    record(RUN, 'ws_team', 'operations', { number: 'MO-7', product: 'Chair', status: 'Open', job_id: 'job-3' }),
  ]);
});

const production = (action: string, payload: Record<string, unknown>, role: Role = 'owner') =>
  command(backend, 'manufacturing_command', action, payload, shop.tokens[role]);

const material = (
  inventory_id: string,
  quantity: unknown,
  expected_unit = inventory_id === PAINT ? 'liter' : 'each',
) => ({
  inventory_id,
  quantity,
  expected_unit,
});

/** A reviewed completion built on the order as read now. */
async function completion(changes: Record<string, unknown> = {}, output: Record<string, unknown> = {}) {
  const overview = (await production('overview', {})).body;
  const order = overview.orders.find((o: { id: string }) => o.id === RUN);
  return {
    id: new_id(),
    order_id: RUN,
    expected_order_updated_at: order.updated_at,
    reviewed: true,
    inputs: [material(BOLT, 4), material(PAINT, 1.5)],
    output: { inventory_id: CHAIR, good_quantity: 2, scrap_quantity: 1, expected_unit: 'each', ...output },
    notes: 'Batch A',
    ...changes,
  };
}

const on_hand = async () => [
  (await data_of(backend, BOLT)).on_hand,
  (await data_of(backend, PAINT)).on_hand,
  (await data_of(backend, CHAIR)).on_hand,
];

describe('overview', () => {
  it('lists the production orders, the inventory, the recent completions and who may complete', async () => {
    const overview = (await production('overview', {})).body;
    expect(overview.orders.map((o: { id: string }) => o.id)).toEqual([RUN]);
    expect(overview.inventory.map((i: { id: string }) => i.id)).toEqual([BOLT, CHAIR, PAINT]);
    expect([overview.completions, overview.inventoryComplete]).toEqual([[], true]);
    expect((await production('overview', { order_search: 'mo-8' })).body.orders).toEqual([]);
    expect((await production('overview', { order_search: 'CHAIR' })).body.orders).toHaveLength(1);
    for (const role of ROLES) {
      const reply = await production('overview', {}, role);
      if (role === 'stranger') expect(reply.status).toBe(403);
      else expect(reply.body.canComplete, role).toBe(role === 'owner' || role === 'admin');
    }
  });
});

describe('complete', () => {
  it('consumes the materials once, adds only the good output and finishes the order', async () => {
    const request = await completion();
    const reply = await production('complete', request);
    expect(reply.status, reply.text).toBe(200);
    expect(reply.body.completion).toMatchObject({
      id: request.id,
      workspace_id: 'ws_team',
      order_id: RUN,
      status: 'posted',
      snapshot: {
        order_number: 'MO-7',
        inputs: [
          { inventory_id: BOLT, quantity: 4, unit: 'each', item: 'Bolt' },
          { inventory_id: PAINT, quantity: 1.5, unit: 'liter', item: 'Paint' },
        ],
        output: { inventory_id: CHAIR, good_quantity: 2, scrap_quantity: 1, unit: 'each', item: 'Chair' },
        notes: 'Batch A',
        job_id: 'job-3',
      },
    });
    expect(await on_hand()).toEqual(['1', '0.5', '2']);
    expect((await movements_of(backend, CHAIR)).map((m) => [m.type, m.quantity, m.reference])).toEqual([
      ['Receive', '2', 'MO-7'],
    ]);
    expect((await movements_of(backend, BOLT)).map((m) => [m.type, m.quantity])).toEqual([['Use', '-4']]);
    expect(await data_of(backend, RUN)).toMatchObject({
      status: 'Completed',
      completed_at: expect.stringMatching(/^\d{4}-/),
    });
    expect(reply.body.records.map((r: { module_id: string }) => r.module_id).sort()).toEqual([
      'inventory',
      'inventory',
      'inventory',
      'operations',
      'stock-movements',
      'stock-movements',
      'stock-movements',
    ]);
    const overview = (await production('overview', {}, 'viewer')).body;
    expect(overview.completions.map((c: { id: string }) => c.id)).toEqual([request.id]);

    const again = await production('complete', await completion());
    expect([again.status, again.body.message]).toEqual([409, 'This production order is already finished.']);
  });

  it('takes scrap alone, which adds nothing to stock', async () => {
    const reply = await production('complete', await completion({}, { good_quantity: 0, scrap_quantity: 2 }));
    expect(reply.status, reply.text).toBe(200);
    expect(await on_hand()).toEqual(['1', '0.5', '0']);
    expect(await movements_of(backend, CHAIR)).toEqual([]);
  });

  it('refuses materials beyond what is on hand and changes nothing', async () => {
    const reply = await production('complete', await completion({ inputs: [material(PAINT, 1), material(BOLT, 6)] }));
    expect([reply.status, reply.body.message]).toEqual([409, 'Only 5 units are currently on hand.']);
    expect(await on_hand()).toEqual(['5', '2', '0']);
    expect(await data_of(backend, RUN)).toMatchObject({ status: 'Open' });
  });

  it.each([
    [{ inputs: [material(CHAIR, 1)] }, {}, 'Use unique materials, separate from the finished product.'],
    [
      { inputs: [material(BOLT, 1), material(BOLT, 2)] },
      {},
      'Use unique materials, separate from the finished product.',
    ],
    [{}, { good_quantity: 0, scrap_quantity: 0 }, 'Record at least one good or scrap output.'],
    [{}, { good_quantity: 600_000, scrap_quantity: 400_001 }, 'Record at least one good or scrap output.'],
    [{ inputs: [material(BOLT, 1.5)] }, {}, 'Whole items require whole quantities.'],
    [{}, { good_quantity: 1.5 }, 'Whole items require whole quantities.'],
    [{ inputs: [material(PAINT, 0.0001)] }, {}, 'Enter quantities with up to three decimal places.'],
    [{ inputs: [material(PAINT, 1_000_001)] }, {}, 'Enter a valid actual quantity.'],
    [{ inputs: [material(PAINT, 0)] }, {}, 'Enter a valid actual quantity.'],
    [{ inputs: [material(PAINT, '1')] }, {}, 'Enter a valid actual quantity.'],
    [{ inputs: [material(BOLT, 1, 'Each')] }, {}, 'Review each material unit before completing production.'],
    [{ inputs: [material(BOLT, 1, 'liter')] }, {}, 'Review each material unit before completing production.'],
    [{}, { expected_unit: '' }, 'Review the finished product unit before completing production.'],
    [{}, { expected_unit: 'box' }, 'Review the finished product unit before completing production.'],
    [{ inputs: [material('rec_none', 1)] }, {}, 'Choose products already saved in this business inventory.'],
    [{ inputs: [] }, {}, 'Review the production order, actual materials and output.'],
    [{ reviewed: false }, {}, 'Review the production order, actual materials and output.'],
    [{ notes: 'n'.repeat(4001) }, {}, 'Review the production order, actual materials and output.'],
    [
      { expected_order_updated_at: '2000-01-01T00:00:00.000Z' },
      {},
      'This production order changed after it was chosen. Review it and submit the quantities again.',
    ],
    [{ order_id: 'rec_none' }, {}, 'Production order was not found.'],
  ])('refuses %j with output %j: %s', async (changes, output, message) => {
    const reply = await production('complete', await completion(changes, output));
    expect(reply.body.message).toBe(message);
    expect(await on_hand()).toEqual(['5', '2', '0']);
  });

  it('takes 100 materials and notes of 4,000 characters', async () => {
    const ids = Array.from({ length: 99 }, (_, n) => `rec_part${n}`);
    await put_rows(
      backend,
      'module_records',
      ids.map((id) => item(id, { item: id, unit: 'g', on_hand: '10', reserved: '0' })),
    );
    const inputs = [material(BOLT, 1), ...ids.map((id) => material(id, 0.5, 'g'))];
    const reply = await production('complete', await completion({ inputs, notes: 'n'.repeat(4000) }));
    expect(reply.status, reply.text).toBe(200);
    expect((await data_of(backend, 'rec_part98')).on_hand).toBe('9.5');
    const over = await production('complete', await completion({ inputs: [...inputs, material(PAINT, 1)] }));
    expect(over.body.message).toBe('Review the production order, actual materials and output.');
  });

  it.each(ROLES)('as %s', async (role) => {
    const reply = await production('complete', await completion(), role);
    const expected: Record<Role, number> = { owner: 200, admin: 200, member: 403, viewer: 403, stranger: 403 };
    expect(reply.status).toBe(expected[role]);
    if (role === 'member' || role === 'viewer')
      expect(reply.body.message).toBe('Owners and admins can record production.');
  });

  it('a replayed id answers the first completion and consumes nothing more', async () => {
    const request = await completion();
    await production('complete', request);
    const again = await production('complete', request);
    expect(again.status).toBe(200);
    expect(again.body.completion).toMatchObject({ id: request.id, status: 'posted', order_id: RUN });
    expect(await on_hand()).toEqual(['1', '0.5', '2']);
  });

  it('an answer lost after commit is recovered by checking the request', async () => {
    const request = await completion();
    await backend.control('POST', 'faults', {
      rules: [{ kind: 'drop_after_commit', method: 'POST', path: '/rest/v1/rpc/manufacturing_command' }],
    });
    await expect(production('complete', request)).rejects.toThrow();
    const check = await production('cancel_request', request);
    expect(check.body.completion).toMatchObject({ id: request.id, workspace_id: 'ws_team', status: 'posted' });
    expect(await on_hand()).toEqual(['1', '0.5', '2']);
  });

  it('a cancelled id that arrives late never posts', async () => {
    const request = await completion();
    const cancelled = await production('cancel_request', request);
    expect(cancelled.body.completion).toMatchObject({ id: request.id, workspace_id: 'ws_team', status: 'cancelled' });
    const late = await production('complete', request);
    expect(late.body.completion).toMatchObject({ id: request.id, status: 'cancelled' });
    expect(await on_hand()).toEqual(['5', '2', '0']);
    expect(await data_of(backend, RUN)).toMatchObject({ status: 'Open' });
  });
});
