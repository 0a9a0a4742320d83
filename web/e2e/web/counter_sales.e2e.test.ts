// The counter of a shop in Chromium against the hosted backend and the card payment stand-in:
// settings confirmed at 7.125 %, a cash sale of two items to a customer found as typed, with its
// receipt printed, a card sale whose answer is dropped after the server kept it (retried, it
// posts once, then is paid on the stand-in's page), a return of one of three units for its exact
// share, and an exchange.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { startHostedBackend, type HostedBackend } from '../support/hosted_backend';
import { sign_in_with_password } from '../support/hosted_sign_in';

const PASSWORD = 'owner password 1';
const BUSINESS = { id: 'ws_counter', name: 'Corner Outfitters', industry: 'Retail Store' };

let hosted: HostedBackend;

const product = (id: string, data: Record<string, string>) => ({
  id,
  module_id: 'inventory',
  data: { unit: 'each', reserved: '0', cost: '1', ...data },
});

beforeAll(async () => {
  hosted = await startHostedBackend({ payments: true });
  await hosted.control('POST', 'reset');
  await hosted.control('POST', 'seed', {
    users: [{ email: 'owner@example.test', password: PASSWORD }],
    businesses: [
      {
        ...BUSINESS,
        owner: 'owner@example.test',
        records: [
          product('rec_tee', { item: 'Tee', size: 'M', sku: 'TEE-M', barcode: '0001', price: '20.00', on_hand: '10' }),
          product('rec_cap', { item: 'Cap', sku: 'CAP', barcode: '0002', price: '10.00', on_hand: '5' }),
          product('rec_belt', { item: 'Belt', sku: 'BELT', barcode: '0003', price: '3.33', on_hand: '9' }),
          { id: 'rec_ada', module_id: 'contacts', data: { name: 'Ada Lovelace', email: 'ada@engines.test' } },
          { id: 'rec_grace', module_id: 'contacts', data: { name: 'Grace Hopper', phone: '555-0142' } },
        ],
      },
    ],
  });
  await hosted.sql(
    `INSERT INTO private.integration_connections (workspace_id, provider, status, account_label, test_mode)
     VALUES ($1, 'stripe', 'connected', 'Test payments on this computer', true)`,
    [BUSINESS.id],
  );
});

afterAll(async () => {
  await hosted?.stop();
});

const sign_in = (page: Page) => sign_in_with_password(page, 'owner@example.test', PASSWORD);

async function scan(page: Page, code: string) {
  await page.getByLabel('Scan barcode or enter SKU').fill(code);
  await page.getByRole('button', { name: 'Add', exact: true }).click();
}

// The page may be rebuilt by a sync pass right after a write, which drops its passing notices;
// the steps wait for what stays: the server's rows and the receipt the page reopens.
async function pay_cash(page: Page, confirm = /^Confirm cash received · /) {
  await page.getByRole('button', { name: 'Record cash received' }).click();
  await page.getByRole('button', { name: confirm }).click();
  await page.locator('.checkout-receipt').getByRole('button', { name: 'Print receipt' }).waitFor();
}

const poll_sql = (text: string) => expect.poll(async () => hosted.sql(text, [BUSINESS.id]));

const on_hand = async (id: string) =>
  (
    JSON.parse(
      (await hosted.sql<{ data_json: string }>('SELECT data_json FROM public.module_records WHERE id = $1', [id]))[0]
        .data_json,
    ) as Record<string, string>
  ).on_hand;

describe('the counter of a shop', () => {
  it('sells for cash and by card, takes a partial return and starts an exchange', async () => {
    const { page, context, errors, close } = await hosted.openPage('/?view=signin');
    await sign_in(page);
    await page.evaluate((id) => {
      window.location.hash = `#page=retail-sales&workspace=${id}`;
    }, BUSINESS.id);
    await page.getByRole('heading', { level: 1, name: 'Sales & checkout' }).waitFor();

    // Settings first: 7.125 % is kept as 713 basis points.
    await page.getByRole('tab', { name: 'Setup checklist' }).click();
    await page.getByLabel('Sales tax (%)').fill('7.125');
    await page.getByRole('button', { name: 'Confirm checkout settings' }).click();
    await poll_sql('SELECT tax_bps FROM private.checkout_settings WHERE workspace_id = $1').toEqual([{ tax_bps: 713 }]);

    // Cash: a tee and a cap, 30.00 + 2.14 tax.
    await page.getByRole('tab', { name: 'New sale' }).click();
    await scan(page, '0001');
    await scan(page, 'cap');
    await page.getByText('Tax (7.13%)').waitFor();
    // The customer is found as typed, through the server.
    const customer = page.getByRole('combobox', { name: /^Customer/ });
    await customer.fill('lovelace');
    await page.getByRole('option', { name: 'Ada Lovelace · ada@engines.test' }).click();
    await expect.poll(() => customer.inputValue()).toBe('Ada Lovelace');
    await pay_cash(page, /^Confirm cash received · \$32\.14$/);
    await poll_sql('SELECT customer, customer_id FROM private.commerce_sales WHERE workspace_id = $1').toEqual([
      { customer: 'Ada Lovelace', customer_id: 'rec_ada' },
    ]);
    const receipt = page.locator('.checkout-receipt');
    await receipt.getByText('Total · cash').waitFor();
    await receipt.getByText('$32.14').waitFor();
    await expect.poll(() => on_hand('rec_tee')).toBe('9');
    await page.evaluate(() => {
      window.print = () => {
        document.body.dataset.printedReceipt = String(document.body.classList.contains('commerce-print'));
        window.dispatchEvent(new Event('afterprint'));
      };
    });
    await receipt.getByRole('button', { name: 'Print receipt' }).click();
    await expect
      .poll(() => page.evaluate(() => [document.body.dataset.printedReceipt, document.body.className]))
      .toEqual(['true', expect.not.stringContaining('commerce-print')]);

    // Card: the server keeps the sale but its answer never reaches the page.
    await page.getByRole('button', { name: 'New sale' }).click();
    await scan(page, 'CAP');
    let dropped = 0;
    await page.route('**/rest/v1/rpc/commerce_command', async (route) => {
      const body = route.request().postDataJSON() as { p_action?: string };
      if (body.p_action === 'sale' && dropped === 0) {
        // The same request reaches the server, then the connection breaks before its answer.
        dropped += 1;
        const token = (await route.request().allHeaders()).authorization.replace(/^Bearer /, '');
        const kept = await hosted.call('POST', '/rest/v1/rpc/commerce_command', { body, token });
        expect(kept.status).toBe(200);
        await route.abort('connectionreset');
        return;
      }
      await route.continue();
    });
    await page.getByRole('button', { name: /Pay by card|Create test payment link/ }).click();
    await page.getByText('A checkout request was started. Recover it before changing the cart.').waitFor();
    await page.getByRole('button', { name: 'Retry saved checkout' }).click();
    const link = receipt.getByRole('link', { name: 'Open secure payment page' });
    await link.waitFor();
    expect(dropped).toBe(1);
    const card_sales = await hosted.sql<{ id: string }>(
      "SELECT id FROM private.commerce_sales WHERE workspace_id = $1 AND method = 'card'",
      [BUSINESS.id],
    );
    expect(card_sales).toHaveLength(1);
    const [payment_page] = await Promise.all([context.waitForEvent('page'), link.click()]);
    await payment_page.getByRole('button', { name: /^Pay / }).click();
    // The provider's signed message settles the sale; reopened, the page shows its paid receipt.
    await expect
      .poll(
        async () =>
          (
            await hosted.sql<{ status: string }>('SELECT status FROM private.commerce_sales WHERE id = $1', [
              card_sales[0].id,
            ])
          )[0].status,
      )
      .toBe('paid');
    await payment_page.close();
    await page.reload();
    await receipt.getByText('Total · card').waitFor();
    await receipt.getByText('paid', { exact: true }).waitFor();

    // Three belts for cash, then one comes back: a third of 9.99 + 0.71 tax is 3.57.
    await receipt.getByRole('button', { name: 'New sale' }).click();
    for (let n = 0; n < 3; n += 1) await scan(page, 'BELT');
    await pay_cash(page);
    await receipt.getByRole('button', { name: 'Return items' }).click();
    await page.getByLabel('Quantity · 3 remaining').fill('1');
    await page.getByRole('button', { name: 'Review return & refund' }).click();
    await page.getByText('Refund: $3.57 · cash').waitFor();
    await page.getByRole('button', { name: 'Confirm return & refund' }).click();
    await poll_sql('SELECT amount_minor FROM private.commerce_returns WHERE workspace_id = $1').toEqual([
      { amount_minor: '357' },
    ]);
    await receipt.getByText('Return · $3.57').waitFor();
    await expect.poll(() => on_hand('rec_belt')).toBe('7');

    // The exchange: a replacement sale linked to the return.
    await receipt.getByRole('button', { name: 'Exchange · start linked replacement sale' }).click();
    await page.getByText('Replacement sale linked to the original return.', { exact: false }).waitFor();
    await scan(page, '0002');
    await pay_cash(page);
    await receipt.getByRole('button', { name: 'Open original sale for this exchange' }).waitFor();
    expect(errors).toEqual([]);
    await close();
  });
});
