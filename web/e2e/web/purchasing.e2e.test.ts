// Purchasing of a shared business in Chromium against the hosted backend stand-in: the owner's
// new purchase order reaches the server, a partial delivery with damaged units adds only the
// usable ones to stock, a supplier bill for the received lines takes a payment and shows what
// remains, and a viewer who signs in next cannot receive.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { startHostedBackend, type HostedBackend } from '../support/hosted_backend';
import { sign_in_with_password } from '../support/hosted_sign_in';

const PASSWORD = 'owner password 1';
const BUSINESS = { id: 'ws_shop', name: 'Harbor Plumbing', industry: 'Plumber' };
const ORDER = 'rec_po_valves';

let hosted: HostedBackend;

beforeAll(async () => {
  hosted = await startHostedBackend();
  await hosted.control('POST', 'reset');
  await hosted.control('POST', 'seed', {
    users: [
      { email: 'owner@example.test', password: PASSWORD },
      { email: 'viewer@example.test', password: PASSWORD },
    ],
    businesses: [
      {
        ...BUSINESS,
        owner: 'owner@example.test',
        members: [{ email: 'viewer@example.test', role: 'viewer' }],
        records: [
          {
            id: 'rec_valve',
            module_id: 'inventory',
            data: { item: 'Ball valve', sku: 'BV-12', unit: 'each', on_hand: '4', reserved: '0', cost: '11' },
          },
          { id: 'rec_vendor', module_id: 'vendors', data: { name: 'Acme Supply', account_number: 'AC-7' } },
        ],
      },
    ],
  });
});

afterAll(async () => {
  await hosted?.stop();
});

const banner = (page: Page) => page.getByRole('region', { name: 'Cloud account' });

const sign_in = (page: Page, email: string) => sign_in_with_password(page, email, PASSWORD);

interface StoredRecord {
  id: string;
  workspace_id: string;
  module_id: string;
  data_json: string;
  created_at: string;
  updated_at: string;
}

/** The data of one record in the browser copy. */
async function stored_data(page: Page, id: string): Promise<Record<string, string>> {
  const rows = await page.evaluate(
    () => JSON.parse(localStorage.getItem('lindenvale.records') ?? '[]') as StoredRecord[],
  );
  const found = rows.find((row) => row.id === id);
  return found ? (JSON.parse(found.data_json) as Record<string, string>) : {};
}

/** The data of one record on the server. */
async function server_data(id: string): Promise<Record<string, string>> {
  const rows = await hosted.sql<{ data_json: string }>('SELECT data_json FROM public.module_records WHERE id = $1', [
    id,
  ]);
  return rows.length ? (JSON.parse(rows[0].data_json) as Record<string, string>) : {};
}

/** Saves a new purchase order in the browser copy as the order form does, and asks for a sync pass. */
async function save_order_locally(page: Page) {
  await page.evaluate(
    ({ id, workspace_id }) => {
      const at = new Date().toISOString();
      const lines = [
        {
          id: 'line-valve',
          inventory_id: 'rec_valve',
          sku: 'BV-12',
          item: 'Ball valve',
          quantity: 10,
          unit_cost: 12.5,
        },
      ];
      const order: StoredRecord = {
        id,
        workspace_id,
        module_id: 'purchase-orders',
        data_json: JSON.stringify({
          number: 'PO-31',
          vendor: 'Acme Supply',
          status: 'Ordered',
          ordered_date: '2026-12-01',
          line_items_json: JSON.stringify(lines),
          received_at: '',
        }),
        created_at: at,
        updated_at: at,
      };
      const rows = JSON.parse(localStorage.getItem('lindenvale.records') ?? '[]') as StoredRecord[];
      localStorage.setItem('lindenvale.records', JSON.stringify([...rows, order]));
      window.dispatchEvent(new Event('ostrabel:cloud-refresh-requested'));
    },
    { id: ORDER, workspace_id: BUSINESS.id },
  );
}

/** Opens a page from the sidebar, unfolding the Money group that holds it first. */
async function open_from_sidebar(page: Page, id: string, heading: string) {
  const sidebar = page.getByRole('navigation', { name: 'Ostrabel navigation' });
  const item = sidebar.locator(`[data-tutorial-id="nav-${id}"]`);
  if (!(await item.isVisible())) await sidebar.getByRole('button', { name: 'Money', exact: true }).click();
  await item.click();
  await page.getByRole('heading', { level: 1, name: heading }).waitFor();
}

const open_purchase_orders = (page: Page) => open_from_sidebar(page, 'purchase-orders', 'Purchase Orders');

/** The text of one cell of the listed table: the row that holds `row_text`, under `column`. */
async function cell_of(page: Page, row_text: string, column: string): Promise<string> {
  const row = page.getByRole('row').filter({ hasText: row_text });
  await row.waitFor();
  const headers = (await page.getByRole('columnheader').allTextContents()).map((text) => text.trim());
  if (!headers.includes(column)) throw new Error(`No column "${column}" among: ${headers.join(', ')}`);
  return ((await row.getByRole('cell').nth(headers.indexOf(column)).textContent()) ?? '').trim();
}

const order_row = (page: Page) => page.getByRole('row').filter({ hasText: 'PO-31' });

describe('purchasing of a shared business', () => {
  it('receives part of an order into stock, bills and pays it, and keeps a viewer from receiving', async () => {
    const { page, errors, close } = await hosted.openPage('/?view=signin');
    await sign_in(page, 'owner@example.test');
    await expect
      .poll(() => page.getByRole('combobox', { name: 'ACTIVE BUSINESS' }).locator('option:checked').textContent())
      .toBe(BUSINESS.name);
    await expect.poll(() => stored_data(page, 'rec_valve')).toMatchObject({ item: 'Ball valve', on_hand: '4' });

    // The new order reaches the server on the next pass.
    await save_order_locally(page);
    await expect.poll(() => server_data(ORDER)).toMatchObject({ number: 'PO-31', status: 'Ordered' });

    // A delivery of six usable valves and one damaged one, which stays outstanding for replacement.
    await open_purchase_orders(page);
    await order_row(page).getByRole('button', { name: 'Receive delivery' }).click();
    const receiving = page.getByRole('dialog', { name: 'Receive delivered quantities' });
    const line = receiving.getByRole('group', { name: 'Ball valve · BV-12' });
    await line.getByText('Ordered 10 · usable received 0 · damaged 0 · cancelled 0 · 10 each outstanding').waitFor();
    await line.getByLabel('Usable received now').fill('6');
    await line.getByLabel('Damaged on this delivery').fill('1');
    await receiving.getByLabel('Delivery note / supplier reference').fill('Delivery note DN-88');
    await receiving.getByRole('button', { name: 'Confirm this receipt' }).click();
    await line.getByText('Ordered 10 · usable received 6 · damaged 1 · cancelled 0 · 4 each outstanding').waitFor();
    await receiving
      .getByText('Receipt confirmed. Usable quantities are in stock; damaged items did not increase sellable stock.')
      .waitFor();

    // Only the usable units were added: on the server and in the browser copy the page shows.
    expect(await server_data('rec_valve')).toMatchObject({ on_hand: '10', cost: '12.5' });
    await expect.poll(() => stored_data(page, 'rec_valve')).toMatchObject({ on_hand: '10' });
    await receiving.getByRole('button', { name: 'Close' }).click();
    await open_from_sidebar(page, 'inventory', 'Parts & Materials');
    await expect.poll(() => cell_of(page, 'Ball valve', 'On Hand')).toBe('10');

    // The supplier's invoice for the six received valves, then a payment of part of it.
    await open_purchase_orders(page);
    await order_row(page).getByRole('button', { name: 'Supplier bills' }).click();
    const bills = page.getByRole('dialog', { name: 'Supplier bills & payments' });
    await bills.getByRole('button', { name: '+ Add supplier bill' }).click();
    const new_bill = bills.getByRole('form', { name: 'Add the supplier’s invoice' });
    await new_bill.getByLabel('Supplier', { exact: true }).selectOption('rec_vendor');
    await new_bill.getByLabel('Supplier invoice number').fill('INV-5501');
    await new_bill.getByLabel('Invoice date', { exact: true }).fill('2026-12-10');
    await new_bill.getByLabel('Due date').fill('2099-01-09');
    await new_bill.getByLabel('Total including tax and delivery (USD)').fill('75.00');
    await new_bill.getByRole('button', { name: 'Save supplier bill' }).click();
    const open_bill = bills.getByRole('region', { name: 'Open bill' });
    await open_bill.getByText('Unpaid · total $75.00 · recorded payments $0.00', { exact: false }).waitFor();

    await open_bill.getByRole('button', { name: 'Record payment already made' }).click();
    const payment = bills.getByRole('form', { name: 'Record a payment already made' });
    await payment.getByLabel('Payment amount (USD)').fill('30.00');
    await payment.getByLabel('Payment date', { exact: true }).fill('2026-12-12');
    await payment.getByLabel('Payment reference').fill('Bank ref 4411');
    await payment
      .getByRole('checkbox', { name: 'I confirmed this payment was already made outside Ostrabel.' })
      .check();
    await payment.getByRole('button', { name: 'Save payment record' }).click();
    await open_bill
      .getByText(
        'Partially paid · total $75.00 · recorded payments $30.00 · credits $0.00 · refunds received $0.00' +
          ' · credit from other bills $0.00 · credit applied elsewhere $0.00 · remaining $45.00',
      )
      .waitFor();
    const stored_bills = await hosted.sql<Record<string, unknown>>(
      `SELECT purchase_order_id, supplier_id, supplier_name, invoice_number, currency, status,
              total_minor::int AS total, paid_minor::int AS paid, balance_minor::int AS balance
       FROM private.supplier_bills WHERE workspace_id = $1`,
      [BUSINESS.id],
    );
    expect(stored_bills).toEqual([
      {
        purchase_order_id: ORDER,
        supplier_id: 'rec_vendor',
        supplier_name: 'Acme Supply',
        invoice_number: 'INV-5501',
        currency: 'USD',
        status: 'open',
        total: 7500,
        paid: 3000,
        balance: 4500,
      },
    ]);
    await bills.getByRole('button', { name: 'Close' }).click();

    // The viewer who signs in next sees the order received so far but cannot receive more.
    await banner(page).getByRole('button', { name: 'Switch person / Sign out' }).click();
    await page.getByText('Signed out. Your business data was saved to the cloud.').waitFor();
    await sign_in(page, 'viewer@example.test');
    await expect.poll(() => banner(page).textContent()).toContain('viewer@example.test · Read-only access');
    await open_purchase_orders(page);
    await order_row(page).getByRole('button', { name: 'Receive delivery' }).click();
    const viewing = page.getByRole('dialog', { name: 'Receive delivered quantities' });
    await viewing
      .getByText(
        'Only an owner, admin, or editor can receive stock. Only owners and admins can cancel outstanding quantities.',
      )
      .waitFor();
    const viewed_line = viewing.getByRole('group', { name: 'Ball valve · BV-12' });
    await viewed_line
      .getByText('Ordered 10 · usable received 6 · damaged 1 · cancelled 0 · 4 each outstanding')
      .waitFor();
    await expect.poll(() => viewed_line.getByLabel('Usable received now').isDisabled()).toBe(true);
    await expect.poll(() => viewing.getByRole('button', { name: 'Confirm this receipt' }).isDisabled()).toBe(true);
    await viewing.getByRole('button', { name: 'Close' }).click();

    // The viewer reads the bill and what remains on it, and may record nothing.
    await order_row(page).getByRole('button', { name: 'Supplier bills' }).click();
    const viewed_bills = page.getByRole('dialog', { name: 'Supplier bills & payments' });
    await viewed_bills
      .getByText('Owners and admins can record bills, credits, and payments. Your access is view-only.')
      .waitFor();
    await viewed_bills.getByText('Partially paid · $45.00 due · $75.00 total').waitFor();
    await expect.poll(() => viewed_bills.getByRole('button', { name: '+ Add supplier bill' }).isDisabled()).toBe(true);
    await viewed_bills.getByRole('button', { name: 'Open bill' }).click();
    const viewed_bill = viewed_bills.getByRole('region', { name: 'Open bill' });
    await viewed_bill.getByText('$30.00 · Recorded').waitFor();
    await expect
      .poll(() => viewed_bill.getByRole('button', { name: 'Record payment already made' }).isDisabled())
      .toBe(true);
    await viewed_bills.getByRole('button', { name: 'Close' }).click();

    // Sent past the page with the viewer's own session, a receipt and a payment are refused and change nothing.
    const token = await page.evaluate(() => {
      const stored =
        sessionStorage.getItem('lindenvale.supabase.session') ?? localStorage.getItem('lindenvale.supabase.session');
      return stored ? (JSON.parse(stored) as { access_token: string }).access_token : '';
    });
    const command = (procedure: string, action: string, payload: Record<string, unknown>) =>
      hosted
        .call('POST', `/rest/v1/rpc/${procedure}`, {
          token,
          body: { p_workspace_id: BUSINESS.id, p_action: action, p_payload: payload },
        })
        .then((reply) => [reply.status, reply.body.message]);
    const [order_on_server] = await hosted.sql<{ updated_at: string }>(
      'SELECT updated_at FROM public.module_records WHERE id = $1',
      [ORDER],
    );
    expect(
      await command('purchase_command', 'receive', {
        id: '6f1c1d4e-8a43-4c39-9d41-2c1b5f0e7a10',
        purchase_order_id: ORDER,
        expected_version: 1,
        expected_order_updated_at: order_on_server.updated_at,
        lines: [{ line_id: 'line-valve', quantity: 3, damaged: 0, cancelled: 0 }],
        notes: '',
      }),
    ).toEqual([403, 'Only an owner, admin, or editor can receive stock.']);
    const [bill_on_server] = await hosted.sql<{ id: string; version: number }>(
      'SELECT id, version FROM private.supplier_bills WHERE workspace_id = $1',
      [BUSINESS.id],
    );
    expect(
      await command('supplier_bill_command', 'record_payment', {
        id: '0b7d8c52-3f0e-4a7e-9b8e-5d2f4c6a1e93',
        action: 'record_payment',
        bill_id: bill_on_server.id,
        expected_version: bill_on_server.version,
        amount_minor: 4500,
        method: 'bank',
        reference: 'Viewer wire',
        payment_date: '2026-12-13',
        confirmed: true,
      }),
    ).toEqual([403, 'Owners and admins can record bills, credits, and payments. Your access is view-only.']);
    expect(await server_data('rec_valve')).toMatchObject({ on_hand: '10' });
    expect(
      await hosted.sql('SELECT paid_minor::int AS paid FROM private.supplier_bills WHERE id = $1', [bill_on_server.id]),
    ).toEqual([{ paid: 3000 }]);

    expect(errors).toEqual([]);
    await close();
  });
});
