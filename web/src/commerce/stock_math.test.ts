import { describe, expect, it } from 'vitest';
import {
  available_quantity,
  money_text,
  parse_stock_number,
  quantity_text,
  round_money,
  round_quantity,
  stock_status,
  work_order_label,
} from './stock_math';
import { parse_record_data } from '../data/catalogue/record_data';

describe('parse_stock_number', () => {
  it.each([
    ['1,250', 1250],
    ['12.5', 12.5],
    ['-3', -3],
    ['$ 4.50 ', 4.5],
    ['', 0],
    ['none', 0],
    ['-', 0],
    ['1.2.3', 0],
    [undefined, 0],
    [7, 7],
  ])('reads %j as %j', (text, expected) => {
    expect(parse_stock_number(text)).toBe(expected);
  });
});

describe('rounding', () => {
  it.each([
    [1.0005, 1.001],
    [2.0004, 2],
    [0.1 + 0.2, 0.3],
    [-1.0005, -1],
    [-1.0006, -1.001],
    [123456.7895, 123456.79],
    [1e21, 1e21],
    [1e-9, 0],
  ])('round_quantity(%j) = %j', (value, expected) => {
    expect(round_quantity(value)).toBe(expected);
  });

  it.each([
    [1.005, 1.01],
    [2.675, 2.68],
    [0.1 + 0.2, 0.3],
    [-2.5, -2.5],
    [-0.005, 0],
    [-0.015, -0.01],
    [1.004999, 1],
  ])('round_money(%j) = %j', (value, expected) => {
    expect(round_money(value)).toBe(expected);
  });

  it('writes the shortest decimal text', () => {
    expect(quantity_text(2)).toBe('2');
    expect(quantity_text(2.5)).toBe('2.5');
    expect(quantity_text(0.125)).toBe('0.125');
    expect(quantity_text(0.1 + 0.2)).toBe('0.3');
    expect(quantity_text(-0.0001)).toBe('0');
    expect(quantity_text(1e21)).toBe('1000000000000000000000');
    expect(money_text(18.5)).toBe('18.5');
    expect(money_text(1.005)).toBe('1.01');
  });
});

describe('item figures', () => {
  it.each([
    [{ on_hand: '5', reserved: '2' }, 3, 'Healthy', '1'],
    [{ on_hand: '5', reserved: '4' }, 1, 'Low stock', '1'],
    [{ on_hand: '5', reserved: '5' }, 0, 'Out of stock', '0'],
    [{ on_hand: '2', reserved: '4' }, 0, 'Out of stock', '0'],
    [{ on_hand: '0.3', reserved: '0.1' }, 0.2, 'Low stock', '0.2'],
    [{ on_hand: '1,250', reserved: '' }, 1250, 'Healthy', '10'],
    [{}, 0, 'Out of stock', ''],
    [{ on_hand: '3', reorder_point: '-4' }, 3, 'Healthy', '-4'],
  ])('%j', (item, available, status, reorderPoint) => {
    const data = { ...item, reorder_point: reorderPoint };
    expect(available_quantity(data)).toBe(available);
    expect(stock_status(data)).toBe(status);
  });
});

describe('parse_record_data', () => {
  it.each([
    ['{"a":"1"}', { a: '1' }],
    ['not json', {}],
    ['[1,2]', {}],
    ['null', {}],
    ['', {}],
  ])('%j', (text, expected) => {
    expect(parse_record_data(text)).toEqual(expected);
  });
});

describe('work_order_label', () => {
  it('uses the number, else the start of the id', () => {
    expect(work_order_label({ id: 'rec_abcdef123', data_json: '{"number":"WO-7"}' })).toBe('WO-7');
    expect(work_order_label({ id: 'rec_abcdef123', data_json: '{"number":"  "}' })).toBe('Work order rec_abcd');
    expect(work_order_label({ id: 'rec_abcdef123', data_json: 'broken' })).toBe('Work order rec_abcd');
  });
});
