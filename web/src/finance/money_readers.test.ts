import { describe, expect, it } from 'vitest';
import { read_books_money, read_document_money, read_ledger_money } from './money_readers';

// The three rules side by side: the same text reads differently on purpose.
describe('money readers', () => {
  it.each([
    // text, document, ledger, books
    ['1200.50', 1200.5, 1200.5, 1200.5],
    ['$1,200.50', 1200.5, 1200.5, 1200.5],
    ['USD 1,200.50', 0, 1200.5, 0],
    ['1 200', 0, 1200, 0],
    ['-35.5', -35.5, 0, 0],
    ['$-35.5', -35.5, 0, 0],
    ['-0', 0, 0, 0],
    ['', 0, 0, 0],
    ['  12 ', 12, 12, 12],
    ['abc', 0, 0, 0],
    ['1-2', 0, 0, 0],
    ['12€', 0, 12, 0],
    ['Infinity', 0, 0, 0],
    ['1e3', 1000, 13, 1000],
    [undefined, 0, 0, 0],
    [null, 0, 0, 0],
    [42.25, 42.25, 42.25, 42.25],
    [-3, -3, 0, 0],
    [NaN, 0, 0, 0],
  ])('%j reads as %j (document), %j (ledger), %j (books)', (text, document, ledger, books) => {
    expect(read_document_money(text)).toBe(document);
    expect(read_ledger_money(text)).toBe(ledger);
    expect(read_books_money(text)).toBe(books);
  });

  it('never gives negative zero', () => {
    for (const read of [read_document_money, read_ledger_money, read_books_money]) {
      expect(Object.is(read('-0'), -0)).toBe(false);
      expect(Object.is(read('-0.00'), -0)).toBe(false);
    }
  });
});
