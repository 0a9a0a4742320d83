import { beforeEach, describe, expect, it } from 'vitest';
import { product_from_record, type Product } from './catalogue';
import {
  add_product,
  checkout_key,
  choose_customer,
  new_cart,
  read_cart,
  read_saved_return,
  read_view,
  return_key,
  sale_request,
  write_cart,
  write_view,
} from './cart_draft';

const key = checkout_key('user-1', 'ws-1');

function product(id: string, price: string): Product {
  return product_from_record({
    id,
    workspace_id: 'ws-1',
    module_id: 'inventory',
    data_json: JSON.stringify({ item: id, price, on_hand: '9' }),
    created_at: '',
    updated_at: '',
  });
}

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
});

describe('the cart draft', () => {
  it('lives under the checkout key of user and business', () => {
    expect(key).toBe('ostrabel.checkout.user-1.ws-1');
  });

  it('keeps a written cart with its submitted request', () => {
    const cart = add_product(new_cart('cart-1'), product('p1', '2.50'));
    const submitted = sale_request(cart, 'card', new Map([['p1', product('p1', '2.75')]]), 275);
    expect(write_cart(localStorage, key, { ...cart, submitted })).toBe(true);
    const read = read_cart(localStorage, key);
    expect(read).toEqual({ ...cart, submitted });
    expect(read.submitted?.lines[0].expected_price).toBe('2.75');
  });

  it.each([
    ['nothing', null],
    ['broken JSON', '{'],
    ['no id', JSON.stringify({ lines: [] })],
    ['no lines list', JSON.stringify({ id: 'x', lines: 'no' })],
  ])('starts a new cart from %s', (_label, stored) => {
    if (stored !== null) localStorage.setItem(key, stored);
    const cart = read_cart(localStorage, key);
    expect(cart.lines).toEqual([]);
    expect(cart.customer_id).toBe('');
    expect(cart.context).toEqual({});
    expect(cart.id).toMatch(/^[0-9a-f-]{36}$/);
  });

  it('drops a submitted request of another cart', () => {
    localStorage.setItem(key, JSON.stringify({ id: 'a', lines: [], submitted: { id: 'b', lines: [] } }));
    expect(read_cart(localStorage, key).submitted).toBeUndefined();
  });

  it('adds one unit per scan and starts at the current price', () => {
    let cart = add_product(new_cart('c'), product('p1', '3.99'));
    cart = add_product(cart, product('p1', '4.99'));
    cart = add_product(cart, product('p2', ''));
    expect(cart.lines).toEqual([
      { inventory_id: 'p1', quantity: 2, expected_price: '3.99' },
      { inventory_id: 'p2', quantity: 1, expected_price: '0' },
    ]);
  });

  it('grows a measured line by one to three decimals', () => {
    const cart = { ...new_cart('c'), lines: [{ inventory_id: 'p1', quantity: 1.1, expected_price: '1' }] };
    expect(add_product(cart, product('p1', '1')).lines[0].quantity).toBe(2.1);
  });

  it('clears the job link when the customer changes', () => {
    const cart = { ...new_cart('c'), customer_id: 'a', context: { job_id: 'j', vehicle: 'ABC' } };
    expect(choose_customer(cart, 'b')).toMatchObject({ customer_id: 'b', context: { vehicle: 'ABC' } });
  });

  it('sends a walk-in sale without a customer and a missing price as "0"', () => {
    const cart = add_product(new_cart('c'), product('gone', '1'));
    expect(sale_request(cart, 'cash', new Map(), 100)).toEqual({
      id: 'c',
      method: 'cash',
      context: {},
      lines: [{ inventory_id: 'gone', quantity: 1, expected_price: '0' }],
      expected_total: 100,
    });
  });
});

describe('view memory and saved returns', () => {
  it('remembers a known view with its receipt', () => {
    write_view(sessionStorage, key, { view: 'history', saleId: 's1' });
    expect(read_view(sessionStorage, key)).toEqual({ view: 'history', saleId: 's1' });
    sessionStorage.setItem(`${key}.view`, JSON.stringify({ view: 'elsewhere' }));
    expect(read_view(sessionStorage, key)).toBeNull();
  });

  it('reads a saved return only for its own sale', () => {
    const request = { id: 'r1', sale_id: 's1', lines: [{ inventory_id: 'p1', quantity: 1, restock: true }] };
    localStorage.setItem(return_key(key, 's1'), JSON.stringify(request));
    localStorage.setItem(return_key(key, 's2'), JSON.stringify(request));
    expect(return_key(key, 's1')).toBe('ostrabel.checkout.user-1.ws-1.return.s1');
    expect(read_saved_return(localStorage, key, 's1')).toEqual(request);
    expect(read_saved_return(localStorage, key, 's2')).toBeNull();
  });
});
