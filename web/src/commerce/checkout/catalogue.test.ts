import { describe, expect, it } from 'vitest';
import type { ModuleRecord } from '../../data/types';
import {
  available,
  build_code_index,
  find_product_by_code,
  product_from_record,
  search_products,
  search_text,
  variant_label,
  type Product,
} from './catalogue';

function product(id: string, data: Record<string, string>): Product {
  const record: ModuleRecord = {
    id,
    workspace_id: 'ws',
    module_id: 'inventory',
    data_json: JSON.stringify(data),
    created_at: '',
    updated_at: '',
  };
  return product_from_record(record);
}

const tee_m = product('p1', { item: 'Tee', size: 'M', color: 'Blue', sku: 'TEE-M', barcode: '0001', on_hand: '5' });
const tee_l = product('p2', { item: 'Tee', size: 'L', sku: 'TEE-L', barcode: '0002', on_hand: '3', reserved: '1' });
const oil = product('p3', { item: 'Oil 5W-30', sku: 'OIL', barcode: 'SHARED', unit: 'quart', on_hand: '2.5' });
const filter = product('p4', { item: 'Filter', sku: 'FLT', barcode: 'shared ', on_hand: '0' });

describe('codes', () => {
  const index = build_code_index([tee_m, tee_l, oil, filter]);

  it.each([
    ['0001', 'p1'],
    [' tee-l ', 'p2'],
    ['OIL', 'p3'],
    ['flt', 'p4'],
  ])('finds %s', (code, id) => {
    expect(find_product_by_code(index, code).id).toBe(id);
  });

  it.each([
    ['', 'Scan a barcode or enter a SKU.'],
    ['   ', 'Scan a barcode or enter a SKU.'],
    ['Shared', 'More than one product uses this code. Give each size, color, or part its own code.'],
    ['nope', 'No matching product. Search by name or add the product first.'],
  ])('refuses %j', (code, message) => {
    expect(() => find_product_by_code(index, code)).toThrow(message);
  });

  it('counts a product whose SKU and barcode are the same code once', () => {
    const same = product('p9', { item: 'Cap', sku: 'CAP', barcode: 'cap' });
    expect(find_product_by_code(build_code_index([same]), 'CAP').id).toBe('p9');
  });
});

describe('labels and stock', () => {
  it.each([
    [tee_m, 'Tee · M · Blue'],
    [tee_l, 'Tee · L'],
    [{ item: '', size: 'S', color: ' ' }, 'S'],
  ])('labels %#', (value, label) => {
    expect(variant_label(value)).toBe(label);
  });

  it.each([
    [5, 0, 5],
    [3, 1, 2],
    [1, 4, 0],
    [2.5, 0.1, 2.4],
  ])('%s on hand with %s reserved leaves %s', (on_hand, reserved, left) => {
    expect(available({ on_hand, reserved })).toBe(left);
  });
});

describe('search', () => {
  const many = Array.from({ length: 70 }, (_, i) => product(`x${i}`, { item: `Bolt ${i}`, sku: `B-${i}` }));
  const texts = many.map(search_text);

  it('shows at most 60 matches and tells when more matched', () => {
    const found = search_products(many, texts, 'bolt');
    expect(found.matches).toHaveLength(60);
    expect(found.more).toBe(true);
  });

  it('keeps exactly 60 matches without "more"', () => {
    const sixty = many.slice(0, 60);
    expect(search_products(sixty, sixty.map(search_text), 'bolt').more).toBe(false);
  });

  it('needs every word', () => {
    const found = search_products(many, texts, 'bolt b-69');
    expect(found.matches.map((p) => p.id)).toEqual(['x69']);
  });
});
