// The catalogue as the counter reads it: products from inventory records, their labels and
// available stock, the code index a scan looks up and the name search of the sell view.
import { parse_record_data } from '../../data/catalogue/record_data';
import type { ModuleRecord } from '../../data/types';
import { parse_stock_number } from '../stock_math';
import { scaled_number, to_scaled } from '../../money/decimal';

export const EMPTY_CODE_MESSAGE = 'Scan a barcode or enter a SKU.';
export const SHARED_CODE_MESSAGE = 'More than one product uses this code. Give each size, color, or part its own code.';
export const NO_PRODUCT_MESSAGE = 'No matching product. Search by name or add the product first.';

/** How many product buttons the search shows. */
export const SEARCH_LIMIT = 60;

export interface Product {
  id: string;
  item: string;
  sku: string;
  barcode: string;
  size: string;
  color: string;
  price: string;
  cost: string;
  on_hand: number;
  reserved: number;
  reorder_point: number;
  unit: string;
}

export function product_from_record(record: ModuleRecord): Product {
  const data = parse_record_data(record.data_json);
  const text = (key: string) => (data[key] ?? '').trim();
  return {
    id: record.id,
    item: text('item'),
    sku: text('sku'),
    barcode: text('barcode'),
    size: text('size'),
    color: text('color'),
    price: text('price'),
    cost: text('cost'),
    on_hand: parse_stock_number(data.on_hand),
    reserved: parse_stock_number(data.reserved),
    reorder_point: parse_stock_number(data.reorder_point),
    unit: text('unit'),
  };
}

/** Item, size and color, the non-empty ones joined by " · ". */
export function variant_label(product: Pick<Product, 'item' | 'size' | 'color'>): string {
  return [product.item, product.size, product.color]
    .map((part) => (part ?? '').trim())
    .filter(Boolean)
    .join(' · ');
}

/** On hand less reserved, never below 0, exact to the thousandth. */
export function available(product: Pick<Product, 'on_hand' | 'reserved'>): number {
  return Math.max(0, scaled_number(to_scaled(product.on_hand, 3) - to_scaled(product.reserved, 3), 3));
}

/** Whether the product is counted in whole items ("each" or no unit). */
export function counts_whole_items(unit: string): boolean {
  const value = unit.trim().toLowerCase();
  return value === '' || value === 'each';
}

const normal_code = (code: string) => code.trim().toLowerCase();

/** Each barcode and SKU (trimmed, lower-cased) with the products that use it; built once per catalogue. */
export type CodeIndex = ReadonlyMap<string, readonly Product[]>;

export function build_code_index(products: readonly Product[]): CodeIndex {
  const index = new Map<string, Product[]>();
  for (const product of products) {
    const codes = new Set([normal_code(product.barcode), normal_code(product.sku)]);
    for (const code of codes) {
      if (!code) continue;
      const users = index.get(code);
      if (users) users.push(product);
      else index.set(code, [product]);
    }
  }
  return index;
}

/** The one product whose barcode or SKU is the scanned code; fails with the sentence to show. */
export function find_product_by_code(index: CodeIndex, code: string): Product {
  const wanted = normal_code(code);
  if (!wanted) throw new Error(EMPTY_CODE_MESSAGE);
  const found = index.get(wanted) ?? [];
  if (found.length > 1) throw new Error(SHARED_CODE_MESSAGE);
  if (found.length === 0) throw new Error(NO_PRODUCT_MESSAGE);
  return found[0];
}

/** The lower-cased text a search looks through: label, SKU and barcode. */
export function search_text(product: Product): string {
  return `${variant_label(product)} ${product.sku} ${product.barcode}`.toLowerCase();
}

export interface SearchResult {
  matches: Product[];
  /** More products matched than are shown. */
  more: boolean;
}

/** Products whose text holds every word of the query, at most `limit` of them. */
export function search_products(
  products: readonly Product[],
  texts: readonly string[],
  query: string,
  limit = SEARCH_LIMIT,
): SearchResult {
  const words = query.trim().toLowerCase().split(/\s+/).filter(Boolean);
  const matches: Product[] = [];
  for (let i = 0; i < products.length; i += 1) {
    if (!words.every((word) => texts[i].includes(word))) continue;
    if (matches.length === limit) return { matches, more: true };
    matches.push(products[i]);
  }
  return { matches, more: false };
}
