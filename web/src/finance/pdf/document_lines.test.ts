import { describe, expect, it } from 'vitest';
import { financial_document_input } from './document_input';
import { pdf_document_lines } from './document_lines';
import { bare_quote, harbor_invoice, HARBOR_INVOICE } from './test_support/documents';

describe('pdf_document_lines', () => {
  it('writes an invoice from title to closing words', () => {
    expect(pdf_document_lines(harbor_invoice())).toEqual([
      'Harbor Plumbing',
      'Invoice #INV-1042',
      'Status: Partial | Currency: USD',
      '',
      'BILL TO',
      'Dana Reyes',
      'Reyes Property Group',
      'dana@reyes.example',
      '555-0142',
      '',
      'Created: 2026-03-02',
      'Due: 2026-04-01',
      '',
      'DESCRIPTION | QTY | RATE | TOTAL',
      'Water heater install (50 gal) | 1 | USD 1450.00 | USD 1450.00',
      'Copper fittings | 2.5 | USD 18.40 | USD 46.00',
      'Item | 3 | USD 12.01 | USD 36.03',
      '',
      'Subtotal: USD 1532.02',
      'Tax: USD 126.39',
      'TOTAL: USD 1658.41',
      'Paid: USD 500.00',
      'Balance due: USD 1158.41',
      '',
      'Thank you for your business.',
      'Generated locally with Ostrabel.',
    ]);
  });

  it('prints a quote without items as one Services line at its subtotal, after one empty line for the missing contact', () => {
    expect(pdf_document_lines(bare_quote())).toEqual([
      'Ünïcode Shop',
      'Quote #Q/7',
      'Status: Draft | Currency: USD',
      '',
      'BILL TO',
      'Walk-in',
      '',
      'DESCRIPTION | QTY | RATE | TOTAL',
      'Services | 1 | USD 1200.00 | USD 1200.00',
      '',
      'Subtotal: USD 1200.00',
      'Tax: USD 0.00',
      'TOTAL: USD 1200.00',
      '',
      'Thank you for your business.',
      'Generated locally with Ostrabel.',
    ]);
  });

  it.each([
    // record fields, the item line, the totals lines
    [
      { amount: '$1,250.5', line_items: '[]' },
      'Services | 1 | USD 1250.50 | USD 1250.50',
      ['Subtotal: USD 1250.50', 'Tax: USD 0.00', 'TOTAL: USD 1250.50'],
    ],
    [
      { line_items: '[{"description":"Credit","quantity":"-2","rate":"50"}]', subtotal: '-100', total: 'abc' },
      'Credit | 0 | USD 50.00 | USD 0.00',
      ['Subtotal: USD 0.00', 'Tax: USD 0.00', 'TOTAL: USD 0.00'],
    ],
    [
      { line_items: '[{"description":"Hours","quantity":"1.50","rate":"x"}]', subtotal: '0' },
      'Hours | 1.5 | USD 0.00 | USD 0.00',
      ['Subtotal: USD 0.00', 'Tax: USD 0.00', 'TOTAL: USD 0.00'],
    ],
  ])('reads %j into its item and totals', (record, item, totals) => {
    const lines = pdf_document_lines(
      financial_document_input({ businessName: 'B', moduleId: 'quotes', currency: 'USD', record }),
    );
    const header = lines.indexOf('DESCRIPTION | QTY | RATE | TOTAL');
    expect(lines[header + 1]).toBe(item);
    expect(lines.slice(header + 3, header + 6)).toEqual(totals);
  });

  it('writes yen without decimals', () => {
    const lines = pdf_document_lines(harbor_invoice('jpy'));
    expect(lines).toContain('Status: Partial | Currency: JPY');
    expect(lines).toContain('Copper fittings | 2.5 | JPY 18 | JPY 46');
    expect(lines).toContain('TOTAL: JPY 1658');
  });

  it('wraps a long item at 88 characters and keeps a 200-character word whole on its line', () => {
    const long_word = 'X'.repeat(200);
    const description = `${'word '.repeat(20)}${long_word}`;
    const lines = pdf_document_lines(
      financial_document_input({
        businessName: 'B',
        moduleId: 'quotes',
        currency: 'USD',
        record: { line_items: JSON.stringify([{ description, quantity: '1', rate: '5' }]) },
      }),
    );
    const header = lines.indexOf('DESCRIPTION | QTY | RATE | TOTAL');
    expect(lines.slice(header + 1, header + 5)).toEqual([
      'word '.repeat(17).trim(),
      'word word word',
      long_word,
      '| 1 | USD 5.00 | USD 5.00',
    ]);
  });

  it('keeps the dates as stored, prints a status and number fallback, and never starts with an empty line', () => {
    const lines = pdf_document_lines(
      financial_document_input({
        businessName: '',
        moduleId: 'quotes',
        currency: 'USD',
        record: {
          ...HARBOR_INVOICE,
          number: ' ',
          status: '',
          created: 'next Tuesday',
          due_date: '',
          expiration: '2026-05-01',
        },
      }),
    );
    expect(lines.slice(0, 2)).toEqual(['Quote #DRAFT', 'Status: Draft | Currency: USD']);
    expect(lines).toContain('Created: next Tuesday');
    expect(lines).toContain('Expires: 2026-05-01');
    expect(lines.some((line) => line.startsWith('Due:'))).toBe(false);
    expect(lines).not.toContain('Paid: USD 500.00');
    lines.forEach((line, index) => {
      if (line === '') expect(lines[index - 1]).not.toBe('');
    });
  });
});
