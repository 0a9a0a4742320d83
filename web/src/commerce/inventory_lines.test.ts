import { describe, expect, it } from 'vitest';
import {
  lines_cost_total,
  lines_price_total,
  parse_inventory_lines,
  parse_purchase_lines,
  purchase_lines_cost,
} from './inventory_lines';
import { money_text } from './stock_math';

describe('parse_inventory_lines', () => {
  it.each([
    ['empty text', ''],
    ['blank text', '   '],
    ['invalid JSON', '[{"inventory_id":'],
    ['an object', '{"inventory_id":"rec_1","quantity":1}'],
    ['a number', '5'],
    ['null', 'null'],
    ['an empty array', '[]'],
  ])('gives no lines for %s', (_label, text) => {
    expect(parse_inventory_lines(text)).toEqual([]);
  });

  it('gives no lines for a missing value', () => {
    expect(parse_inventory_lines(undefined)).toEqual([]);
    expect(parse_inventory_lines(null)).toEqual([]);
  });

  it('keeps only entries with an item and a quantity above 0, in order', () => {
    const text = JSON.stringify([
      { id: 'a', inventory_id: 'rec_1', sku: 'CAP-45', quantity: 2, unit_cost: 18.5, unit_price: 49.99 },
      { id: 'b', inventory_id: '', quantity: 3 },
      { id: 'c', quantity: 3 },
      { id: 'd', inventory_id: 'rec_2', quantity: 0 },
      { id: 'e', inventory_id: 'rec_2', quantity: -1 },
      { id: 'f', inventory_id: 'rec_2', quantity: 'lots' },
      null,
      'rec_3',
      [1, 2],
      { id: 'g', inventory_id: 'rec_3', quantity: '1.5' },
      { id: 'h', inventory_id: 'rec_4', quantity: 0.001 },
    ]);
    const lines = parse_inventory_lines(text);
    expect(lines.map((line) => [line.id, line.inventory_id, line.quantity])).toEqual([
      ['a', 'rec_1', 2],
      ['g', 'rec_3', 1.5],
      ['h', 'rec_4', 0.001],
    ]);
    expect(lines[0]).toMatchObject({ sku: 'CAP-45', unit_cost: 18.5, unit_price: 49.99 });
  });

  it('reads ids as text and a line without id as an empty id', () => {
    const [line] = parse_inventory_lines('[{"inventory_id":"rec_1","quantity":1}]');
    expect(line.id).toBe('');
    expect(line.inventory_id).toBe('rec_1');
  });
});

describe('parse_purchase_lines', () => {
  it('reads the objects of the array', () => {
    const lines = parse_purchase_lines('[{"id":"l1","inventory_id":"rec_1","quantity":4}, 7]');
    expect(lines).toEqual([{ id: 'l1', inventory_id: 'rec_1', quantity: 4 }]);
  });

  it.each([[''], ['{}'], ['"text"'], ['null']])('gives no lines for %j', (text) => {
    expect(parse_purchase_lines(text)).toEqual([]);
  });

  it('refuses text that is not JSON', () => {
    expect(() => parse_purchase_lines('[{oops')).toThrow('Purchase order line items are invalid.');
  });
});

describe('line totals', () => {
  const lines = [
    { quantity: 3, unit_cost: 1.005, unit_price: 0.1 },
    { quantity: 1, unit_cost: 0.2, unit_price: 0.2 },
    { quantity: -2, unit_cost: 100, unit_price: 100 },
    { quantity: 2, unit_cost: -5, unit_price: 'n/a' },
    { quantity: '2', unit_cost: '0.1', unit_price: null },
  ];

  it('sums quantity x unit cost with negatives and non-numbers as 0, exactly', () => {
    // 3 x 1.005 + 0.2 + 2 x 0.1
    expect(lines_cost_total(lines)).toBe(3.415);
    expect(purchase_lines_cost(lines)).toBe(3.415);
  });

  it('sums quantity x unit price the same way', () => {
    // 3 x 0.1 + 0.2
    expect(lines_price_total(lines)).toBe(0.5);
  });

  it('keeps every digit of the sum, so rounding to the cent happens once', () => {
    // 0.333 x 0.015 = 0.004995: rounded once it is 0.00, rounded twice it would be 0.01.
    const lines = [{ quantity: 0.333, unit_cost: 0.015, unit_price: '1.0049' }];
    expect(lines_cost_total(lines)).toBe(0.004995);
    expect(money_text(lines_cost_total(lines))).toBe('0');
    expect(money_text(lines_price_total(lines))).toBe('0.33');
  });

  it('is 0 for no lines', () => {
    expect(lines_cost_total([])).toBe(0);
    expect(lines_price_total([])).toBe(0);
  });
});
