// purchase_command: receiving deliveries of a purchase order through the request ledger.
import { describe, expect, it } from 'vitest';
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

const purchase = (action: string, payload: Record<string, unknown>, role: Role = 'member') =>
  command(backend, 'purchase_command', action, payload, shop.tokens[role]);

const read = async (role: Role = 'member') => (await purchase('read', { purchase_order_id: ORDER }, role)).body;

/** A receipt request built on the state as read now. */
const receipt = (lines: Record<string, unknown>[], notes = '') =>
  receipt_request(backend, shop.tokens.member, lines, notes);

const line = (line_id: string, quantity = 0, damaged = 0, cancelled = 0) => ({ line_id, quantity, damaged, cancelled });

describe('read', () => {
  it('shows each line with its unit and balances, and who may receive', async () => {
    const state = await read();
    expect(state.version).toBe(0);
    expect(state.lines).toEqual([
      {
        line_id: BOLT_LINE,
        item: 'Bolt',
        sku: 'B-1',
        unit: 'each',
        ordered: 10,
        received: 0,
        damaged: 0,
        cancelled: 0,
        remaining: 10,
      },
      {
        line_id: PAINT_LINE,
        item: 'Paint',
        sku: 'P-1',
        unit: 'liter',
        ordered: 4.5,
        received: 0,
        damaged: 0,
        cancelled: 0,
        remaining: 4.5,
      },
    ]);
    expect(state.receipts).toEqual([]);
    for (const role of ROLES) {
      const reply = await purchase('read', { purchase_order_id: ORDER }, role);
      if (role === 'stranger') expect(reply.status).toBe(403);
      else expect(reply.body.canReceive, role).toBe(role !== 'viewer');
    }
  });

  it('refuses an order that is not there', async () => {
    const reply = await purchase('read', { purchase_order_id: 'rec_none' });
    expect([reply.status, reply.body.message]).toEqual([400, 'Purchase order was not found.']);
  });
});

describe('receive', () => {
  it('adds only usable units to stock, keeps damaged ones outstanding and sets the cost', async () => {
    const request = await receipt([line(BOLT_LINE, 6, 1), line(PAINT_LINE, 1.25)], 'Delivery note 77');
    const reply = await purchase('receive', request);
    expect(reply.status, reply.text).toBe(200);
    expect(reply.body.receipt).toEqual({ id: request.id, status: 'posted' });
    expect(reply.body.version).toBe(1);
    expect(reply.body.lines.map((l: { remaining: number }) => l.remaining)).toEqual([4, 3.25]);
    expect(reply.body.lines[0]).toMatchObject({ received: 6, damaged: 1, cancelled: 0 });
    expect(await data_of(backend, BOLT)).toMatchObject({ on_hand: '11', cost: '1.25' });
    expect(await data_of(backend, PAINT)).toMatchObject({ on_hand: '3.25', cost: '12' });
    expect(await movements_of(backend, BOLT)).toEqual([
      expect.objectContaining({
        type: 'Receive',
        quantity: '6',
        reference: 'PO-1',
        notes: 'Received from Acme Supply',
        source_id: `purchase-receipt:${request.id}:${BOLT_LINE}`,
      }),
    ]);
    const order = await data_of(backend, ORDER);
    expect(order).toMatchObject({ status: 'Partially received', receiving_version: '1' });
    expect(JSON.parse(order.receiving_json)).toEqual([
      { line_id: BOLT_LINE, remaining: 4 },
      { line_id: PAINT_LINE, remaining: 3.25 },
    ]);
    expect(reply.body.records.map((r: { module_id: string }) => r.module_id).sort()).toEqual([
      'inventory',
      'inventory',
      'purchase-orders',
      'stock-movements',
      'stock-movements',
    ]);
    expect(reply.body.receipts).toEqual([
      expect.objectContaining({
        id: request.id,
        status: 'posted',
        request: { notes: 'Delivery note 77', lines: request.lines },
      }),
    ]);
  });

  it('closes the order once nothing is outstanding', async () => {
    await purchase('receive', await receipt([line(BOLT_LINE, 10), line(PAINT_LINE, 4)]));
    const reply = await purchase('receive', await receipt([line(PAINT_LINE, 0, 0, 0.5)]), 'admin');
    expect(reply.status, reply.text).toBe(200);
    expect(reply.body.lines.every((l: { remaining: number }) => l.remaining === 0)).toBe(true);
    const order = JSON.parse(reply.body.order.data_json);
    expect(order.status).toBe('Received');
    expect(order.received_at).toMatch(/^\d{4}-/);
  });

  it.each([
    [[line(BOLT_LINE, 10, 1)], 'Bolt: quantities exceed the outstanding balance of 10.'],
    [[line(BOLT_LINE, 1.5)], 'Bolt: receive whole items.'],
    [[line(PAINT_LINE, 0.0005)], 'Use nonnegative quantities with up to three decimals.'],
    [[line(PAINT_LINE, -1)], 'Use nonnegative quantities with up to three decimals.'],
    [[line(PAINT_LINE, 0)], 'Enter the quantities delivered or cancelled on this receipt.'],
    [[], 'Enter the quantities delivered or cancelled on this receipt.'],
    [[line(BOLT_LINE, 1), line(BOLT_LINE, 1)], 'Each order line can appear once on a receipt.'],
  ])('refuses %j: %s', async (lines, message) => {
    const reply = await purchase('receive', await receipt(lines));
    expect(reply.body.message).toBe(message);
    expect(await data_of(backend, BOLT)).toMatchObject({ on_hand: '5' });
    expect((await read()).version).toBe(0);
  });

  it('refuses notes over 2,000 characters', async () => {
    const reply = await purchase('receive', await receipt([line(BOLT_LINE, 1)], 'n'.repeat(2001)));
    expect(reply.body.message).toBe('Keep receipt notes within 2,000 characters.');
    expect((await purchase('receive', await receipt([line(BOLT_LINE, 1)], 'n'.repeat(2000)))).status).toBe(200);
  });

  it.each(ROLES)('as %s', async (role) => {
    const usable = await purchase('receive', await receipt([line(BOLT_LINE, 1)]), role);
    const cancel = await purchase('receive', await receipt([line(BOLT_LINE, 0, 0, 1)]), role);
    const expected: Record<Role, [number, number]> = {
      owner: [200, 200],
      admin: [200, 200],
      member: [200, 403],
      viewer: [403, 403],
      stranger: [403, 403],
    };
    expect([usable.status, cancel.status]).toEqual(expected[role]);
    if (role === 'member')
      expect(cancel.body.message).toBe('Only owners and admins can cancel outstanding quantities.');
    if (role === 'viewer') expect(usable.body.message).toBe('Only an owner, admin, or editor can receive stock.');
  });

  it('a replayed id answers the first receipt and posts nothing more', async () => {
    const request = await receipt([line(BOLT_LINE, 4)]);
    await purchase('receive', request);
    const again = await purchase('receive', request);
    expect(again.status).toBe(200);
    expect(again.body.receipt).toEqual({ id: request.id, status: 'posted' });
    expect(again.body.version).toBe(1);
    expect(await data_of(backend, BOLT)).toMatchObject({ on_hand: '9' });
    const changed = await purchase('receive', { ...request, lines: [line(BOLT_LINE, 5)] });
    expect([changed.status, changed.body.message]).toEqual([
      409,
      'This request was already sent with different details.',
    ]);
  });

  it('an answer lost after commit is recovered by checking the request, which answers the receipt', async () => {
    const request = await receipt([line(BOLT_LINE, 2)]);
    await backend.control('POST', 'faults', {
      rules: [{ kind: 'drop_after_commit', method: 'POST', path: '/rest/v1/rpc/purchase_command' }],
    });
    await expect(purchase('receive', request)).rejects.toThrow();
    const check = await purchase('cancel_request', request);
    expect(check.body.receipt).toEqual({ id: request.id, status: 'posted' });
    expect(check.body.order.id).toBe(ORDER);
    expect(await data_of(backend, BOLT)).toMatchObject({ on_hand: '7' });
  });

  it('a cancelled id that arrives late never posts, and shows in the history as cancelled', async () => {
    const request = await receipt([line(BOLT_LINE, 3)]);
    const cancelled = await purchase('cancel_request', request);
    expect(cancelled.body.receipt).toEqual({ id: request.id, status: 'cancelled' });
    const late = await purchase('receive', request);
    expect(late.status).toBe(200);
    expect(late.body.receipt).toEqual({ id: request.id, status: 'cancelled' });
    expect(await data_of(backend, BOLT)).toMatchObject({ on_hand: '5' });
    expect(late.body.receipts.map((r: { status: string }) => r.status)).toEqual(['cancelled']);
  });

  it('refuses a receipt built on a stale version', async () => {
    const first = await receipt([line(BOLT_LINE, 1)]);
    const second = await receipt([line(BOLT_LINE, 1)]);
    await purchase('receive', first);
    const stale = await purchase('receive', second);
    expect([stale.status, stale.body.message]).toEqual([
      409,
      'This purchase order changed after it was opened. Close and reopen it to review the current balances.',
    ]);
    expect(await data_of(backend, BOLT)).toMatchObject({ on_hand: '6' });
  });

  it('two receipts of the last units at once post one of them', async () => {
    const a = await receipt([line(BOLT_LINE, 10)]);
    const b = { ...a, id: new_id() };
    const replies = await Promise.all([purchase('receive', a), purchase('receive', b, 'admin')]);
    expect(replies.map((r) => r.status).sort()).toEqual([200, 409]);
    expect(await data_of(backend, BOLT)).toMatchObject({ on_hand: '15' });
    expect(await movements_of(backend, BOLT)).toHaveLength(1);
    expect((await read()).lines[0].remaining).toBe(0);
  });

  it('a plain upload of the order keeps its receiving state', async () => {
    await purchase('receive', await receipt([line(BOLT_LINE, 2)]));
    const stored = (await read()).order;
    const changed = { ...JSON.parse(stored.data_json), status: 'Ordered', receiving_version: '', notes: 'edited' };
    const reply = await backend.call('POST', '/rest/v1/module_records?on_conflict=id,workspace_id', {
      token: shop.tokens.member,
      body: [{ ...stored, data_json: JSON.stringify(changed) }],
      headers: { Prefer: 'resolution=merge-duplicates,return=minimal' },
    });
    expect(reply.status, reply.text).toBe(201);
    expect(await data_of(backend, ORDER)).toMatchObject({
      status: 'Partially received',
      receiving_version: '1',
      notes: 'edited',
    });
  });
});

describe('checking a request nobody sent', () => {
  // Cancelling an unknown id writes to the ledger and the history, so it needs the action's right.
  it.each([
    ['purchase_command', { purchase_order_id: ORDER, lines: [] }, 'Only an owner, admin, or editor can receive stock.'],
    [
      'supplier_bill_command',
      { action: 'record_payment', bill_id: 'bill-x' },
      'Owners and admins can record bills, credits, and payments. Your access is view-only.',
    ],
    [
      'supplier_return_command',
      { action: 'return_stock', purchase_order_id: ORDER },
      'Only owners and admins can record or correct supplier returns. Your access is view-only.',
    ],
    ['manufacturing_command', { order_id: 'rec_mo' }, 'Owners and admins can record production.'],
  ])('%s refuses a viewer and answers an owner', async (procedure, payload, message) => {
    const request = { id: new_id(), ...payload };
    const viewer = await command(backend, procedure, 'cancel_request', request, shop.tokens.viewer);
    expect([viewer.status, viewer.body.message]).toEqual([403, message]);
    const ledger = await backend.sql('SELECT 1 FROM private.request_ledger WHERE request_id = $1', [request.id]);
    expect(ledger).toEqual([]);
    const owner = await command(backend, procedure, 'cancel_request', request, shop.tokens.owner);
    expect(owner.status, owner.text).toBe(200);
  });
});
