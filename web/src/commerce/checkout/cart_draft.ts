// The cart draft of one user in one business, kept in browser storage under the checkout key,
// with the sale request it becomes once payment starts (resent unchanged after a lost answer),
// the view the tab last showed and the saved return requests of receipts.
import { round_quantity } from '../stock_math';
import { available, type Product } from './catalogue';

export interface CartLine {
  inventory_id: string;
  quantity: number;
  expected_price: string;
}

export interface CartContext {
  vehicle?: string;
  mileage?: string;
  job_id?: string;
  exchange_sale_id?: string;
  exchange_return_id?: string;
}

export type PaymentMethod = 'cash' | 'card';

export interface SaleRequest {
  id: string;
  method: PaymentMethod;
  customer_id?: string;
  context: CartContext;
  lines: CartLine[];
  expected_total: number;
}

export interface CartDraft {
  id: string;
  lines: CartLine[];
  customer_id: string;
  context: CartContext;
  submitted?: SaleRequest;
}

export interface ReturnLine {
  inventory_id: string;
  quantity: number;
  restock: boolean;
}

export interface ReturnRequest {
  id: string;
  sale_id: string;
  lines: ReturnLine[];
}

export const CHECKOUT_VIEWS = ['sell', 'products', 'history', 'setup'] as const;
export type CheckoutView = (typeof CHECKOUT_VIEWS)[number];

export interface RememberedView {
  view: CheckoutView;
  saleId: string;
}

/** Where the page of one user in one business keeps its cart. */
export function checkout_key(user_id: string, workspace_id: string): string {
  return `ostrabel.checkout.${user_id}.${workspace_id}`;
}

export const view_key = (key: string) => `${key}.view`;
export const return_key = (key: string, sale_id: string) => `${key}.return.${sale_id}`;
export const import_key = (key: string, kind: string) => `${key}.import.${kind}`;

export function new_cart(id: string = crypto.randomUUID()): CartDraft {
  return { id, lines: [], customer_id: '', context: {} };
}

const is_object = (value: unknown): value is Record<string, unknown> =>
  value !== null && typeof value === 'object' && !Array.isArray(value);

function line_of(value: unknown): CartLine | null {
  if (!is_object(value) || typeof value.inventory_id !== 'string' || !value.inventory_id) return null;
  const quantity = Number(value.quantity);
  if (!Number.isFinite(quantity) || quantity <= 0) return null;
  return {
    inventory_id: value.inventory_id,
    quantity,
    expected_price: typeof value.expected_price === 'string' ? value.expected_price : '0',
  };
}

function context_of(value: unknown): CartContext {
  if (!is_object(value)) return {};
  const context: CartContext = {};
  for (const key of ['vehicle', 'mileage', 'job_id', 'exchange_sale_id', 'exchange_return_id'] as const) {
    if (typeof value[key] === 'string' && value[key]) context[key] = value[key];
  }
  return context;
}

/** The stored cart, or a new one when nothing readable (an id and a lines list) is stored. */
export function read_cart(storage: Storage, key: string): CartDraft {
  let parsed: unknown;
  try {
    parsed = JSON.parse(storage.getItem(key) ?? 'null');
  } catch {
    parsed = null;
  }
  if (!is_object(parsed) || typeof parsed.id !== 'string' || !parsed.id || !Array.isArray(parsed.lines)) {
    return new_cart();
  }
  const cart: CartDraft = {
    id: parsed.id,
    lines: parsed.lines.map(line_of).filter((line): line is CartLine => line !== null),
    customer_id: typeof parsed.customer_id === 'string' ? parsed.customer_id : '',
    context: context_of(parsed.context),
  };
  const submitted = parsed.submitted;
  if (is_object(submitted) && submitted.id === cart.id && Array.isArray(submitted.lines)) {
    cart.submitted = submitted as unknown as SaleRequest;
  }
  return cart;
}

/** Writes the cart; false when the browser refused to store it. */
export function write_cart(storage: Storage, key: string, cart: CartDraft): boolean {
  try {
    storage.setItem(key, JSON.stringify(cart));
    return true;
  } catch {
    return false;
  }
}

/** The product's line grows by one, or a new line of one at its current price is added. */
export function add_product(cart: CartDraft, product: Product): CartDraft {
  const found = cart.lines.some((line) => line.inventory_id === product.id);
  const lines = found
    ? cart.lines.map((line) =>
        line.inventory_id === product.id ? { ...line, quantity: round_quantity(line.quantity + 1) } : line,
      )
    : [...cart.lines, { inventory_id: product.id, quantity: 1, expected_price: product.price || '0' }];
  return { ...cart, lines };
}

export function set_line_quantity(cart: CartDraft, inventory_id: string, quantity: number): CartDraft {
  return {
    ...cart,
    lines: cart.lines.map((line) => (line.inventory_id === inventory_id ? { ...line, quantity } : line)),
  };
}

export function remove_line(cart: CartDraft, inventory_id: string): CartDraft {
  return { ...cart, lines: cart.lines.filter((line) => line.inventory_id !== inventory_id) };
}

/** Choosing a customer drops the job link, which belonged to the previous customer. */
export function choose_customer(cart: CartDraft, customer_id: string): CartDraft {
  const { job_id: _job, ...context } = cart.context;
  return { ...cart, customer_id, context };
}

/** Whether a product can go into the cart at all. */
export function can_sell(product: Product): boolean {
  return available(product) > 0;
}

/** The sale request of a cart: prices refreshed to the catalogue's, the total the page showed. */
export function sale_request(
  cart: CartDraft,
  method: PaymentMethod,
  products: ReadonlyMap<string, Product>,
  total_minor: number,
): SaleRequest {
  return {
    id: cart.id,
    method,
    ...(cart.customer_id ? { customer_id: cart.customer_id } : {}),
    context: cart.context,
    lines: cart.lines.map((line) => ({
      inventory_id: line.inventory_id,
      quantity: line.quantity,
      expected_price: products.get(line.inventory_id)?.price || '0',
    })),
    expected_total: total_minor,
  };
}

/** The view the tab showed last, or null when none is remembered. */
export function read_view(storage: Storage, key: string): RememberedView | null {
  try {
    const parsed: unknown = JSON.parse(storage.getItem(view_key(key)) ?? 'null');
    if (!is_object(parsed) || !CHECKOUT_VIEWS.includes(parsed.view as CheckoutView)) return null;
    return { view: parsed.view as CheckoutView, saleId: typeof parsed.saleId === 'string' ? parsed.saleId : '' };
  } catch {
    return null;
  }
}

export function write_view(storage: Storage, key: string, view: RememberedView): void {
  try {
    storage.setItem(view_key(key), JSON.stringify(view));
  } catch {
    // Remembering the view is a convenience only.
  }
}

/** The saved return request of a sale, or null when none (or nothing readable) is saved. */
export function read_saved_return(storage: Storage, key: string, sale_id: string): ReturnRequest | null {
  try {
    const parsed: unknown = JSON.parse(storage.getItem(return_key(key, sale_id)) ?? 'null');
    if (!is_object(parsed) || typeof parsed.id !== 'string' || parsed.sale_id !== sale_id) return null;
    if (!Array.isArray(parsed.lines)) return null;
    return parsed as unknown as ReturnRequest;
  } catch {
    return null;
  }
}
