import { describe, expect, it } from 'vitest';
import { customer_matches_of, shown_customer_name } from './customer_choices';

const row = (id: string, data: Record<string, string>) => ({ id, data_json: JSON.stringify(data) });

describe('customer_matches_of', () => {
  it.each([
    [{ name: 'Ada Lovelace', email: 'ada@engines.test' }, 'Ada Lovelace · ada@engines.test', 'Ada Lovelace'],
    [{ first_name: 'Grace', last_name: 'Hopper' }, 'Grace Hopper', 'Grace Hopper'],
    [{ company: 'Analytical Engines', phone: '555' }, 'Analytical Engines', 'Analytical Engines'],
    [{ email: 'only@mail.test' }, 'Customer · only@mail.test', ''],
    [{}, 'Customer', ''],
  ])('labels %j as "%s"', (data, label, name) => {
    expect(customer_matches_of({ customers: [row('c_1', data)], more: true })).toEqual({
      shown: [{ id: 'c_1', label, name }],
      more: true,
    });
  });

  it.each([
    ['no list', { more: false }],
    ['no word on more', { customers: [] }],
    ['a row without an id', { customers: [{ data_json: '{}' }], more: false }],
    ['a row without data', { customers: [{ id: 'c_1' }], more: false }],
    ['nothing', null],
  ])('refuses an answer with %s', (_case, answer) => {
    expect(() => customer_matches_of(answer)).toThrow('The matches could not be read.');
  });
});

describe('shown_customer_name', () => {
  const ada = { id: 'c_1', label: 'Ada · ada@x.test', name: 'Ada' };
  it.each([
    ['', null, 'Walk-in customer'],
    ['', ada, 'Walk-in customer'],
    ['c_1', ada, 'Ada'],
    ['c_1', { ...ada, name: '' }, 'Selected customer'],
    ['c_2', ada, 'Selected customer'],
    ['c_1', null, 'Selected customer'],
  ])('for cart customer "%s" and known %j is "%s"', (id, known, shown) => {
    expect(shown_customer_name(id, known)).toBe(shown);
  });
});
