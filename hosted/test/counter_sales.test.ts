// Counter sales through commerce_command: the overview, checkout settings, sales posted with their
// stock and Books rows through the request ledger, returns with exact refunds, and the shop report.
import { beforeEach, describe, expect, it } from 'vitest';
import type { Role } from './harness.js';
import { command, data_of, item, movements_of, new_id, use_shop } from './commerce_fixtures.js';
import { UPSERT, put_rows, record } from './fixtures.js';

const { backend, shop } = use_shop();

// A shirt at 10.00 (cost 4.00, 3 in stock), a mug at 3.99 without a cost (1 in stock), oil by
// the liter at 3.99 (cost 2.50) and a poster at 10.00 (10 in stock); tax 8.25 %, confirmed.
const SHIRT = 'rec_shirt';
const MUG = 'rec_mug';
const OIL = 'rec_oil';
const POSTER = 'rec_poster';
const CUSTOMER = 'rec_ada';

beforeEach(async () => {
  await put_rows(backend, 'module_records', [
    item(SHIRT, {
      item: 'Shirt',
      sku: 'SH-1',
      barcode: '0001',
      size: 'M',
      color: 'Blue',
      price: '10.00',
      cost: '4',
      on_hand: '3',
      reserved: '0',
      unit: 'each',
    }),
    item(MUG, { item: 'Mug', sku: 'MG-1', price: '3.99', on_hand: '1', reserved: '0' }),
    item(OIL, {
      item: 'Motor oil',
      sku: 'OIL-5',
      price: '3.99',
      cost: '2.50',
      on_hand: '20',
      reserved: '0',
      unit: 'liter',
    }),
    item(POSTER, { item: 'Poster', sku: 'PO-1', price: '10', cost: '0', on_hand: '10', reserved: '0', unit: 'each' }),
    record(CUSTOMER, 'ws_team', 'contacts', { name: 'Ada Lovelace' }),
  ]);
});

const call = (action: string, payload: Record<string, unknown>, role: Role = 'owner') =>
  command(backend, 'commerce_command', action, payload, shop.tokens[role]);

async function confirm_tax(tax_bps = 825) {
  const reply = await call('settings', { mode: 'retail', tax_bps });
  expect(reply.status, reply.text).toBe(200);
}

const line = (inventory_id: string, quantity: number, expected_price: string) => ({
  inventory_id,
  quantity,
  expected_price,
});

function sale_request(lines: ReturnType<typeof line>[], expected_total: number, changes: Record<string, unknown> = {}) {
  return { id: new_id(), method: 'cash', customer_id: '', context: {}, lines, expected_total, ...changes };
}

const stock = async (id: string) => {
  const data = await data_of(backend, id);
  return { on_hand: data.on_hand, reserved: data.reserved };
};

const set_price = (id: string, price: string) =>
  backend.sql(
    `UPDATE public.module_records SET data_json = (data_json::jsonb || jsonb_build_object('price', $2::text))::text WHERE id = $1`,
    [id, price],
  );

const books_rows = () =>
  backend.sql<{ id: string; data_json: string }>(
    "SELECT id, data_json FROM public.module_records WHERE workspace_id = 'ws_team' AND module_id = 'bookkeeping' ORDER BY id",
  );

describe('overview and settings', () => {
  it('answers the catalogue, settings, currency and what each role may do', async () => {
    const expected: Record<string, [boolean, boolean]> = {
      owner: [true, true],
      admin: [true, true],
      member: [true, false],
      viewer: [false, false],
    };
    for (const [role, [can_edit, can_manage]] of Object.entries(expected)) {
      const reply = await call('overview', {}, role as Role);
      expect(reply.status, reply.text).toBe(200);
      expect(reply.body.canEdit, role).toBe(can_edit);
      expect(reply.body.canManage, role).toBe(can_manage);
    }
    const { body } = await call('overview', {});
    expect(body.settings).toEqual({ mode: 'retail', tax_bps: 0, tax_confirmed: false });
    expect(body.currency).toBe('USD');
    expect(body.inventory.map((row: { id: string }) => row.id)).toContain(SHIRT);
    expect(body).toMatchObject({ jobs: [], job_billing: [], sales: [], returns: [] });
    expect((await call('overview', {}, 'stranger')).status).toBe(403);
  });

  it('keeps a rate of 713 basis points as sent and refuses rates and modes outside the lists', async () => {
    const saved = await call('settings', { mode: 'oil-shop', tax_bps: 713 });
    expect(saved.body).toEqual({ mode: 'oil-shop', tax_bps: 713, tax_confirmed: true });
    expect((await call('overview', {}, 'member')).body.settings).toEqual(saved.body);
    const refusals: [Record<string, unknown>, string][] = [
      [{ mode: 'retail', tax_bps: 10001 }, 'Enter a tax rate between 0 and 100%.'],
      [{ mode: 'retail', tax_bps: -1 }, 'Enter a tax rate between 0 and 100%.'],
      [{ mode: 'retail', tax_bps: 7.125 }, 'Enter a tax rate between 0 and 100%.'],
      [{ mode: 'retail', tax_bps: '713' }, 'Enter a tax rate between 0 and 100%.'],
      [{ mode: 'bakery', tax_bps: 0 }, 'Choose how you sell.'],
    ];
    for (const [payload, message] of refusals) {
      const reply = await call('settings', payload);
      expect(reply.status, JSON.stringify(payload)).toBe(400);
      expect(reply.body.message).toBe(message);
    }
    const member = await call('settings', { mode: 'retail', tax_bps: 0 }, 'member');
    expect(member.status).toBe(403);
    expect(member.body.message).toBe(
      'Only an owner or admin can change checkout settings, products, returns or refunds.',
    );
    expect((await call('overview', {})).body.settings).toEqual(saved.body);
  });
});

describe('sale', () => {
  beforeEach(() => confirm_tax());

  it('posts a cash sale: totals worked out here, stock out, a Books row, paid at once', async () => {
    // Shirt 2 x 1000 = 2000, tax 165; oil 1.5 x 399 = 598.5 -> 599, tax 49.4175 -> 49.
    const request = sale_request([line(SHIRT, 2, '10.00'), line(OIL, 1.5, '3.99')], 2000 + 165 + 599 + 49, {
      customer_id: CUSTOMER,
    });
    const reply = await call('sale', request, 'member');
    expect(reply.status, reply.text).toBe(200);
    expect(reply.body).toMatchObject({
      id: request.id,
      number: 'S-00001',
      customer: 'Ada Lovelace',
      customer_id: CUSTOMER,
      status: 'paid',
      method: 'cash',
      currency: 'USD',
      subtotal_minor: 2599,
      tax_minor: 214,
      total_minor: 2813,
      checkout_url: null,
    });
    expect(reply.body.lines).toEqual([
      expect.objectContaining({
        inventory_id: SHIRT,
        item: 'Shirt',
        size: 'M',
        color: 'Blue',
        sku: 'SH-1',
        barcode: '0001',
        unit: 'each',
        quantity: 2,
        subtotal_minor: 2000,
        total_minor: 2165,
      }),
      expect.objectContaining({
        inventory_id: OIL,
        item: 'Motor oil',
        unit: 'liter',
        quantity: 1.5,
        subtotal_minor: 599,
        total_minor: 648,
      }),
    ]);
    expect(await stock(SHIRT)).toEqual({ on_hand: '1', reserved: '0' });
    expect(await stock(OIL)).toEqual({ on_hand: '18.5', reserved: '0' });
    expect((await movements_of(backend, SHIRT)).map((m) => [m.type, m.quantity, m.reference])).toEqual([
      ['Sale', '-2', 'Sale S-00001'],
    ]);
    const books = await books_rows();
    expect(books.map((row) => row.id)).toEqual([`rec_commerce_sale_${request.id}`]);
    expect(JSON.parse(books[0].data_json)).toMatchObject({
      type: 'Income',
      description: 'Sale S-00001',
      party: 'Ada Lovelace',
      category: 'Sales',
      payment_method: 'Cash',
      amount: '28.13',
      tax: '2.14',
      source_id: request.id,
    });
    // An upload from the page cannot change what the sale posted to the Books sheet.
    const upload = await backend.call('POST', '/rest/v1/module_records', {
      token: shop.tokens.owner,
      headers: UPSERT,
      body: [{ ...record(books[0].id, 'ws_team', 'bookkeeping', { type: 'Income', amount: '1.00' }) }],
    });
    expect(upload.status, upload.text).toBeLessThan(300);
    expect(JSON.parse((await books_rows())[0].data_json).amount).toBe('28.13');
    const overview = (await call('overview', {}, 'viewer')).body;
    expect(overview.sales.map((sale: { id: string }) => sale.id)).toEqual([request.id]);
  });

  it('answers a replayed sale id with the same sale and posts it once', async () => {
    const request = sale_request([line(SHIRT, 1, '10.00')], 1083);
    const first = await call('sale', request);
    const again = await call('sale', request);
    expect(again.status, again.text).toBe(200);
    expect(again.body).toEqual(first.body);
    expect(await stock(SHIRT)).toEqual({ on_hand: '2', reserved: '0' });
    expect(await books_rows()).toHaveLength(1);
    const changed = await call('sale', { ...request, lines: [line(SHIRT, 2, '10.00')], expected_total: 2165 });
    expect(changed.status).toBe(409);
    expect(changed.body.message).toBe('This request was already sent with different details.');
  });

  it('refuses a cart priced on a price or a rate that changed, and changes nothing', async () => {
    const cases: [string, () => Promise<unknown>, Record<string, unknown>][] = [
      ['price changed', () => set_price(SHIRT, '12.00'), sale_request([line(SHIRT, 1, '10.00')], 1083)],
      ['tax changed', () => confirm_tax(900), sale_request([line(SHIRT, 1, '10.00')], 1083)],
      ['total off by one', async () => undefined, sale_request([line(SHIRT, 1, '10.00')], 1084)],
    ];
    for (const [name, change, request] of cases) {
      await confirm_tax(825);
      await change();
      const reply = await call('sale', request);
      expect(reply.status, name).toBe(409);
      expect(reply.body.message, name).toBe(
        'Prices or the tax rate changed since this cart was priced. Review the cart total, then take payment again.',
      );
    }
    expect(await stock(SHIRT)).toEqual({ on_hand: '3', reserved: '0' });
    expect(await backend.sql('SELECT 1 FROM private.commerce_sales')).toEqual([]);
    expect(await backend.sql("SELECT 1 FROM private.request_ledger WHERE procedure = 'commerce_command'")).toEqual([]);
    expect(await books_rows()).toEqual([]);
  });

  it('refuses carts it cannot sell, with the reason', async () => {
    const cases: [string, Record<string, unknown>, Role, number, string][] = [
      [
        'viewer',
        sale_request([line(SHIRT, 1, '10.00')], 1083),
        'viewer',
        403,
        'You have view access. Ask a company owner for permission to record sales.',
      ],
      [
        'more than available',
        sale_request([line(MUG, 2, '3.99')], 864),
        'owner',
        409,
        'Only 1 each of Mug are available.',
      ],
      [
        'two lines beyond stock',
        sale_request([line(MUG, 1, '3.99'), line(MUG, 1, '3.99')], 864),
        'owner',
        409,
        'Only 0 each of Mug are available.',
      ],
      ['half a shirt', sale_request([line(SHIRT, 0.5, '10.00')], 541), 'owner', 400, 'Shirt is sold in whole units.'],
      [
        'four decimals',
        sale_request([line(OIL, 1.0005, '3.99')], 432),
        'owner',
        400,
        'Use a positive quantity with up to three decimal places.',
      ],
      [
        'zero',
        sale_request([line(OIL, 0, '3.99')], 0),
        'owner',
        400,
        'Use a positive quantity with up to three decimal places.',
      ],
      ['empty cart', sale_request([], 0), 'owner', 400, 'Your cart is empty. Scan or choose a product.'],
      [
        'unknown product',
        sale_request([line('rec_gone', 1, '1')], 108),
        'owner',
        409,
        'A product is no longer available. Refresh and remove it from this cart.',
      ],
      [
        'unknown customer',
        sale_request([line(SHIRT, 1, '10.00')], 1083, { customer_id: 'rec_nobody' }),
        'owner',
        409,
        'This customer is no longer in this business. Choose the customer again.',
      ],
      [
        'cheque',
        sale_request([line(SHIRT, 1, '10.00')], 1083, { method: 'cheque' }),
        'owner',
        400,
        'Choose cash or card.',
      ],
    ];
    for (const [name, request, role, status, message] of cases) {
      const reply = await call('sale', request, role);
      expect(reply.status, name).toBe(status);
      expect(reply.body.message, name).toBe(message);
    }
    expect(await stock(MUG)).toEqual({ on_hand: '1', reserved: '0' });
    expect(await backend.sql('SELECT 1 FROM private.commerce_sales')).toEqual([]);
  });

  it('refuses a sale until the settings are confirmed', async () => {
    await backend.sql('UPDATE private.checkout_settings SET tax_confirmed = false');
    const reply = await call('sale', sale_request([line(SHIRT, 1, '10.00')], 1083));
    expect(reply.status).toBe(409);
    expect(reply.body.message).toBe('Confirm your checkout settings first.');
  });

  it('sells the last unit once when two sales of it arrive together', async () => {
    const [a, b] = await Promise.all([
      call('sale', sale_request([line(MUG, 1, '3.99')], 432)),
      call('sale', sale_request([line(MUG, 1, '3.99')], 432), 'member'),
    ]);
    expect([a.status, b.status].sort()).toEqual([200, 409]);
    expect([a, b].find((reply) => reply.status === 409)?.body.message).toBe('Only 0 each of Mug are available.');
    expect(await stock(MUG)).toEqual({ on_hand: '0', reserved: '0' });
    expect(await backend.sql('SELECT 1 FROM private.commerce_sales')).toHaveLength(1);
  });

  it('looks a sale up by its id, finds sales by text, and opens a receipt with returns and exchanges', async () => {
    const sold = sale_request([line(SHIRT, 1, '10.00')], 1083, {
      customer_id: CUSTOMER,
      context: { vehicle: 'KZ-100' },
    });
    await call('sale', sold);
    expect((await call('sale_lookup', { id: new_id() })).body).toEqual({ missing: true });
    expect((await call('sale_lookup', { id: sold.id }, 'viewer')).body).toMatchObject({ id: sold.id, status: 'paid' });
    for (const query of ['ada', 'S-00001', 'kz-1', 'sh-1', '0001', 'blue', '']) {
      const found = await call('find_sales', { query });
      expect(
        found.body.sales.map((sale: { id: string }) => sale.id),
        query,
      ).toEqual([sold.id]);
    }
    for (const query of ['zz', '%', '_'])
      expect((await call('find_sales', { query })).body, query).toEqual({ sales: [] });
    const back = await call('return', {
      id: new_id(),
      sale_id: sold.id,
      lines: [{ inventory_id: SHIRT, quantity: 1, restock: true }],
    });
    const exchange = sale_request([line(POSTER, 1, '10')], 1083, {
      customer_id: CUSTOMER,
      context: { exchange_sale_id: sold.id, exchange_return_id: back.body.id },
    });
    expect((await call('sale', exchange)).status).toBe(200);
    const detail = (await call('sale_detail', { id: sold.id })).body;
    expect(detail.sale).toMatchObject({ id: sold.id, status: 'refunded', context: { vehicle: 'KZ-100' } });
    expect(detail.returns).toEqual([
      expect.objectContaining({ id: back.body.id, status: 'succeeded', amount_minor: 1083 }),
    ]);
    expect(detail.exchanges.map((sale: { id: string }) => sale.id)).toEqual([exchange.id]);
    const missing = await call('sale_detail', { id: new_id() });
    expect(missing.status).toBe(400);
    expect(missing.body.message).toBe('This sale was not found. Refresh checkout.');
  });
});

describe('return', () => {
  beforeEach(() => confirm_tax(0));

  const give_back = (sale_id: string, quantity: number, restock = true, inventory_id = POSTER, role: Role = 'owner') =>
    call('return', { id: new_id(), sale_id, lines: [{ inventory_id, quantity, restock }] }, role);

  it('refunds 1, 1 and 1 of 3 units of 1000 as 333, 334 and 333, and refuses a fourth', async () => {
    // 3 x 3.00 = 900 before tax; 11.11 % of it is 99.99, so 100: the line comes to 1000.
    await confirm_tax(1111);
    await set_price(POSTER, '3.00');
    const sale = sale_request([line(POSTER, 3, '3.00')], 1000);
    expect((await call('sale', sale)).body.total_minor).toBe(1000);
    const refunds = [];
    for (let n = 0; n < 3; n++) refunds.push((await give_back(sale.id, 1)).body.amount_minor);
    expect(refunds).toEqual([333, 334, 333]);
    const fourth = await give_back(sale.id, 1);
    expect(fourth.status).toBe(409);
    expect(fourth.body.message).toBe('Everything on this sale was returned already.');
    const rows = (await books_rows()).map((row) => JSON.parse(row.data_json));
    expect(
      rows
        .filter((row) => row.category === 'Refunds')
        .map((row) => row.amount)
        .sort(),
    ).toEqual(['-3.33', '-3.33', '-3.34']);
  });

  it('restocks usable goods only, and only an owner or admin records returns', async () => {
    const sale = sale_request([line(POSTER, 4, '10')], 4000);
    await call('sale', sale);
    expect(await stock(POSTER)).toEqual({ on_hand: '6', reserved: '0' });
    const member = await give_back(sale.id, 1, true, POSTER, 'member');
    expect(member.status).toBe(403);
    expect((await give_back(sale.id, 1, false)).body).toMatchObject({ status: 'succeeded', amount_minor: 1000 });
    expect(await stock(POSTER)).toEqual({ on_hand: '6', reserved: '0' });
    expect((await give_back(sale.id, 2, true)).body).toMatchObject({ status: 'succeeded', amount_minor: 2000 });
    expect(await stock(POSTER)).toEqual({ on_hand: '8', reserved: '0' });
    const too_many = await give_back(sale.id, 2);
    expect(too_many.status).toBe(409);
    expect(too_many.body.message).toBe('Return at most the quantity that remains on the sale.');
    const other = await give_back(sale.id, 1, true, SHIRT);
    expect(other.status).toBe(400);
    expect(other.body.message).toBe('This item is not on the sale.');
  });

  it('answers a replayed return id with the same return and refunds it once', async () => {
    const sale = sale_request([line(POSTER, 2, '10')], 2000);
    await call('sale', sale);
    const request = { id: new_id(), sale_id: sale.id, lines: [{ inventory_id: POSTER, quantity: 1, restock: true }] };
    const first = await call('return', request);
    const again = await call('return', request);
    expect(again.body).toEqual(first.body);
    expect(await stock(POSTER)).toEqual({ on_hand: '9', reserved: '0' });
    expect((await books_rows()).filter((row) => row.id.startsWith('rec_commerce_refund_'))).toHaveLength(1);
  });
});

describe('shop report', () => {
  it('sums sales, returns, receipts, refunds and frozen cost per currency; margin only with every cost known', async () => {
    await confirm_tax(1000);
    const year = { from: '2000-01-01T00:00:00Z', to: '2999-01-01T00:00:00Z' };
    expect((await call('shop_report', year)).body).toEqual({ currencies: [] });
    // Shirts cost 4.00 each: 2 sold for 20.00 + 2.00 tax, one returned usable.
    const shirts = sale_request([line(SHIRT, 2, '10.00')], 2200);
    await call('sale', shirts);
    // The cost of a shirt changes after the sale: the sale keeps its own.
    await backend.sql(
      `UPDATE public.module_records SET data_json = (data_json::jsonb || '{"cost": "9"}')::text WHERE id = $1`,
      [SHIRT],
    );
    await call('return', {
      id: new_id(),
      sale_id: shirts.id,
      lines: [{ inventory_id: SHIRT, quantity: 1, restock: true }],
    });
    expect((await call('shop_report', year, 'viewer')).body.currencies).toEqual([
      {
        currency: 'USD',
        sales_minor: 2000,
        refunds_minor: 1000,
        net_sales_minor: 1000,
        collected_minor: 2200,
        refunded_minor: 1100,
        known_cost_minor: 400,
        missing_cost_lines: 0,
        gross_margin_minor: 600,
      },
    ]);
    // A mug has no cost: the margin is unknown.
    await call('sale', sale_request([line(MUG, 1, '3.99')], 439));
    const report = (await call('shop_report', year)).body.currencies[0];
    expect(report).toMatchObject({ sales_minor: 2399, missing_cost_lines: 1, gross_margin_minor: null });
    expect((await call('shop_report', { from: '2000-01-01T00:00:00Z', to: '2000-02-01T00:00:00Z' })).body).toEqual({
      currencies: [],
    });
    const bad = await call('shop_report', { from: 'yesterday', to: year.to });
    expect(bad.status).toBe(400);
    expect(bad.body.message).toBe('Choose the period of the report.');
  });
});

describe('card payments without a payment provider', () => {
  it('answers that they are not configured, and an unpaid card sale can still be cancelled', async () => {
    await confirm_tax(0);
    await backend.sql(
      "INSERT INTO private.integration_connections (workspace_id, provider, status) VALUES ('ws_team', 'stripe', 'connected')",
    );
    const api = (action: string, body: Record<string, unknown>) =>
      backend.call('POST', `/functions/v1/commerce-api/${action}`, {
        token: shop.tokens.owner,
        body: { workspaceId: 'ws_team', ...body },
      });
    expect((await api('status', {})).body).toEqual({
      ready: false,
      configured: false,
      connected: true,
      testMode: false,
      message: 'Card payments are not configured for this build.',
    });
    const sale = await call('sale', sale_request([line(SHIRT, 1, '10.00')], 1000, { method: 'card' }));
    expect(sale.body.status).toBe('pending');
    const checkout = await api('checkout', { saleId: sale.body.id });
    expect(checkout.status).toBe(409);
    expect(checkout.body.message).toBe('Card payments are not configured for this build.');
    // Without a payment page there is nothing to ask the provider.
    expect((await api('verify', { saleId: sale.body.id })).body.status).toBe('pending');
    expect((await api('cancel', { saleId: sale.body.id })).body.status).toBe('cancelled');
    expect(await stock(SHIRT)).toEqual({ on_hand: '3', reserved: '0' });
    const callback = await backend.call('POST', '/functions/v1/commerce-api/callback', { body: {}, no_key: true });
    expect(callback.status).toBe(404);
  });
});
