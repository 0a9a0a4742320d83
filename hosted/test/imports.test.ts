// Imports of products and customers in confirmed batches, and their recovery: a batch is
// previewed against what happened since, reversed only while nobody used or changed it, and
// every correction request settles once however often it is sent.
import { describe, expect, it } from 'vitest';
import { command, data_of, movements_of, new_id, use_shop } from './commerce_fixtures.js';

const { backend, shop } = use_shop();

type Row = { id: string; data: Record<string, string> };

const product_row = (n: number, extra: Record<string, string> = {}): Row => ({
  id: `row${n}`,
  data: { item: `Widget ${n}`, sku: `W-${n}`, unit: 'each', on_hand: String(n % 7), price: '4.50', ...extra },
});

const import_batch = (action: string, id: string, rows: Row[], token = shop.tokens.owner) =>
  command(backend, 'commerce_command', action, { id, rows }, token);

const recovery = (action: string, payload: Record<string, unknown>, token = shop.tokens.owner) =>
  command(backend, 'import_recovery_command', action, payload, token);

const request_for = (batch_id: string, reason = 'Wrong price list imported by mistake.') => ({
  id: new_id(),
  batch_id,
  reason,
  reviewed: true,
});

/** Imports products 1..count in batches of 200; answers the batch ids in order. */
async function import_products(count: number): Promise<string[]> {
  const ids: string[] = [];
  for (let start = 1; start <= count; start += 200) {
    const id = new_id();
    const rows = Array.from({ length: Math.min(200, count - start + 1) }, (_, i) => product_row(start + i));
    const reply = await import_batch('import_products', id, rows);
    expect(reply.status, reply.text).toBe(200);
    ids.push(id);
  }
  return ids;
}

/** The next answer of the procedure is lost after its transaction committed. */
const drop_next_answer = (procedure: string) =>
  backend.control('POST', 'faults', {
    rules: [{ kind: 'drop_after_commit', method: 'POST', path: `/rest/v1/rpc/${procedure}` }],
  });

const record_of = async (batch_id: string, row_id: string): Promise<string> =>
  (
    await backend.sql<{ record_id: string }>(
      'SELECT record_id FROM private.import_batch_rows WHERE batch_id = $1 AND row_id = $2',
      [batch_id, row_id],
    )
  )[0].record_id;

const count_of = async (module: string): Promise<number> =>
  Number(
    (
      await backend.sql<{ n: string }>(
        "SELECT count(*) AS n FROM public.module_records WHERE workspace_id = 'ws_team' AND module_id = $1",
        [module],
      )
    )[0].n,
  );

describe('importing batches', () => {
  it('adds products with their opening stock, one entry per row, and answers a replayed batch the same', async () => {
    const id = new_id();
    const rows = [product_row(1), product_row(2, { unit: 'liter', on_hand: '2.5' }), product_row(7)];
    const first = await import_batch('import_products', id, rows);
    expect(first.status, first.text).toBe(200);
    expect(first.body.map((entry: { id: string }) => entry.id)).toEqual(['row1', 'row2', 'row7']);
    const record = first.body[1].record_id;
    expect(await data_of(backend, record)).toMatchObject({
      item: 'Widget 2',
      sku: 'W-2',
      unit: 'liter',
      on_hand: '2.5',
      reserved: '0',
      cost: '0',
      reorder_point: '0',
    });
    expect(await movements_of(backend, record)).toMatchObject([
      { type: 'Correction +', quantity: '2.5', reference: 'Opening stock' },
    ]);
    // Widget 7 opens with none on hand: no movement.
    expect(await movements_of(backend, first.body[2].record_id)).toEqual([]);

    const replay = await import_batch('import_products', id, rows);
    expect(replay.body).toEqual(first.body);
    expect(await count_of('inventory')).toBe(2 + 3);

    // A batch whose answer was lost: the retry answers the records stored the first time.
    const lost = new_id();
    await drop_next_answer('commerce_command');
    await expect(import_batch('import_products', lost, [product_row(11)])).rejects.toThrow();
    const retried = await import_batch('import_products', lost, [product_row(11)]);
    expect(retried.body).toEqual([{ id: 'row11', record_id: expect.stringMatching(/^rec_import_/) }]);
    expect(await count_of('inventory')).toBe(2 + 4);

    const changed = await import_batch('import_products', id, [product_row(9)]);
    expect(await count_of('inventory')).toBe(2 + 4);
    expect(changed.status).toBe(409);
    expect(changed.body.message).toBe(
      'This import batch was already sent with different rows. Keep the saved import and retry it as it was.',
    );
  });

  it('stores a batch sent twice at the same moment once', async () => {
    const id = new_id();
    const rows = [product_row(1), product_row(2)];
    const [a, b] = await Promise.all([
      import_batch('import_products', id, rows),
      import_batch('import_products', id, rows),
    ]);
    expect([a.status, b.status]).toEqual([200, 200]);
    expect(a.body).toEqual(b.body);
    expect(await count_of('inventory')).toBe(2 + 2);
  });

  it('adds customers as contact records', async () => {
    const reply = await import_batch('import_customers', new_id(), [
      { id: 'r2', data: { name: ' Ada Lane ', email: 'ada@example.com', phone: '555' } },
    ]);
    expect(reply.status, reply.text).toBe(200);
    expect(await data_of(backend, reply.body[0].record_id)).toEqual({
      name: 'Ada Lane',
      company: '',
      email: 'ada@example.com',
      phone: '555',
      address: '',
      notes: '',
      type: 'Customer',
      status: 'Active',
    });
  });

  it.each([
    [
      'a unit in capitals',
      [product_row(1, { unit: 'Each' })],
      'Choose each, quart, liter, gallon, meter, or kg for the stock unit.',
    ],
    ['part of a whole item', [product_row(1, { on_hand: '1.5' })], 'Whole items need a whole opening quantity.'],
    [
      'a price with a currency sign',
      [product_row(1, { price: '$4' })],
      'price must be a nonnegative number up to 1,000,000 with up to three decimal places (no currency symbols).',
    ],
    [
      'an SKU twice in the batch',
      [product_row(1), product_row(2, { sku: 'w-1' })],
      'SKU w-1 already belongs to another product. Review the file again.',
    ],
    [
      'an SKU the shop has',
      [product_row(1, { sku: 'B-1' })],
      'SKU b-1 already belongs to another product. Review the file again.',
    ],
    [
      'two rows with one id',
      [product_row(1), product_row(1, { sku: 'X' })],
      'Each imported row needs its own id and text fields.',
    ],
    [
      'a number for a text',
      [{ id: 'r', data: { item: 'A', sku: 'A', on_hand: 1 } }],
      'Each imported row needs its own id and text fields.',
    ],
    ['no rows', [], 'An import batch holds 1 to 200 rows.'],
  ])('refuses %s and stores nothing', async (_case, rows, message) => {
    const reply = await import_batch('import_products', new_id(), rows as Row[]);
    expect(reply.status).toBeGreaterThanOrEqual(400);
    expect(reply.body.message).toBe(message);
    expect(await count_of('inventory')).toBe(2);
    expect(await backend.sql('SELECT 1 FROM private.import_batches')).toEqual([]);
  });

  it('refuses 201 rows and a batch id that is not a UUID', async () => {
    const many = Array.from({ length: 201 }, (_, i) => product_row(i + 1));
    expect((await import_batch('import_products', new_id(), many)).body.message).toBe(
      'An import batch holds 1 to 200 rows.',
    );
    expect((await import_batch('import_products', 'batch-1', [product_row(1)])).body.message).toBe(
      'The import batch has no valid id.',
    );
  });

  it.each(['member', 'viewer', 'stranger'] as const)('refuses a %s import and recovery', async (role) => {
    const reply = await import_batch(
      'import_customers',
      new_id(),
      [{ id: 'r', data: { name: 'Ada' } }],
      shop.tokens[role],
    );
    expect(reply.status).toBe(403);
    const list = await recovery('list', {}, shop.tokens[role]);
    expect(list.status).toBe(403);
    if (role === 'member') expect(list.body.message).toBe('Only an owner or admin can import records.');
    expect(await count_of('contacts')).toBe(0);
  });
});

describe('recovering an import', () => {
  it('reviews 5,000 imported products, blocks the batch that changed and reverses the unused one', async () => {
    const batches = await import_products(5000);
    expect(await count_of('inventory')).toBe(5002);
    const listed = await recovery('list', {});
    expect(listed.body).toHaveLength(25);
    expect(listed.body).toContainEqual({ batch_id: batches[0], count: 200, kind: 'products' });

    // In the first batch: one product renamed, one sold from, one named by a sale.
    const renamed = await record_of(batches[0], 'row3');
    const sold = await record_of(batches[0], 'row4');
    const reserved = await record_of(batches[0], 'row5');
    const quoted = await record_of(batches[0], 'row8');
    await backend.sql(
      `UPDATE public.module_records SET data_json = (data_json::jsonb || '{"item": "Widget three"}')::text WHERE id = $1`,
      [renamed],
    );
    const sale = await command(
      backend,
      'commerce_command',
      'stock_adjust',
      { inventory_id: sold, type: 'Sale', quantity: 1, source_id: 'sale:1' },
      shop.tokens.owner,
    );
    expect(sale.status, sale.text).toBe(200);
    // A reservation moves no stock on hand, but it is a movement since the import.
    const reservation = await command(
      backend,
      'commerce_command',
      'stock_adjust',
      { inventory_id: reserved, type: 'Reserve', quantity: 2, source_id: 'hold:1' },
      shop.tokens.owner,
    );
    expect(reservation.status, reservation.text).toBe(200);
    await backend.sql(
      `INSERT INTO public.module_records (id, workspace_id, module_id, data_json) VALUES ('rec_sale', 'ws_team', 'retail-sales', $1)`,
      [JSON.stringify({ lines: [{ inventory_id: quoted }] })],
    );

    const preview = await recovery('preview', { batch_id: batches[0] });
    expect(preview.status, preview.text).toBe(200);
    expect(preview.body).toMatchObject({ batch_id: batches[0], can_reverse: false, reversed: false, events: [] });
    expect(preview.body.rows).toHaveLength(200);
    expect(preview.body.rows.filter((row: { status: string }) => row.status === 'review')).toEqual([
      { id: renamed, name: 'Widget 3', status: 'review', reasons: ['Edited after import.'] },
      { id: sold, name: 'Widget 4', status: 'review', reasons: ['Stock moved or was sold after import.'] },
      { id: reserved, name: 'Widget 5', status: 'review', reasons: ['Stock moved or was sold after import.'] },
      { id: quoted, name: 'Widget 8', status: 'review', reasons: ['Used by a sale.'] },
    ]);
    expect(preview.body.rows[0]).toEqual({
      id: await record_of(batches[0], 'row1'),
      name: 'Widget 1',
      status: 'safe',
      reasons: [],
    });

    const refused = await recovery('reverse', request_for(batches[0]));
    expect(refused.status).toBe(409);
    expect(refused.body.message).toBe(
      'This batch needs a reviewed correction. Automatic reversal is blocked. Changed since the import: ' +
        'Widget 3 (Edited after import.); Widget 4 (Stock moved or was sold after import.); ' +
        'Widget 5 (Stock moved or was sold after import.); Widget 8 (Used by a sale.). ' +
        'Refresh the review.',
    );
    expect(await count_of('inventory')).toBe(5002);

    // The last batch nobody touched: reversed, with its opening stock offset.
    const last = batches[24];
    const clean = await recovery('preview', { batch_id: last });
    expect(clean.body.can_reverse).toBe(true);
    const gone = await record_of(last, 'row4801');
    const request = request_for(last);
    // The reply is lost after the reversal committed; the retry of the same request answers it.
    await drop_next_answer('import_recovery_command');
    await expect(recovery('reverse', request)).rejects.toThrow();
    expect(await count_of('inventory')).toBe(5002 - 200);
    const reversed = await recovery('reverse', request);
    expect(reversed.status, reversed.text).toBe(200);
    expect(reversed.body).toEqual({ id: request.id, batch_id: last, action: 'reverse', reversed: true });
    expect(await data_of(backend, gone)).toEqual({});
    // 4801 % 7 = 6 opened, and the reversal takes the 6 out again; the movements stay.
    expect(await movements_of(backend, gone)).toMatchObject([
      { type: 'Correction +', quantity: '6', reference: 'Opening stock' },
      { type: 'Correction -', quantity: '-6', balance_after: '0', reference: 'Import reversal' },
    ]);
    const tombstones = await backend.sql<{ n: string }>(
      "SELECT count(*) AS n FROM public.import_reversal_tombstones WHERE workspace_id = 'ws_team'",
    );
    expect(Number(tombstones[0].n)).toBe(200);

    // Sent once more, and cancelled late: both answer what happened, and nothing happens twice.
    expect((await recovery('reverse', request)).body).toEqual(reversed.body);
    expect((await recovery('cancel', { ...request, original_action: 'reverse' })).body).toEqual(reversed.body);
    expect(await movements_of(backend, gone)).toHaveLength(2);

    const after = await recovery('preview', { batch_id: last });
    expect(after.body).toMatchObject({ can_reverse: false, reversed: true });
    expect(after.body.rows.every((row: { status: string }) => row.status === 'reversed')).toBe(true);
    expect(after.body.events).toEqual([
      {
        id: request.id,
        action: 'reverse',
        created_at: expect.any(String),
        reason: 'Wrong price list imported by mistake.',
      },
    ]);
  }, 120_000);

  it('records a correction review once, and cancelling answers what already happened', async () => {
    const [batch] = await import_products(3);
    const review = request_for(batch, 'Prices were off by ten percent; fixing in Inventory.');
    const recorded = await recovery('correction_review', review);
    expect(recorded.body).toEqual({ id: review.id, batch_id: batch, action: 'correction_review', recorded: true });
    expect((await recovery('correction_review', review)).body).toEqual(recorded.body);

    // A review that already completed: cancelling it answers its result.
    const late = await recovery('cancel', { ...review, original_action: 'correction_review' });
    expect(late.body).toEqual(recorded.body);

    // A reversal that never arrived: cancelled, and sending it later changes nothing.
    const lost = request_for(batch);
    const cancelled = await recovery('cancel', { ...lost, original_action: 'reverse' });
    expect(cancelled.body).toEqual({ id: lost.id, batch_id: batch, action: 'reverse', cancelled: true });
    expect((await recovery('reverse', lost)).body).toEqual(cancelled.body);
    expect(await count_of('inventory')).toBe(5);

    const events = (await recovery('preview', { batch_id: batch })).body.events;
    expect(events.map((event: { action: string }) => event.action)).toEqual(['correction_review', 'cancel']);
  });

  it.each([
    [
      'a nine-character reason',
      { reason: 'Too short' },
      'Confirm your review and explain the correction in 10–2,000 characters.',
    ],
    [
      'a review not confirmed',
      { reviewed: false },
      'Confirm your review and explain the correction in 10–2,000 characters.',
    ],
    [
      'a reason of 2,001 characters',
      { reason: 'x'.repeat(2001) },
      'Confirm your review and explain the correction in 10–2,000 characters.',
    ],
    ['an id that is not a UUID', { id: 'one' }, 'The correction request is not valid.'],
    ['a batch of another business', { batch_id: new_id() }, 'This import batch was not found in this business.'],
  ])('refuses %s', async (_case, change, message) => {
    const [batch] = await import_products(1);
    const reply = await recovery('correction_review', { ...request_for(batch), ...change });
    expect(reply.status).toBe(400);
    expect(reply.body.message).toBe(message);
  });

  it('takes a reason of 2,000 characters', async () => {
    const [batch] = await import_products(1);
    const reply = await recovery('correction_review', request_for(batch, 'y'.repeat(2000)));
    expect(reply.body.recorded).toBe(true);
  });
});
