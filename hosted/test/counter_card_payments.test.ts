// Card payments of counter sales through /functions/v1/commerce-api and the payment stand-in: the
// payment page, the provider's signed messages, checking a payment whose message was lost,
// cancelling, and refunds of returns.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { use_backend, type Role } from './harness.js';
import type { GatewayOptions } from '../src/gateway.js';
import { PaymentsStandin } from '../src/standins/payments.js';
import { sign } from '../src/commerce/signature.js';
import { command, data_of, item, new_id, open_shop, type Shop } from './commerce_fixtures.js';
import { put_rows } from './fixtures.js';

const SECRET = Buffer.from('a shared secret of the test provider, 32+ chars', 'utf8');
const options: Partial<GatewayOptions> = {};
// Browsers reach the payment pages by another name than the gateway reaches the provider.
const PAGES = 'https://pay.ostrabel.test';
const standin = new PaymentsStandin({ secret: SECRET, pages_url: PAGES });
beforeAll(async () => {
  await standin.start();
  options.payments = { url: standin.url, pages_url: PAGES, secret: SECRET, ca: standin.certificate };
});
const backend = use_backend('', options);
const CALLBACK = '/functions/v1/commerce-api/callback';
beforeAll(() => standin.send_messages_to(`${backend.gateway.url}${CALLBACK}`, backend.gateway.certificate));
afterAll(() => standin.close());

const SCARF = 'rec_scarf';
let shop: Shop;

// A scarf at 25.00 with 4 in stock, tax 10 %, and the business's card connection in test mode.
beforeEach(async () => {
  shop = await open_shop(backend);
  standin.drop_messages = false;
  await put_rows(backend, 'module_records', [
    item(SCARF, { item: 'Scarf', sku: 'SC-1', price: '25.00', cost: '10', on_hand: '4', reserved: '0', unit: 'each' }),
  ]);
  await backend.sql(
    `INSERT INTO private.integration_connections (workspace_id, provider, status, test_mode)
     VALUES ('ws_team', 'stripe', 'connected', true)`,
  );
  expect((await call('settings', { mode: 'retail', tax_bps: 1000 })).status).toBe(200);
});

const call = (action: string, payload: Record<string, unknown>, role: Role = 'owner') =>
  command(backend, 'commerce_command', action, payload, shop.tokens[role]);

const api = (action: string, body: Record<string, unknown>, role: Role = 'owner') =>
  backend.call('POST', `/functions/v1/commerce-api/${action}`, {
    token: shop.tokens[role],
    body: { workspaceId: 'ws_team', ...body },
  });

/** A card sale of `quantity` scarves (27.50 each with tax), pending. */
async function card_sale(quantity = 2) {
  const request = {
    id: new_id(),
    method: 'card',
    customer_id: '',
    context: {},
    lines: [{ inventory_id: SCARF, quantity, expected_price: '25.00' }],
    expected_total: 2750 * quantity,
  };
  const reply = await call('sale', request, 'member');
  expect(reply.status, reply.text).toBe(200);
  return reply.body;
}

const session_of = (url: string) => url.split('/').pop() ?? '';

const stock = async () => {
  const data = await data_of(backend, SCARF);
  return { on_hand: data.on_hand, reserved: data.reserved };
};

const books = async () =>
  (
    await backend.sql<{ id: string; data_json: string }>(
      "SELECT id, data_json FROM public.module_records WHERE module_id = 'bookkeeping' ORDER BY id",
    )
  ).map((row) => ({ id: row.id, ...JSON.parse(row.data_json) }));

/** A message as the provider sends it, signed with `secret`. */
function provider_message(body: Record<string, unknown>, secret = SECRET, time_s = Math.floor(Date.now() / 1000)) {
  const text = JSON.stringify(body);
  return backend.call('POST', CALLBACK, {
    raw_body: text,
    no_key: true,
    headers: { 'ostrabel-signature': sign(secret, text, time_s) },
  });
}

describe('status', () => {
  it('tells whether card payments are ready, in test mode or not connected', async () => {
    expect((await api('status', {}, 'viewer')).body).toEqual({
      ready: true,
      configured: true,
      connected: true,
      testMode: true,
      message: 'Stripe is connected in test mode: card payments are practice payments and nothing is charged.',
    });
    await backend.sql("UPDATE private.integration_connections SET test_mode = false WHERE workspace_id = 'ws_team'");
    expect((await api('status', {})).body.message).toBe('Stripe is connected. Card payments are ready.');
    await backend.sql("DELETE FROM private.integration_connections WHERE workspace_id = 'ws_team'");
    expect((await api('status', {})).body).toEqual({
      ready: false,
      configured: true,
      connected: false,
      testMode: false,
      message: 'Connect Stripe first.',
    });
    const refused = await call(
      'sale',
      {
        id: new_id(),
        method: 'card',
        lines: [{ inventory_id: SCARF, quantity: 1, expected_price: '25.00' }],
        expected_total: 2750,
      },
      'member',
    );
    expect(refused.status).toBe(409);
    expect(refused.body.message).toBe('Connect Stripe first.');
    expect((await api('status', {}, 'stranger')).status).toBe(403);
    const anonymous = await backend.call('POST', '/functions/v1/commerce-api/status', {
      body: { workspaceId: 'ws_team' },
    });
    expect(anonymous.status).toBe(401);
    expect(anonymous.body.message).toBe('Sign in to take card payments.');
  });
});

describe('card sale', () => {
  it('reserves stock, opens an https payment page on the provider, and posts once when the page is paid', async () => {
    const sale = await card_sale(2);
    expect(sale).toMatchObject({ status: 'pending', method: 'card', total_minor: 5500, checkout_url: null });
    expect(await stock()).toEqual({ on_hand: '4', reserved: '2' });
    const opened = (await api('checkout', { saleId: sale.id }, 'member')).body;
    expect(opened.status).toBe('pending');
    expect(opened.checkout_url).toMatch(/^https:\/\/pay\.ostrabel\.test\/pay\/cs_[0-9a-f]{32}$/);
    const viewer = await api('checkout', { saleId: sale.id }, 'viewer');
    expect(viewer.status).toBe(403);
    expect(viewer.body.message).toBe('You have view access. Ask a company owner for permission to record sales.');
    // Asking again answers the same open page.
    expect((await api('checkout', { saleId: sale.id })).body.checkout_url).toBe(opened.checkout_url);

    expect(await standin.act(session_of(opened.checkout_url), 'pay')).toBe('paid');
    expect((await call('sale_lookup', { id: sale.id })).body).toMatchObject({ status: 'paid' });
    expect(await stock()).toEqual({ on_hand: '2', reserved: '0' });
    // The same message again, and a check afterwards, post nothing more.
    const [sent] = standin.sent;
    expect(sent.type).toBe('checkout.paid');
    expect(
      (await provider_message({ type: 'checkout.paid', session: sent.session, amount_minor: 5500, currency: 'USD' }))
        .status,
    ).toBe(200);
    expect((await api('verify', { saleId: sale.id })).body).toMatchObject({ status: 'paid' });
    expect(await stock()).toEqual({ on_hand: '2', reserved: '0' });
    expect((await books()).map((row) => [row.id, row.amount, row.payment_method])).toEqual([
      [`rec_commerce_sale_${sale.id}`, '55.00', 'Card'],
    ]);
  });

  it('finds a payment whose message was lost when the payment is checked, and posts it once', async () => {
    const sale = await card_sale(1);
    const opened = (await api('checkout', { saleId: sale.id })).body;
    standin.drop_messages = true;
    await standin.act(session_of(opened.checkout_url), 'pay');
    expect((await call('sale_lookup', { id: sale.id })).body.status).toBe('pending');
    expect((await api('verify', { saleId: sale.id }, 'member')).body).toMatchObject({ status: 'paid' });
    expect((await api('verify', { saleId: sale.id })).body).toMatchObject({ status: 'paid' });
    // The lost message arrives late.
    const late = await provider_message({
      type: 'checkout.paid',
      session: session_of(opened.checkout_url),
      amount_minor: 2750,
      currency: 'USD',
    });
    expect(late.status).toBe(200);
    expect(await stock()).toEqual({ on_hand: '3', reserved: '0' });
    expect(await books()).toHaveLength(1);
  });

  it('refuses messages that are not signed with the shared secret, or that do not match the sale', async () => {
    const sale = await card_sale(1);
    const session = session_of((await api('checkout', { saleId: sale.id })).body.checkout_url);
    const paid = { type: 'checkout.paid', session, amount_minor: 2750, currency: 'USD' };
    const forged = Buffer.from('someone else guessing the secret key!!', 'utf8');
    const cases: [string, () => Promise<{ status: number }>, number][] = [
      ['another secret', () => provider_message(paid, forged), 401],
      ['an old signature', () => provider_message(paid, SECRET, Math.floor(Date.now() / 1000) - 3600), 401],
      ['no signature', () => backend.call('POST', CALLBACK, { raw_body: JSON.stringify(paid), no_key: true }), 401],
      ['a smaller amount', () => provider_message({ ...paid, amount_minor: 1 }), 409],
      ['another currency', () => provider_message({ ...paid, currency: 'EUR' }), 409],
    ];
    for (const [name, send, status] of cases) expect((await send()).status, name).toBe(status);
    expect((await call('sale_lookup', { id: sale.id })).body.status).toBe('pending');
    expect(await stock()).toEqual({ on_hand: '4', reserved: '1' });
    expect(await books()).toEqual([]);
  });

  it('makes a new payment page after a decline, and cancelling releases the stock', async () => {
    const sale = await card_sale(2);
    const first = (await api('checkout', { saleId: sale.id })).body.checkout_url;
    expect(await standin.act(session_of(first), 'decline')).toBe('declined');
    expect((await call('sale_lookup', { id: sale.id })).body).toMatchObject({ status: 'pending', checkout_url: null });
    const second = (await api('checkout', { saleId: sale.id })).body.checkout_url;
    expect(second).not.toBe(first);
    expect((await api('cancel', { saleId: sale.id }, 'member')).body).toMatchObject({ status: 'cancelled' });
    expect(await stock()).toEqual({ on_hand: '4', reserved: '0' });
    // The closed page can no longer be paid.
    expect(await standin.act(session_of(second), 'pay')).toBe('expired');
    expect((await call('sale_lookup', { id: sale.id })).body.status).toBe('cancelled');
    expect(await books()).toEqual([]);
  });

  it('keeps a payment made before the cancellation reached the provider', async () => {
    const sale = await card_sale(1);
    const url = (await api('checkout', { saleId: sale.id })).body.checkout_url;
    standin.drop_messages = true;
    await standin.act(session_of(url), 'pay');
    expect((await api('cancel', { saleId: sale.id })).body).toMatchObject({ status: 'paid' });
    expect(await stock()).toEqual({ on_hand: '3', reserved: '0' });
  });

  it('refunds a return through the provider before restocking, once', async () => {
    const sale = await card_sale(2);
    await standin.act(session_of((await api('checkout', { saleId: sale.id })).body.checkout_url), 'pay');
    const request = { id: new_id(), sale_id: sale.id, lines: [{ inventory_id: SCARF, quantity: 1, restock: true }] };
    const back = await call('return', request);
    expect(back.body).toMatchObject({ status: 'pending', amount_minor: 2750 });
    expect(await stock()).toEqual({ on_hand: '2', reserved: '0' });
    const member = await api('refund', { saleId: sale.id, returnId: request.id }, 'member');
    expect(member.status).toBe(403);
    const refunded = await api('refund', { saleId: sale.id, returnId: request.id });
    expect(refunded.body.return).toMatchObject({ id: request.id, status: 'succeeded', amount_minor: 2750 });
    expect(refunded.body.sale).toMatchObject({ id: sale.id, status: 'paid' });
    expect((await api('refund', { saleId: sale.id, returnId: request.id })).body.return.status).toBe('succeeded');
    expect(await stock()).toEqual({ on_hand: '3', reserved: '0' });
    expect((await books()).map((row) => [row.category, row.amount])).toEqual([
      ['Refunds', '-27.50'],
      ['Sales', '55.00'],
    ]);
  });
});
