import { describe, expect, it } from 'vitest';
import { financial_document_input, type FinancialDocumentType } from './document_input';
import { pdf_file_name } from './file_name';

describe('pdf_file_name', () => {
  it.each<[string, FinancialDocumentType, string, string]>([
    ['Ünïcode Shop', 'Quote', 'Q/7', 'n-code-shop-quote-q-7.pdf'],
    ['Harbor Plumbing', 'Invoice', 'INV-1042', 'harbor-plumbing-invoice-inv-1042.pdf'],
    ['Harbor Plumbing', 'Invoice', '', 'harbor-plumbing-invoice-draft.pdf'],
    ['  --Smith & Sons--  ', 'Quote', '#12', 'smith-sons-quote-12.pdf'],
    ['日本', 'Quote', '…', 'quote.pdf'],
    ['../../etc', 'Invoice', '/passwd', 'etc-invoice-passwd.pdf'],
  ])('names %j %s %j as %s', (businessName, documentType, documentNumber, name) => {
    expect(pdf_file_name({ businessName, documentType, documentNumber })).toBe(name);
  });

  it('names a document without a number "draft" through the print view’s inputs', () => {
    const input = financial_document_input({
      businessName: 'Ünïcode Shop',
      moduleId: 'quotes',
      currency: 'USD',
      record: { number: '' },
    });
    expect(pdf_file_name(input)).toBe('n-code-shop-quote-draft.pdf');
  });
});
