// Quotes and invoices for the PDF writer's tests, its outside validators and its benchmark.
import type { RecordData } from '../../../data/types';
import { financial_document_input, type FinancialDocumentInput } from '../document_input';

export const HARBOR_CONTACT: RecordData = {
  name: 'Dana Reyes',
  company: 'Reyes Property Group',
  email: 'dana@reyes.example',
  phone: '555-0142',
};

export const HARBOR_INVOICE: RecordData = {
  number: 'INV-1042',
  customer: 'Dana Reyes',
  contact_id: 'rec_contact',
  status: 'Partial',
  created: '2026-03-02',
  due_date: '2026-04-01',
  line_items: JSON.stringify([
    { id: 'i1', description: 'Water heater install (50 gal)', quantity: '1', rate: '1450' },
    { id: 'i2', description: 'Copper fittings', quantity: '2.5', rate: '18.40' },
    { id: 'i3', description: '', quantity: '3', rate: '12.005' },
  ]),
  subtotal: '1532.02',
  tax_rate: '8.25',
  tax: '126.39',
  total: '1658.41',
  paid: '500.00',
  balance: '1158.41',
};

export function harbor_invoice(currency = 'USD'): FinancialDocumentInput {
  return financial_document_input({
    businessName: 'Harbor Plumbing',
    moduleId: 'invoices',
    currency,
    record: HARBOR_INVOICE,
    contact: HARBOR_CONTACT,
  });
}

/** A quote without line items, priced only by its subtotal, for a customer without contact details. */
export function bare_quote(): FinancialDocumentInput {
  return financial_document_input({
    businessName: 'Ünïcode Shop',
    moduleId: 'quotes',
    currency: 'usd',
    record: { number: 'Q/7', customer: 'Walk-in', subtotal: '$1,200', total: '1200.00' },
  });
}

/** A quote whose texts need the writer's ASCII forms and escapes. */
export function unicode_quote(): FinancialDocumentInput {
  return financial_document_input({
    businessName: 'Café Ñandú (Coffee) \\ Tea',
    moduleId: 'quotes',
    currency: 'EUR',
    record: {
      customer: 'Zoë “Zed” O’Neil',
      line_items: JSON.stringify([
        { description: 'Café – ‘deluxe’ (2)', quantity: '2', rate: '4.5' },
        { description: 'Gift card 🎁 ⑴ …', quantity: '1', rate: '10' },
      ]),
      subtotal: '19.00',
      total: '19.00',
    },
  });
}

/** An invoice of `count` items, for the writer's benchmark and multi-page checks. */
export function long_invoice(count: number): FinancialDocumentInput {
  const items = Array.from({ length: count }, (_, index) => ({
    id: `i${index}`,
    description: `Part ${index + 1} · stainless fitting, ¾ inch, lead-free`,
    quantity: String((index % 7) + 1),
    rate: `${(index % 50) + 1}.25`,
  }));
  return financial_document_input({
    businessName: 'Harbor Plumbing',
    moduleId: 'invoices',
    currency: 'USD',
    record: { ...HARBOR_INVOICE, line_items: JSON.stringify(items) },
    contact: HARBOR_CONTACT,
  });
}
