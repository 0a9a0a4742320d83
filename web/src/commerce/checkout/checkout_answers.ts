// The backend's answers as the counter reads them: the overview, sales, returns and the card
// connection status, with missing or odd members read as empty values.
import type { ModuleRecord } from '../../data/types';
import { normalize_currency_code, type CurrencyCode } from '../../money/currency';
import type { CartContext } from './cart_draft';
import type { SaleLine, SaleReturn } from './returns';

export type ShopMode = 'retail' | 'oil-shop' | 'general';

export interface CheckoutSettings {
  mode: ShopMode;
  tax_bps: number;
  tax_confirmed: boolean;
}

export interface Sale {
  id: string;
  number: string;
  customer: string;
  customer_id: string;
  created_at: string;
  status: string;
  method: string;
  currency: CurrencyCode;
  subtotal_minor: number;
  tax_minor: number;
  total_minor: number;
  checkout_url: string;
  context: CartContext;
  lines: SaleLine[];
}

export interface Overview {
  inventory: ModuleRecord[];
  /** How many customers the business has (the chooser reads them a page at a time). */
  customer_count: number;
  jobs: ModuleRecord[];
  job_billing: { job_id: string; path: string }[];
  sales: Sale[];
  returns: SaleReturn[];
  settings: CheckoutSettings;
  currency: CurrencyCode;
  canEdit: boolean;
  canManage: boolean;
}

export interface SaleDetail {
  sale: Sale;
  returns: SaleReturn[];
  exchanges: Sale[];
}

export interface PaymentStatus {
  ready: boolean;
  configured: boolean;
  connected: boolean;
  testMode: boolean;
  message: string;
}

export const RECEIPT_UNREADABLE_MESSAGE = 'Could not open this receipt. Refresh and retry.';

type Loose = Record<string, unknown>;

const object_of = (value: unknown): Loose =>
  value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Loose) : {};
const text = (value: unknown): string =>
  typeof value === 'string' ? value : typeof value === 'number' ? String(value) : '';
const whole = (value: unknown): number => {
  const number = Number(value);
  return Number.isFinite(number) ? Math.round(number) : 0;
};
const list = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);

function sale_line_of(value: unknown): SaleLine {
  const line = object_of(value);
  return {
    inventory_id: text(line.inventory_id),
    item: text(line.item),
    size: text(line.size),
    color: text(line.color),
    sku: text(line.sku),
    barcode: text(line.barcode),
    unit: text(line.unit),
    quantity: Number(line.quantity) || 0,
    subtotal_minor: whole(line.subtotal_minor),
    total_minor: whole(line.total_minor),
  };
}

function context_of(value: unknown): CartContext {
  const context = object_of(value);
  const read: CartContext = {};
  for (const key of ['vehicle', 'mileage', 'job_id', 'exchange_sale_id', 'exchange_return_id'] as const) {
    if (text(context[key])) read[key] = text(context[key]);
  }
  return read;
}

export function sale_of(value: unknown): Sale {
  const sale = object_of(value);
  return {
    id: text(sale.id),
    number: text(sale.number),
    customer: text(sale.customer),
    customer_id: text(sale.customer_id),
    created_at: text(sale.created_at),
    status: text(sale.status),
    method: text(sale.method),
    currency: normalize_currency_code(sale.currency),
    subtotal_minor: whole(sale.subtotal_minor),
    tax_minor: whole(sale.tax_minor),
    total_minor: whole(sale.total_minor),
    checkout_url: text(sale.checkout_url),
    context: context_of(sale.context),
    lines: list(sale.lines).map(sale_line_of),
  };
}

export function return_of(value: unknown): SaleReturn {
  const entry = object_of(value);
  return {
    id: text(entry.id),
    sale_id: text(entry.sale_id),
    status: text(entry.status),
    amount_minor: whole(entry.amount_minor),
    lines: list(entry.lines).map((line) => ({
      inventory_id: text(object_of(line).inventory_id),
      quantity: Number(object_of(line).quantity) || 0,
    })),
  };
}

const records = (value: unknown): ModuleRecord[] =>
  list(value).filter((row): row is ModuleRecord => typeof object_of(row).id === 'string');

export function overview_of(value: unknown): Overview {
  const answer = object_of(value);
  const settings = object_of(answer.settings);
  const mode = text(settings.mode);
  return {
    inventory: records(answer.inventory),
    customer_count: whole(answer.customer_count),
    jobs: records(answer.jobs),
    job_billing: list(answer.job_billing).map((row) => ({
      job_id: text(object_of(row).job_id),
      path: text(object_of(row).path),
    })),
    sales: list(answer.sales).map(sale_of),
    returns: list(answer.returns).map(return_of),
    settings: {
      mode: mode === 'oil-shop' || mode === 'general' ? mode : 'retail',
      tax_bps: whole(settings.tax_bps),
      tax_confirmed: settings.tax_confirmed === true,
    },
    currency: normalize_currency_code(answer.currency),
    canEdit: answer.canEdit === true,
    canManage: answer.canManage === true,
  };
}

/** A receipt's detail; fails unless the answer holds a sale with an id and a returns list. */
export function sale_detail_of(value: unknown): SaleDetail {
  const answer = object_of(value);
  const sale = object_of(answer.sale);
  if (!text(sale.id) || !Array.isArray(answer.returns)) throw new Error(RECEIPT_UNREADABLE_MESSAGE);
  return {
    sale: sale_of(sale),
    returns: answer.returns.map(return_of),
    exchanges: list(answer.exchanges).map(sale_of),
  };
}

export function payment_status_of(value: unknown): PaymentStatus {
  const answer = object_of(value);
  return {
    ready: answer.ready === true,
    configured: answer.configured === true,
    connected: answer.connected === true,
    testMode: answer.testMode === true,
    message: text(answer.message),
  };
}

/** Whether a `sale_lookup` answer says no sale with the id was posted. */
export function lookup_missing(value: unknown): boolean {
  return 'missing' in object_of(value);
}
