// supplier_return_command: received goods sent back to the supplier lower stock, and a correction
// of a return puts them back, through the request ledger.
import { beforeEach, describe, expect, it } from 'vitest';
import { ROLES, type Role } from './harness.js';
import {
  BOLT,
  BOLT_LINE,
  ORDER,
  PAINT,
  PAINT_LINE,
  command,
  data_of,
  movements_of,
  new_id,
  receipt_request,
  use_shop,
} from './commerce_fixtures.js';

const { backend, shop } = use_shop();

// The bolt starts with 5 on hand and 1 reserved, the paint with 2 liters; the order delivered 6
// bolts and 2.5 liters of paint before each case.
beforeEach(async () => {
  const lines = [
    { line_id: BOLT_LINE, quantity: 6, damaged: 0, cancelled: 0 },
    { line_id: PAINT_LINE, quantity: 2.5, damaged: 0, cancelled: 0 },
  ];
  const request = await receipt_request(backend, shop.tokens.owner, lines);
  const receipt = await command(backend, 'purchase_command', 'receive', request, shop.tokens.owner);
  expect(receipt.status, receipt.text).toBe(200);
});

const returns = (action: string, payload: Record<string, unknown>, role: Role = 'owner') =>
  command(backend, 'supplier_return_command', action, payload, shop.tokens[role]);

const read = async (role: Role = 'owner') => (await returns('read', { purchase_order_id: ORDER }, role)).body;

/** A return request built on the state as read now. */
async function return_request(lines: Record<string, unknown>[], changes: Record<string, unknown> = {}) {
  const state = await read();
  return {
    id: new_id(),
    action: 'return_stock',
    purchase_order_id: ORDER,
    expected_version: state.version,
    expected_order_updated_at: state.order.updated_at,
    reference: 'RMA-9',
    reason: 'Wrong thread pitch',
    lines,
    confirmed: true,
    ...changes,
  };
}

async function correction_request(return_id: string, changes: Record<string, unknown> = {}) {
  const state = await read();
  return {
    id: new_id(),
    action: 'reverse_return',
    purchase_order_id: ORDER,
    return_id,
    expected_version: state.version,
    expected_order_updated_at: state.order.updated_at,
    reason: 'The carrier brought them back',
    confirmed: true,
    ...changes,
  };
}

const line = (line_id: string, quantity: number) => ({ line_id, quantity });

describe('read', () => {
  it('shows per line what was received, returned, can go back and is available, and who may return', async () => {
    const state = await read();
    expect(state.version).toBe(0);
    expect(state.lines).toEqual([
      {
        line_id: BOLT_LINE,
        item: 'Bolt',
        sku: 'B-1',
        unit: 'each',
        received: 6,
        returned: 0,
        returnable: 6,
        available: 10,
      },
      {
        line_id: PAINT_LINE,
        item: 'Paint',
        sku: 'P-1',
        unit: 'liter',
        received: 2.5,
        returned: 0,
        returnable: 2.5,
        available: 4.5,
      },
    ]);
    expect([state.returns, state.total_returns]).toEqual([[], 0]);
    for (const role of ROLES) {
      const reply = await returns('read', { purchase_order_id: ORDER }, role);
      if (role === 'stranger') expect(reply.status).toBe(403);
      else expect(reply.body.canManage, role).toBe(role === 'owner' || role === 'admin');
    }
  });

  it('shows the latest 50 returns and counts them all', async () => {
    await backend.sql(
      `INSERT INTO private.supplier_returns (id, workspace_id, order_id, reference, reason, request, user_id, created_at)
       SELECT 'ret-' || n, 'ws_team', $1, 'R' || n, 'Old return', '{"lines":[]}', gen_random_uuid(),
              now() - make_interval(mins => n)
       FROM generate_series(1, 60) AS n`,
      [ORDER],
    );
    const state = await read();
    expect([state.returns.length, state.total_returns]).toEqual([50, 60]);
    expect(state.returns[0].reference).toBe('R1');
  });
});

describe('return_stock', () => {
  it('lowers stock by the returned quantities and keeps the delivery history', async () => {
    const request = await return_request([line(BOLT_LINE, 2), line(PAINT_LINE, 0.5)]);
    const reply = await returns('return_stock', request);
    expect(reply.status, reply.text).toBe(200);
    expect(reply.body.operation).toEqual({ id: request.id, action: 'return_stock', status: 'posted' });
    expect(reply.body.version).toBe(1);
    expect(reply.body.lines.map((l: Record<string, number>) => [l.received, l.returned, l.returnable])).toEqual([
      [6, 2, 4],
      [2.5, 0.5, 2],
    ]);
    expect(await data_of(backend, BOLT)).toMatchObject({ on_hand: '9' });
    expect(await data_of(backend, PAINT)).toMatchObject({ on_hand: '4' });
    expect((await movements_of(backend, BOLT)).map((m) => [m.type, m.quantity, m.reference])).toEqual([
      ['Receive', '6', 'PO-1'],
      ['Correction -', '-2', 'RMA-9'],
    ]);
    expect(reply.body.records.map((r: { module_id: string }) => r.module_id).sort()).toEqual([
      'inventory',
      'inventory',
      'stock-movements',
      'stock-movements',
    ]);
    expect(reply.body.returns).toEqual([
      expect.objectContaining({
        id: request.id,
        reference: 'RMA-9',
        status: 'posted',
        request: { reason: 'Wrong thread pitch', lines: request.lines },
      }),
    ]);
    const receiving = await command(
      backend,
      'purchase_command',
      'read',
      { purchase_order_id: ORDER },
      shop.tokens.owner,
    );
    expect(receiving.body.lines[0]).toMatchObject({ received: 6, remaining: 4 });
  });

  it('refuses more than is still available in stock, though it was received', async () => {
    const used = await command(
      backend,
      'commerce_command',
      'stock_adjust',
      { inventory_id: BOLT, type: 'Use', quantity: 8, source_id: 'manual:use' },
      shop.tokens.owner,
    );
    expect(used.status, used.text).toBe(200);
    const reply = await returns('return_stock', await return_request([line(BOLT_LINE, 3)]));
    expect([reply.status, reply.body.message]).toEqual([
      409,
      'Bolt: return only received goods still available in stock.',
    ]);
    expect((await returns('return_stock', await return_request([line(BOLT_LINE, 2)]))).status).toBe(200);
    expect(await data_of(backend, BOLT)).toMatchObject({ on_hand: '1' });
  });

  it.each([
    [[line(BOLT_LINE, 7)], {}, 'Bolt: return only received goods still available in stock.'],
    [[line(BOLT_LINE, 1.5)], {}, 'Bolt: return whole items.'],
    [[line(PAINT_LINE, 0.0005)], {}, 'Use nonnegative quantities with up to three decimals.'],
    [[line(PAINT_LINE, -1)], {}, 'Use nonnegative quantities with up to three decimals.'],
    [[line(PAINT_LINE, 0)], {}, 'Enter at least one quantity to return.'],
    [[], {}, 'Enter at least one quantity to return.'],
    [[line(BOLT_LINE, 1), line(BOLT_LINE, 1)], {}, 'Each order line can appear once in a return.'],
    [[line(BOLT_LINE, 1)], { confirmed: false }, 'Confirm these goods have left your stock for the supplier.'],
    [[line(BOLT_LINE, 1)], { reference: '  ' }, 'Enter a return reference of up to 100 characters.'],
    [[line(BOLT_LINE, 1)], { reference: 'r'.repeat(101) }, 'Enter a return reference of up to 100 characters.'],
    [[line(BOLT_LINE, 1)], { reason: ' ab ' }, 'Enter a return reason between 3 and 1,000 characters.'],
    [[line(BOLT_LINE, 1)], { reason: 'r'.repeat(1001) }, 'Enter a return reason between 3 and 1,000 characters.'],
  ])('refuses %j with %j: %s', async (lines, changes, message) => {
    const reply = await returns('return_stock', await return_request(lines, changes));
    expect(reply.body.message).toBe(message);
    expect(await data_of(backend, BOLT)).toMatchObject({ on_hand: '11' });
    expect((await read()).version).toBe(0);
  });

  it('takes a reference of 100 characters and a reason of 3', async () => {
    const reply = await returns(
      'return_stock',
      await return_request([line(BOLT_LINE, 1)], { reference: 'r'.repeat(100), reason: 'bad' }),
    );
    expect(reply.status, reply.text).toBe(200);
  });

  it.each(ROLES)('as %s', async (role) => {
    const reply = await returns('return_stock', await return_request([line(BOLT_LINE, 1)]), role);
    const expected: Record<Role, number> = { owner: 200, admin: 200, member: 403, viewer: 403, stranger: 403 };
    expect(reply.status).toBe(expected[role]);
    if (role === 'member' || role === 'viewer') {
      expect(reply.body.message).toBe(
        'Only owners and admins can record or correct supplier returns. Your access is view-only.',
      );
    }
  });

  it('a replayed id answers the first return and posts nothing more', async () => {
    const request = await return_request([line(BOLT_LINE, 2)]);
    await returns('return_stock', request);
    const again = await returns('return_stock', request);
    expect(again.body.operation).toEqual({ id: request.id, action: 'return_stock', status: 'posted' });
    expect(again.body.version).toBe(1);
    expect(await data_of(backend, BOLT)).toMatchObject({ on_hand: '9' });
  });

  it('an answer lost after commit is recovered by checking the request', async () => {
    const request = await return_request([line(BOLT_LINE, 2)]);
    await backend.control('POST', 'faults', {
      rules: [{ kind: 'drop_after_commit', method: 'POST', path: '/rest/v1/rpc/supplier_return_command' }],
    });
    await expect(returns('return_stock', request)).rejects.toThrow();
    const check = await returns('cancel_request', request);
    expect(check.body.operation).toEqual({ id: request.id, action: 'return_stock', status: 'posted' });
    expect(check.body.order.id).toBe(ORDER);
    expect(await data_of(backend, BOLT)).toMatchObject({ on_hand: '9' });
  });

  it('a cancelled id that arrives late never posts', async () => {
    const request = await return_request([line(BOLT_LINE, 2)]);
    const cancelled = await returns('cancel_request', request);
    expect(cancelled.body.operation).toEqual({ id: request.id, action: 'return_stock', status: 'cancelled' });
    const late = await returns('return_stock', request);
    expect(late.body.operation.status).toBe('cancelled');
    expect(await data_of(backend, BOLT)).toMatchObject({ on_hand: '11' });
    expect(late.body.total_returns).toBe(0);
  });

  it('refuses a return built on a stale version, and two returns of the last units post one', async () => {
    const first = await return_request([line(BOLT_LINE, 6)]);
    const second = { ...first, id: new_id() };
    const replies = await Promise.all([returns('return_stock', first), returns('return_stock', second, 'admin')]);
    expect(replies.map((r) => r.status).sort()).toEqual([200, 409]);
    expect(replies.find((r) => r.status === 409)?.body.message).toBe(
      'This purchase order changed after it was opened. Close and reopen supplier returns to review the current quantities.',
    );
    expect(await data_of(backend, BOLT)).toMatchObject({ on_hand: '5' });
  });
});

describe('reverse_return', () => {
  it('puts the returned quantities back in stock once, keeping the return in history', async () => {
    const request = await return_request([line(BOLT_LINE, 2), line(PAINT_LINE, 0.5)]);
    await returns('return_stock', request);
    const correction = await correction_request(request.id);
    const reply = await returns('reverse_return', correction);
    expect(reply.status, reply.text).toBe(200);
    expect(reply.body.operation).toEqual({ id: correction.id, action: 'reverse_return', status: 'posted' });
    expect(reply.body.returns).toEqual([
      expect.objectContaining({ id: request.id, status: 'reversed', reversal_reason: 'The carrier brought them back' }),
    ]);
    expect(reply.body.lines.map((l: Record<string, number>) => l.returned)).toEqual([0, 0]);
    expect(await data_of(backend, BOLT)).toMatchObject({ on_hand: '11' });
    expect(await data_of(backend, PAINT)).toMatchObject({ on_hand: '4.5' });
    const twice = await returns('reverse_return', await correction_request(request.id));
    expect([twice.status, twice.body.message]).toEqual([409, 'This return was already corrected.']);
  });

  it.each([
    [{ confirmed: false }, 'Confirm the goods are physically in stock and explain the correction.'],
    [{ reason: 'no' }, 'Confirm the goods are physically in stock and explain the correction.'],
    [{ reason: 'r'.repeat(1001) }, 'Keep the correction reason within 1,000 characters.'],
    [{ return_id: 'ret-none' }, 'This return was not found on this purchase order.'],
  ])('refuses %j: %s', async (changes, message) => {
    const request = await return_request([line(BOLT_LINE, 2)]);
    await returns('return_stock', request);
    const reply = await returns('reverse_return', await correction_request(request.id, changes));
    expect(reply.body.message).toBe(message);
    expect(await data_of(backend, BOLT)).toMatchObject({ on_hand: '9' });
  });

  it('is refused to a member', async () => {
    const request = await return_request([line(BOLT_LINE, 2)]);
    await returns('return_stock', request);
    const reply = await returns('reverse_return', await correction_request(request.id), 'member');
    expect(reply.status).toBe(403);
    expect(await data_of(backend, BOLT)).toMatchObject({ on_hand: '9' });
  });
});
