import { describe, expect, it } from 'vitest';
import { is_record_link_key, local_date_text, parse_record_data, record_text } from '.';

describe('record data', () => {
  it.each([
    ['{"name":"Ann","amount":"12.50"}', { name: 'Ann', amount: '12.50' }],
    ['', {}],
    ['not json', {}],
    ['[1,2]', {}],
    ['null', {}],
    ['"text"', {}],
  ])('parses %j', (text, expected) => {
    expect(parse_record_data(text)).toEqual(expected);
  });

  it('reads every value as text, absent as empty', () => {
    const data = { name: 'Ann', qty: 3, paid: true, gone: null, nested: { a: 1 } } as Record<string, unknown>;
    expect(record_text(data, 'name')).toBe('Ann');
    expect(record_text(data, 'qty')).toBe('3');
    expect(record_text(data, 'paid')).toBe('true');
    expect(record_text(data, 'gone')).toBe('');
    expect(record_text(data, 'nested')).toBe('');
    expect(record_text(data, 'missing')).toBe('');
    expect(record_text(data, 'toString')).toBe('');
    expect(record_text(null, 'name')).toBe('');
  });

  it('knows link keys by their ending', () => {
    expect(['contact_id', 'customer_id', 'source_quote_id'].every(is_record_link_key)).toBe(true);
    expect(['id_number', 'identity', 'name'].some(is_record_link_key)).toBe(false);
  });

  it('writes business dates on the local calendar', () => {
    expect(local_date_text(new Date(2026, 0, 5, 23, 59))).toBe('2026-01-05');
    expect(local_date_text(new Date(2026, 11, 31, 0, 0))).toBe('2026-12-31');
  });
});
