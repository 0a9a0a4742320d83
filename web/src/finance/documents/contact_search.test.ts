import { describe, expect, it } from 'vitest';
import { contact_index, contact_matches } from './contact_search';
import type { ContactChoice } from './financial_contacts';

const choice = (id: string, name: string): ContactChoice => ({ id, name, customerName: name });

const index = contact_index([
  choice('c1', 'Ana Ruiz'),
  choice('c2', 'Bo Lindqvist'),
  choice('c3', 'José Álvarez'),
  choice('c4', 'Linden Works'),
  choice('c5', 'Unnamed contact'),
]);

const ids = (query: string, limit?: number) => contact_matches(index, query, limit).shown.map((c) => c.id);

describe('finding the customer to link', () => {
  it.each([
    ['every customer, in list order, when nothing is typed', '', ['c1', 'c2', 'c3', 'c4', 'c5']],
    ['a part of a name in any case', 'LIND', ['c2', 'c4']],
    ['every word typed, in any order', 'works lin', ['c4']],
    ['names with accents by their plain letters', 'jose alv', ['c3']],
    ['plain letters by the accents typed', 'José', ['c3']],
    ['nobody when no name holds the words', 'zed', []],
  ])('finds %s', (_case, query, expected) => {
    expect(ids(query)).toEqual(expected);
  });

  it('shows at most the limit and says that more match', () => {
    expect(contact_matches(index, 'n', 2)).toEqual({ shown: [index.choices[0], index.choices[1]], more: true });
    expect(contact_matches(index, 'lind', 2)).toEqual({ shown: [index.choices[1], index.choices[3]], more: false });
  });

  it('finds one customer among ten thousand and knows each by id', () => {
    const many = contact_index(Array.from({ length: 10_000 }, (_, i) => choice(`c${i}`, `Customer ${i}`)));
    expect(contact_matches(many, 'customer 9876').shown.map((c) => c.id)).toEqual(['c9876']);
    expect(contact_matches(many, '').shown).toHaveLength(50);
    expect(many.by_id.get('c4321')?.name).toBe('Customer 4321');
  });
});
