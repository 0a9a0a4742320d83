// What a printed quote or invoice holds, taken from its record, the linked customer and the
// business: the one input of the PDF writer and of the print view.
import type { RecordData } from '../../data/types';
import { normalize_currency_code, type CurrencyCode } from '../../money/currency';
import { parse_line_items, type LineItem } from '../line_items';
import { read_document_money } from '../money_readers';

export type FinancialDocumentType = 'Invoice' | 'Quote';

export interface FinancialDocumentInput {
  documentType: FinancialDocumentType;
  businessName: string;
  documentNumber: string;
  status: string;
  currencyCode: CurrencyCode;
  customerName: string;
  customerCompany?: string;
  customerEmail?: string;
  customerPhone?: string;
  createdDate?: string;
  dueDate?: string;
  expirationDate?: string;
  lineItems: LineItem[];
  subtotal: number;
  tax: number;
  total: number;
  paid: number;
  balance: number;
}

export interface FinancialDocumentSource {
  businessName: string;
  /** The module of the record: "invoices" prints an invoice, anything else a quote. */
  moduleId: string;
  currency: string;
  record: RecordData;
  /** The linked customer (`contact_id`), when there is one. */
  contact?: RecordData | null;
}

/** The text when it holds more than white space, trimmed; else undefined. */
export function present_text(value: unknown): string | undefined {
  if (typeof value !== 'string') return undefined;
  const text = value.trim();
  return text === '' ? undefined : text;
}

/** The first of the texts that holds more than white space, trimmed. */
function first_present(...values: unknown[]): string | undefined {
  for (const value of values) {
    const text = present_text(value);
    if (text !== undefined) return text;
  }
  return undefined;
}

export function document_type(module_id: string): FinancialDocumentType {
  return module_id === 'invoices' ? 'Invoice' : 'Quote';
}

/**
 * The document's items; a document without any is billed as one "Services" item of quantity 1
 * priced at its subtotal (else its amount), so that the item and the subtotal agree.
 */
export function document_line_items(record: RecordData): LineItem[] {
  const items = parse_line_items(record.line_items);
  if (items.length > 0) return items;
  const subtotal = read_document_money(first_present(record.subtotal, record.amount) ?? '0');
  return [{ description: 'Services', quantity: '1', rate: String(subtotal) }];
}

export function financial_document_input(source: FinancialDocumentSource): FinancialDocumentInput {
  const { record } = source;
  const contact = source.contact ?? {};
  const optional = (key: keyof FinancialDocumentInput, value: unknown) => {
    const text = present_text(value);
    return text === undefined ? {} : { [key]: text };
  };
  return {
    documentType: document_type(source.moduleId),
    businessName: source.businessName,
    documentNumber: present_text(record.number) ?? 'DRAFT',
    status: present_text(record.status) ?? 'Draft',
    currencyCode: normalize_currency_code(source.currency),
    customerName: first_present(record.customer, contact.name) ?? 'Customer',
    ...optional('customerCompany', contact.company),
    ...optional('customerEmail', contact.email),
    ...optional('customerPhone', contact.phone),
    ...optional('createdDate', record.created),
    ...optional('dueDate', record.due_date),
    ...optional('expirationDate', record.expiration),
    lineItems: document_line_items(record),
    subtotal: read_document_money(first_present(record.subtotal, record.amount)),
    tax: read_document_money(record.tax),
    total: read_document_money(first_present(record.total, record.amount)),
    paid: read_document_money(record.paid),
    balance: read_document_money(record.balance),
  };
}
