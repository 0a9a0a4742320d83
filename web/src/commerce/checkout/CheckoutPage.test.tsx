// The counter page against a stand-in backend: a cash sale, a card sale whose answer is lost
// and then recovered, a partial return with its exact refund, the refused exchange, the scan
// messages, the checkout settings and the provider address check.
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';

vi.mock('../../account/hosted/config', () => ({ is_cloud_enabled: () => true }));

import type { Workspace } from '../../data/types';
import { CheckoutPage } from './CheckoutPage';
import { fake_shop, type FakeShop } from './test_support/fake_shop';

const KEY = 'ostrabel.checkout.user_1.ws_1';
const business: Workspace = { id: 'ws_1', name: 'Corner Store', industry: 'Retail Store', created_at: '' };

function catalogue() {
  return {
    tee: {
      item: 'Tee',
      size: 'M',
      color: 'Blue',
      sku: 'TEE-M',
      barcode: '0001',
      price: '19.99',
      on_hand: '10',
      unit: 'each',
    },
    cap: { item: 'Cap', sku: 'CAP', barcode: '0002', price: '10', on_hand: '4', unit: 'each' },
    red: { item: 'Sock', color: 'Red', sku: 'SOCK-R', barcode: 'SOCKS', price: '3', on_hand: '5' },
    blue: { item: 'Sock', color: 'Blue', sku: 'SOCK-B', barcode: 'socks', price: '3', on_hand: '5' },
  };
}

let shop: FakeShop;

function open(view?: 'products') {
  render(
    <CheckoutPage
      workspace={business}
      services={shop.services}
      serviceTools={false}
      initialView={view}
      onNavigate={() => undefined}
    />,
  );
}

async function scan(code: string) {
  const field = await screen.findByLabelText('Scan barcode or enter SKU');
  await userEvent.clear(field);
  if (code) await userEvent.type(field, code);
  await userEvent.click(screen.getByRole('button', { name: 'Add' }));
}

const stored_cart = () => JSON.parse(localStorage.getItem(KEY) ?? 'null') as Record<string, unknown>;

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  vi.stubEnv('VITE_PAYMENT_PROVIDER_HOSTS', 'checkout.pay.test,connect.pay.test');
  shop = fake_shop(catalogue());
});

afterEach(() => {
  cleanup();
  vi.unstubAllEnvs();
});

describe('selling', () => {
  it('sells two items for cash after the confirmation and shows the receipt', async () => {
    shop.settings.tax_bps = 825;
    open();
    await scan('0001');
    await scan('tee-m');
    await userEvent.type(screen.getByLabelText('Or search products'), 'cap');
    await userEvent.click(screen.getByRole('button', { name: /^Cap/ }));
    expect(stored_cart().lines).toEqual([
      { inventory_id: 'tee', quantity: 2, expected_price: '19.99' },
      { inventory_id: 'cap', quantity: 1, expected_price: '10' },
    ]);
    expect(screen.getByText('Draft saved on this device')).toBeInTheDocument();
    // 39.98 + 10.00 = 49.98; tax 3.30 + 0.83 = 4.13 (each line rounded); total 54.11.
    expect(screen.getByText('Tax (8.25%)')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Record cash received' }));
    const panel = screen.getByRole('group', { name: 'Confirm cash received' });
    expect(within(panel).getByText('Walk-in customer')).toBeInTheDocument();
    expect(within(panel).getByText('2 × Tee · M · Blue')).toBeInTheDocument();
    expect(within(panel).getByText('1 × Cap')).toBeInTheDocument();
    await userEvent.click(within(panel).getByRole('button', { name: /^Confirm cash received · .*54\.11$/ }));

    expect(await screen.findByText('Sale saved. Stock and customer history are updated.')).toBeInTheDocument();
    const sale = shop.calls.find((call) => call.action === 'sale')?.payload;
    expect(sale).toMatchObject({ method: 'cash', expected_total: 5411, context: {} });
    expect(sale?.customer_id).toBeUndefined();
    expect(screen.getByText(/S-1001 · Walk-in customer/)).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Print receipt' })).toBeInTheDocument();
    expect(stored_cart()).toMatchObject({ lines: [] });
    expect(stored_cart().id).not.toBe(sale?.id);
    expect(shop.products.get('tee')?.on_hand).toBe('8');
  });

  it('posts a card sale once when its answer is lost and the saved request is retried', async () => {
    open();
    await scan('0002');
    shop.lose_answer.add('sale');
    await userEvent.click(screen.getByRole('button', { name: 'Pay by card' }));
    expect(
      await screen.findByText('Could not confirm the save. Keep this draft and retry with the same request.'),
    ).toBeInTheDocument();
    expect(
      screen.getByText('A checkout request was started. Recover it before changing the cart.'),
    ).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Add' })).toBeDisabled();
    const cart_id = stored_cart().id;
    expect(stored_cart().submitted).toMatchObject({ id: cart_id, method: 'card', expected_total: 1000 });

    await userEvent.click(screen.getByRole('button', { name: 'Retry saved checkout' }));
    expect(
      await screen.findByText(
        'Payment link is ready. Open it below, then check payment before handing over the goods.',
      ),
    ).toBeInTheDocument();
    const sent = shop.calls.filter((call) => call.action === 'sale').map((call) => call.payload);
    expect(sent).toHaveLength(2);
    expect(sent[1]).toEqual(sent[0]);
    expect(shop.sales).toHaveLength(1);
    expect(screen.getByText('Awaiting payment — do not hand over goods yet')).toBeInTheDocument();
    expect(screen.getByRole('link', { name: 'Open secure payment page' })).toHaveAttribute(
      'href',
      `https://checkout.pay.test/c/${String(cart_id)}`,
    );
    expect(screen.getByRole('link', { name: 'Open secure payment page' })).toHaveAttribute(
      'rel',
      'noopener noreferrer',
    );
  });

  it('recovers a card sale whose answer was lost through the lookup', async () => {
    open();
    await scan('0002');
    shop.lose_answer.add('sale');
    await userEvent.click(screen.getByRole('button', { name: 'Pay by card' }));
    await screen.findByText('A checkout request was started. Recover it before changing the cart.');
    await userEvent.click(screen.getByRole('button', { name: 'Recover or edit draft' }));
    expect(
      await screen.findByText('Your saved sale has been recovered. Continue from its receipt.'),
    ).toBeInTheDocument();
    expect(shop.sales).toHaveLength(1);
    expect(screen.getByText(/S-1001 · Walk-in customer/)).toBeInTheDocument();
    expect(stored_cart()).toMatchObject({ lines: [] });
    expect(stored_cart().submitted).toBeUndefined();
  });

  it('frees the draft when the lookup finds that no sale was posted', async () => {
    open();
    await scan('0002');
    shop.fail_before.add('sale');
    await userEvent.click(screen.getByRole('button', { name: 'Pay by card' }));
    await screen.findByText('A checkout request was started. Recover it before changing the cart.');
    await userEvent.click(screen.getByRole('button', { name: 'Recover or edit draft' }));
    expect(await screen.findByText('No sale was posted. You can edit this draft.')).toBeInTheDocument();
    expect(stored_cart().submitted).toBeUndefined();
    expect(stored_cart().lines).toHaveLength(1);
    expect(screen.getByRole('button', { name: 'Add' })).toBeEnabled();
  });

  it('sends the seller to the settings before a first sale', async () => {
    shop.settings.tax_confirmed = false;
    open();
    await scan('0002');
    await userEvent.click(screen.getByRole('button', { name: 'Pay by card' }));
    expect(await screen.findByText('Confirm your checkout settings first.')).toBeInTheDocument();
    expect(screen.getByText('Set up once. Start selling.')).toBeInTheDocument();
    expect(shop.calls.some((call) => call.action === 'sale')).toBe(false);
  });

  it('refuses a sale when another account signed in meanwhile', async () => {
    open();
    await scan('0002');
    shop.user = 'user_2';
    await userEvent.click(screen.getByRole('button', { name: 'Pay by card' }));
    expect(
      await screen.findByText('Your signed-in account changed. Reopen checkout before continuing.'),
    ).toBeInTheDocument();
    expect(shop.calls.some((call) => call.action === 'sale')).toBe(false);
  });
});

describe('opening a receipt', () => {
  async function posted_sale(): Promise<string> {
    const sale = await shop.services.command(
      'ws_1',
      'sale',
      {
        id: 'sale-7',
        method: 'cash',
        context: {},
        lines: [{ inventory_id: 'cap', quantity: 1, expected_price: '10' }],
        expected_total: 1000,
      },
      'user_1',
    );
    return (sale as { number: string }).number;
  }

  it('opens the receipt another page asked for once, for its own business only', async () => {
    const number = await posted_sale();
    sessionStorage.setItem('ostrabel.checkout.openReceipt', JSON.stringify({ workspaceId: 'ws_1', saleId: 'sale-7' }));
    open();
    expect(await screen.findByText(new RegExp(`${number} · Walk-in customer`))).toBeInTheDocument();
    expect(sessionStorage.getItem('ostrabel.checkout.openReceipt')).toBeNull();
  });

  it('leaves the hand-off of another business where it is', async () => {
    await posted_sale();
    const other = JSON.stringify({ workspaceId: 'ws_2', saleId: 'sale-7' });
    sessionStorage.setItem('ostrabel.checkout.openReceipt', other);
    open();
    expect(await screen.findByText('1. Add products')).toBeInTheDocument();
    expect(sessionStorage.getItem('ostrabel.checkout.openReceipt')).toBe(other);
  });

  it('opens the sale named in the address', async () => {
    const number = await posted_sale();
    window.location.hash = '#page=retail-sales&sale=sale-7';
    open();
    expect(await screen.findByText(new RegExp(`${number} · Walk-in customer`))).toBeInTheDocument();
    window.location.hash = '';
  });
});

describe('scanning', () => {
  it.each([
    ['', 'Scan a barcode or enter a SKU.'],
    ['9999', 'No matching product. Search by name or add the product first.'],
    ['socks', 'More than one product uses this code. Give each size, color, or part its own code.'],
  ])('answers the code %j with its message and adds nothing', async (code, message) => {
    open();
    await scan(code);
    expect(await screen.findByText(message)).toBeInTheDocument();
    expect(screen.getByText('Your cart is empty. Scan or choose a product.')).toBeInTheDocument();
  });
});

describe('returns and exchanges', () => {
  async function sell_three_units() {
    shop.products.set('belt', { item: 'Belt', sku: 'BELT', price: '3.333', on_hand: '9', unit: 'each' });
    open();
    await scan('BELT');
    await scan('BELT');
    await scan('BELT');
    await userEvent.click(screen.getByRole('button', { name: 'Record cash received' }));
    await userEvent.click(screen.getByRole('button', { name: /^Confirm cash received · / }));
    await screen.findByText('Sale saved. Stock and customer history are updated.');
  }

  it('returns one of three units for its exact share', async () => {
    // 3 x 3.33 = 9.99; one unit of three is 3.33.
    await sell_three_units();
    await userEvent.click(screen.getByRole('button', { name: 'Return items' }));
    const form = screen.getByRole('group', { name: 'Return purchased items' });
    expect(within(form).getByText('Quantity · 3 remaining')).toBeInTheDocument();
    await userEvent.type(within(form).getByLabelText('Quantity · 3 remaining'), '1');
    await userEvent.click(within(form).getByRole('checkbox', { name: 'Restock this item' }));
    await userEvent.click(within(form).getByRole('button', { name: 'Review return & refund' }));
    const review = screen.getByRole('group', { name: 'Review refund and stock' });
    expect(within(review).getByText('1 × Belt · Damaged / do not restock')).toBeInTheDocument();
    expect(within(review).getByText(/^Refund: .*3\.33 · cash$/)).toBeInTheDocument();
    await userEvent.click(within(review).getByRole('button', { name: 'Confirm return & refund' }));

    expect(
      await screen.findByText('Return saved. Stock changes follow the confirmed refund and your restock choices.'),
    ).toBeInTheDocument();
    const sale_id = shop.sales[0].id;
    expect(shop.calls.find((call) => call.action === 'return')?.payload).toMatchObject({
      sale_id,
      lines: [{ inventory_id: 'belt', quantity: 1, restock: false }],
    });
    expect(shop.returns[0].amount_minor).toBe(333);
    expect(localStorage.getItem(`${KEY}.return.${sale_id}`)).toBeNull();
    expect(screen.getByText(/^Return · .*3\.33$/)).toBeInTheDocument();
  });

  it('keeps a return whose answer was lost and retries the same request', async () => {
    await sell_three_units();
    await userEvent.click(screen.getByRole('button', { name: 'Return items' }));
    await userEvent.type(screen.getByLabelText('Quantity · 3 remaining'), '1');
    await userEvent.click(screen.getByRole('button', { name: 'Review return & refund' }));
    shop.lose_answer.add('return');
    await userEvent.click(screen.getByRole('button', { name: 'Confirm return & refund' }));
    await screen.findByText('Could not confirm the save. Keep this draft and retry with the same request.');
    const sale_id = shop.sales[0].id;
    const saved = localStorage.getItem(`${KEY}.return.${sale_id}`);
    expect(saved).not.toBeNull();
    expect(screen.getByText('Recover saved return')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Retry saved return' }));
    await screen.findByText('Return saved. Stock changes follow the confirmed refund and your restock choices.');
    const sent = shop.calls.filter((call) => call.action === 'return').map((call) => call.payload);
    expect(sent[1]).toEqual(sent[0]);
    expect(shop.returns).toHaveLength(1);
  });

  it('starts an exchange only from an empty cart', async () => {
    await sell_three_units();
    await userEvent.click(screen.getByRole('button', { name: 'Return items' }));
    await userEvent.type(screen.getByLabelText('Quantity · 3 remaining'), '1');
    await userEvent.click(screen.getByRole('button', { name: 'Review return & refund' }));
    await userEvent.click(screen.getByRole('button', { name: 'Confirm return & refund' }));
    await screen.findByRole('button', { name: 'Exchange · start linked replacement sale' });

    const sale_id = shop.sales[0].id;
    const full = {
      id: 'other',
      lines: [{ inventory_id: 'cap', quantity: 1, expected_price: '10' }],
      customer_id: '',
      context: {},
    };
    localStorage.setItem(KEY, JSON.stringify(full));
    cleanup();
    open();
    await userEvent.click(await screen.findByRole('button', { name: 'Exchange · start linked replacement sale' }));
    expect(screen.getByText('Finish or clear your existing cart before starting an exchange.')).toBeInTheDocument();
    expect(stored_cart().id).toBe('other');

    localStorage.removeItem(KEY);
    cleanup();
    open();
    await userEvent.click(await screen.findByRole('button', { name: 'Exchange · start linked replacement sale' }));
    expect(
      screen.getByText(
        'Choose replacement items. This new sale has its own payment; the original refund stays on the linked receipt.',
      ),
    ).toBeInTheDocument();
    expect(screen.getByText(/Replacement sale linked to the original return\./)).toBeInTheDocument();
    expect(stored_cart().context).toEqual({ exchange_sale_id: sale_id, exchange_return_id: shop.returns[0].id });
  });
});

describe('setup', () => {
  it('saves a tax rate of 7.125 % as 713 basis points', async () => {
    shop.settings.tax_confirmed = false;
    sessionStorage.setItem(`${KEY}.view`, JSON.stringify({ view: 'setup', saleId: '' }));
    open();
    const rate = await screen.findByLabelText('Sales tax (%)');
    await userEvent.type(rate, '7.125');
    await userEvent.selectOptions(screen.getByLabelText('Business flow'), 'oil-shop');
    await userEvent.click(screen.getByRole('button', { name: 'Confirm checkout settings' }));
    expect(await screen.findByText('Checkout settings saved.')).toBeInTheDocument();
    expect(shop.calls.find((call) => call.action === 'settings')?.payload).toEqual({ mode: 'oil-shop', tax_bps: 713 });
  });

  it.each([
    ['https://connect.pay.test/oauth/authorize?state=1', 'https://connect.pay.test/oauth/authorize?state=1', ''],
    [
      'https://connect.pay.test.attacker.test/oauth',
      '',
      'This payment link is not on the configured payment provider, so Ostrabel did not open it.',
    ],
    [
      'http://connect.pay.test/oauth',
      '',
      'This payment link is not on the configured payment provider, so Ostrabel did not open it.',
    ],
  ])('connects card payments only through the provider (%s)', async (address, navigated, message) => {
    shop.status = {
      ready: false,
      configured: true,
      connected: false,
      testMode: false,
      message: 'Connect Stripe first.',
    };
    shop.authorization_url = address;
    sessionStorage.setItem(`${KEY}.view`, JSON.stringify({ view: 'setup', saleId: '' }));
    open();
    await userEvent.click(await screen.findByRole('button', { name: 'Connect Stripe' }));
    await waitFor(() => expect(shop.calls.filter((call) => call.action === 'status')).toHaveLength(1));
    if (message) expect(await screen.findByText(message)).toBeInTheDocument();
    expect(shop.navigated).toEqual(navigated ? [navigated] : []);
  });
});

describe('choosing the customer', () => {
  const customer_field = () => screen.findByRole('combobox', { name: /^Customer/ });
  const customer_calls = () => shop.calls.filter((call) => call.action === 'customers').map((call) => call.payload);

  it('finds the customer as typed through the server and sells to that customer', async () => {
    shop.customers.set('c_2', { name: 'Ada Lovelace', company: 'Engines', email: 'ada@engines.test' });
    open();
    await scan('0001');
    await userEvent.type(await customer_field(), 'engines');
    const list = await screen.findByRole('listbox', { name: 'Customers' });
    await userEvent.click(await within(list).findByRole('option', { name: 'Ada Lovelace · ada@engines.test' }));
    expect(stored_cart().customer_id).toBe('c_2');
    expect(await customer_field()).toHaveValue('Ada Lovelace');
    expect(customer_calls()).toContainEqual({ query: 'engines' });
    // The overview carries no customers and nothing read them whole.
    expect(shop.calls.some((call) => call.action === 'customer_records')).toBe(false);

    await userEvent.click(screen.getByRole('button', { name: 'Record cash received' }));
    const panel = screen.getByRole('group', { name: 'Confirm cash received' });
    expect(within(panel).getByText('Ada Lovelace')).toBeInTheDocument();
    await userEvent.click(within(panel).getByRole('button', { name: /^Confirm cash received/ }));
    await screen.findByText('Sale saved. Stock and customer history are updated.');
    expect(shop.calls.find((call) => call.action === 'sale')?.payload).toMatchObject({ customer_id: 'c_2' });
  });

  it('takes the customer away again with "Walk-in customer"', async () => {
    open();
    await userEvent.click(await customer_field());
    await userEvent.click(await screen.findByRole('option', { name: 'Dana Reyes · dana@reyes.test' }));
    expect(stored_cart().customer_id).toBe('c_1');
    await userEvent.click(await customer_field());
    await userEvent.click(await screen.findByRole('option', { name: 'Walk-in customer' }));
    expect(stored_cart().customer_id).toBe('');
    expect(await customer_field()).toHaveValue('');
  });

  it.each([
    [50, false],
    [51, true],
  ])('with %i customers lists the newest 50, saying "more" only beyond them', async (count, more) => {
    shop.customers.clear();
    for (let n = 1; n <= count; n += 1) shop.customers.set(`c_${n}`, { name: `Walker ${n}` });
    open();
    await userEvent.click(await customer_field());
    const list = await screen.findByRole('listbox', { name: 'Customers' });
    await waitFor(() => expect(within(list).getAllByRole('option')).toHaveLength(50));
    expect(within(list).getAllByRole('option')[0]).toHaveTextContent(`Walker ${count}`);
    expect(screen.queryByText('More customers match: type more of the name.') !== null).toBe(more);
  });

  it('shows the name of the customer a saved cart names, read by its id', async () => {
    localStorage.setItem(KEY, JSON.stringify({ id: 'cart_1', lines: [], customer_id: 'c_1', context: {} }));
    open();
    await waitFor(async () => expect(await customer_field()).toHaveValue('Dana Reyes'));
    expect(customer_calls()).toEqual([{ id: 'c_1' }]);
  });

  it('reads the customers an import is checked against only when that import opens', async () => {
    globalThis.indexedDB = new IDBFactory();
    open();
    await userEvent.click(await screen.findByRole('tab', { name: 'Setup checklist' }));
    expect(shop.calls.some((call) => call.action === 'customer_records')).toBe(false);
    await userEvent.click(screen.getByRole('button', { name: 'Import customers' }));
    expect(await screen.findByRole('heading', { name: 'Import customers' })).toBeInTheDocument();
    expect(shop.calls.filter((call) => call.action === 'customer_records')).toHaveLength(1);
  });
});

describe('products', () => {
  it('opens on the catalogue for the Products page', async () => {
    open('products');
    expect(await screen.findByText('Your shared product catalog')).toBeInTheDocument();
    expect(screen.getByText('TEE-M · 0001')).toBeInTheDocument();
  });
});

describe('imports', () => {
  it('offers "Correct an import" in the product import, its requests going to the import recovery command', async () => {
    globalThis.indexedDB = new IDBFactory();
    open('products');
    await userEvent.click(await screen.findByRole('button', { name: 'Import CSV' }));
    await userEvent.click(await screen.findByRole('button', { name: 'Review saved imports / corrections' }));
    expect(await screen.findByText('No saved products import batches found.')).toBeTruthy();
    expect(shop.calls.filter((call) => call.action.startsWith('recovery:'))).toEqual([
      { action: 'recovery:list', payload: {} },
    ]);
  });
});
