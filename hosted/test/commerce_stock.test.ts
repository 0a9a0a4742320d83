// commerce_command: products and stock movements, one ledger with the page's stock rules, and
// the stock figures that plain table writes cannot change.
import { describe, expect, it } from 'vitest';
import { ROLES } from './harness.js';
import { UPSERT, record } from './fixtures.js';
import { BOLT, PAINT, command, data_of, item, movements_of, use_shop } from './commerce_fixtures.js';

const { backend, shop } = use_shop();

const adjust = (payload: Record<string, unknown>, token = shop.tokens.member) =>
  command(backend, 'commerce_command', 'stock_adjust', payload, token);

describe('stock_adjust', () => {
  // The bolt starts with 5 on hand and 1 reserved.
  it.each([
    ['Receive', 3, '8', '1', '3'],
    ['Return', 2, '7', '1', '2'],
    ['Correction +', 0.5, '5.5', '1', '0.5'],
    ['Use', 3, '2', '1', '-3'],
    ['Sale', 5, '0', '0', '-5'],
    ['Damage', 4.5, '0.5', '0.5', '-4.5'],
    ['Correction -', 1, '4', '1', '-1'],
    ['Reserve', 4, '5', '5', '4'],
    ['Release', 1, '5', '0', '-1'],
    ['Use', -3, '2', '1', '-3'],
  ])(
    'a %s of %s leaves on hand %s and reserved %s, recording %s',
    async (type, quantity, on_hand, reserved, signed) => {
      const reply = await adjust({ inventory_id: BOLT, type, quantity, source_id: 'manual:one' });
      expect(reply.status, reply.text).toBe(200);
      expect(reply.body.data).toMatchObject({ on_hand, reserved, stock_version: '1' });
      expect(JSON.parse(reply.body.movement.data_json)).toEqual({
        date: expect.stringMatching(/^\d{4}-\d{2}-\d{2}T/),
        inventory_id: BOLT,
        source_id: 'manual:one',
        sku: 'B-1',
        item: 'Bolt',
        type,
        quantity: signed,
        balance_after: on_hand,
        reserved_after: reserved,
        location: 'Shelf A',
        reference: '',
        notes: '',
      });
      expect(reply.body.movement.id).toMatch(/^rec_stock_/);
      expect(await data_of(backend, BOLT)).toMatchObject({ on_hand, reserved });
    },
  );

  it.each([
    ['Use', 6, 'Only 5 units are currently on hand.'],
    ['Damage', 5.001, 'Only 5 units are currently on hand.'],
    ['Reserve', 5, 'There is not enough available stock to reserve that quantity.'],
    ['Release', 2, 'Only 1 units are currently reserved.'],
    ['Receive', 0, 'Quantity must be greater than zero.'],
    ['Receive', 0.0004, 'Quantity must be greater than zero.'],
    ['Transfer', 1, '"Transfer" is not a stock movement type.'],
  ])('a %s of %s is refused: %s', async (type, quantity, message) => {
    const reply = await adjust({ inventory_id: BOLT, type, quantity, source_id: 'manual:two' });
    expect(reply.body.message).toBe(message);
    expect(reply.status).toBeGreaterThanOrEqual(400);
    expect(await data_of(backend, BOLT)).toMatchObject({ on_hand: '5', reserved: '1' });
    expect(await movements_of(backend, BOLT)).toEqual([]);
  });

  it('posts a source id once: a repeat answers the recorded movement, other details are refused', async () => {
    const first = await adjust({ inventory_id: BOLT, type: 'Receive', quantity: 2, source_id: 'manual:again' });
    const again = await adjust({
      inventory_id: BOLT,
      type: 'Receive',
      quantity: 2,
      source_id: 'manual:again',
      notes: 'x',
    });
    expect(again.status).toBe(200);
    expect(again.body.movement.id).toBe(first.body.movement.id);
    expect(again.body.data.on_hand).toBe('7');
    const other = await adjust({ inventory_id: BOLT, type: 'Receive', quantity: 3, source_id: 'manual:again' });
    expect([other.status, other.body.message]).toEqual([
      409,
      'This inventory operation was already recorded with different details. Review its movement history before retrying.',
    ]);
    expect(await movements_of(backend, BOLT)).toHaveLength(1);
  });

  it('two posts of one source id at once record it once', async () => {
    const payload = { inventory_id: BOLT, type: 'Use', quantity: 4, source_id: 'manual:race' };
    const replies = await Promise.all([adjust(payload), adjust(payload, shop.tokens.admin)]);
    expect(replies.map((r) => r.status)).toEqual([200, 200]);
    expect(await data_of(backend, BOLT)).toMatchObject({ on_hand: '1' });
    expect(await movements_of(backend, BOLT)).toHaveLength(1);
  });

  it('refuses a count built on another stock version', async () => {
    await adjust({ inventory_id: BOLT, type: 'Receive', quantity: 1, source_id: 'manual:a' });
    const stale = await adjust({
      inventory_id: BOLT,
      type: 'Correction -',
      quantity: 1,
      source_id: 'edit-stock:rec_bolt:0:5',
      expected_version: '0',
    });
    expect([stale.status, stale.body.message]).toEqual([409, 'Inventory changed. Reload the item before retrying.']);
    const current = await adjust({
      inventory_id: BOLT,
      type: 'Correction -',
      quantity: 1,
      source_id: 'edit-stock:rec_bolt:1:5',
      expected_version: '1',
    });
    expect(current.body.data).toMatchObject({ on_hand: '5', stock_version: '2' });
  });

  it('an opening movement of a counted item records the count without adding it again', async () => {
    const reply = await adjust({
      inventory_id: PAINT,
      type: 'Opening',
      quantity: 2,
      source_id: 'opening-stock:rec_paint',
      reference: 'Opening stock',
    });
    expect(reply.body.data.on_hand).toBe('2');
    expect(JSON.parse(reply.body.movement.data_json)).toMatchObject({ type: 'Correction +', quantity: '2' });
  });

  it('refuses an item of another business, and another business altogether', async () => {
    const elsewhere = await adjust({ inventory_id: 'rec_nowhere', type: 'Receive', quantity: 1 });
    expect([elsewhere.status, elsewhere.body.message]).toEqual([400, 'Inventory item was not found.']);
    const stranger = await command(
      backend,
      'commerce_command',
      'stock_adjust',
      { inventory_id: BOLT, type: 'Receive', quantity: 1 },
      shop.tokens.member,
      'ws_other',
    );
    expect([stranger.status, stranger.body.message]).toEqual([403, 'You do not have access to this business.']);
  });

  it.each(ROLES)('as %s', async (role) => {
    const reply = await adjust({ inventory_id: BOLT, type: 'Receive', quantity: 1 }, shop.tokens[role]);
    const allowed = ['owner', 'admin', 'member'].includes(role);
    expect(reply.status, reply.text).toBe(allowed ? 200 : 403);
    if (!allowed)
      expect(reply.body.message).toBe(
        role === 'viewer'
          ? 'Only an owner, admin, or editor can change stock.'
          : 'You do not have access to this business.',
      );
  });
});

describe('product', () => {
  const save = (payload: Record<string, unknown>, token = shop.tokens.member) =>
    command(backend, 'commerce_command', 'product', payload, token);

  it('creates a product with its opening count posted as its opening movement', async () => {
    const reply = await save({ id: 'rec_new', data: { item: 'Nut', sku: 'N-1', on_hand: '12', reserved: '3' } });
    expect(reply.status, reply.text).toBe(200);
    expect(JSON.parse(reply.body.row.data_json)).toMatchObject({ on_hand: '12', reserved: '0', stock_version: '1' });
    expect(reply.body.records.map((r: { module_id: string }) => r.module_id)).toEqual(['inventory', 'stock-movements']);
    expect(await movements_of(backend, 'rec_new')).toEqual([
      expect.objectContaining({
        type: 'Correction +',
        quantity: '12',
        reference: 'Opening stock',
        notes: 'Initial inventory quantity',
        source_id: 'opening-stock:rec_new',
      }),
    ]);
    // Saved again with the same id, it makes nothing new.
    await save({ id: 'rec_new', data: { item: 'Nut', sku: 'N-1', on_hand: '12' } });
    expect(await movements_of(backend, 'rec_new')).toHaveLength(1);
  });

  it('an edit keeps the stock figures the ledger holds', async () => {
    const reply = await save({
      id: BOLT,
      data: { item: 'Bolt M8', sku: 'B-1', unit: 'each', on_hand: '999', reserved: '0', stock_version: '9' },
    });
    expect(JSON.parse(reply.body.row.data_json)).toMatchObject({ item: 'Bolt M8', on_hand: '5', reserved: '1' });
    expect(JSON.parse(reply.body.row.data_json).stock_version).toBeUndefined();
  });

  it.each([
    [{ id: 'rec_x', data: { item: '' } }, 'Enter the item name.'],
    [{ id: 'rec_x', data: { item: 'A', on_hand: 5 } }, "The product's fields are not valid."],
    [{ id: 'bad id!', data: { item: 'A' } }, 'The product has no valid id.'],
    [{ id: 'rec_vendor', data: { item: 'A' } }, 'This record is not a product.'],
  ])('refuses %j', async (payload, message) => {
    const reply = await save(payload);
    expect([reply.status, reply.body.message]).toEqual([400, message]);
  });

  it('a viewer saves no product', async () => {
    const reply = await save({ id: 'rec_new', data: { item: 'Nut' } }, shop.tokens.viewer);
    expect([reply.status, reply.body.message]).toEqual([403, 'Only an owner, admin, or editor can change stock.']);
  });
});

describe('job_billing', () => {
  it('names checkout only for a sale of the job that is not cancelled', async () => {
    const { put_rows } = await import('./fixtures.js');
    await put_rows(backend, 'module_records', [
      record('rec_sale_1', 'ws_team', 'retail-sales', { job_id: 'job-1', status: 'paid' }),
      record('rec_sale_2', 'ws_team', 'retail-sales', { job_id: 'job-2', status: 'cancelled' }),
    ]);
    const path = async (job_id: string) =>
      (await command(backend, 'commerce_command', 'job_billing', { job_id }, shop.tokens.viewer)).body.path;
    expect(await path('job-1')).toBe('checkout');
    expect(await path('job-2')).toBe('none');
    expect(await path('job-3')).toBe('none');
  });
});

describe('plain table writes', () => {
  const upload = (rows: unknown[], token = shop.tokens.member) =>
    backend.call('POST', '/rest/v1/module_records?on_conflict=id,workspace_id', {
      token,
      body: rows,
      headers: UPSERT,
    });

  it('keep the stock figures of a product and change the rest', async () => {
    const reply = await upload([
      item(BOLT, { item: 'Bolt renamed', sku: 'B-1', unit: 'each', on_hand: '-40', reserved: '0', stock_version: '7' }),
    ]);
    expect(reply.status, reply.text).toBe(201);
    expect(await data_of(backend, BOLT)).toMatchObject({ item: 'Bolt renamed', on_hand: '5', reserved: '1' });
  });

  it('refuse a new product below zero', async () => {
    const reply = await upload([item('rec_minus', { item: 'Minus', on_hand: '-1' })]);
    expect(reply.status).toBe(400);
    expect(reply.body.message).toBe(
      "A product's on-hand quantity cannot be below zero, and its reserved quantity must lie between zero and on hand.",
    );
  });

  it('leave a recorded movement as it was', async () => {
    const posted = await adjust({ inventory_id: BOLT, type: 'Receive', quantity: 2, source_id: 'manual:kept' });
    const movement = posted.body.movement;
    const reply = await upload([
      { ...movement, data_json: JSON.stringify({ ...JSON.parse(movement.data_json), quantity: '200' }) },
    ]);
    expect(reply.status, reply.text).toBe(201);
    expect((await movements_of(backend, BOLT))[0].quantity).toBe('2');
  });
});
