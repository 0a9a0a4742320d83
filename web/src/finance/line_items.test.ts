import { describe, expect, it } from 'vitest';
import { line_item_number, parse_line_items } from './line_items';

describe('parse_line_items', () => {
  it.each([
    ['', []],
    ['not json', []],
    ['{"a":1}', []],
    ['null', []],
    [
      '[{"id":"i1","description":"Pipe","quantity":"2","rate":"4.50"}, 7, null, ["x"], {"description":"Labor","quantity":1.5,"rate":80}]',
      [
        { id: 'i1', description: 'Pipe', quantity: '2', rate: '4.50' },
        { description: 'Labor', quantity: '1.5', rate: '80' },
      ],
    ],
    ['[{"quantity":null,"rate":true}]', [{ description: '', quantity: '', rate: '' }]],
  ])('reads %j', (text, items) => {
    expect(parse_line_items(text)).toEqual(items);
  });

  it('reads anything but a text as no items', () => {
    expect(parse_line_items(undefined)).toEqual([]);
    expect(parse_line_items([{ description: 'x' }])).toEqual([]);
  });
});

describe('line_item_number', () => {
  it.each([
    ['2.5', 2.5],
    [' 3 ', 3],
    ['-1', 0],
    ['', 0],
    ['abc', 0],
    ['$5', 0],
    [4, 4],
    [-4, 0],
    [NaN, 0],
    [undefined, 0],
  ])('reads %j as %j', (value, number) => {
    expect(line_item_number(value)).toBe(number);
  });
});
