// Which actions a row of the financial table offers besides "Edit" and "Delete".
import type { RecordData } from '../../data/types';
import { payment_button_label, type PaymentButtonLabel } from '../payment_ledger/payment_state';
import { can_convert_quote } from './quote_conversion';

export interface FinancialRowActions {
  /** "View / Download": the print view of a quote or invoice. */
  view: boolean;
  /** The payment button of an invoice, when there is something to record or show. */
  payment: PaymentButtonLabel | null;
  /** The conversion button of an accepted quote in an industry that converts. */
  convert: 'Convert to invoice' | 'Invoice linked' | null;
}

function text(data: RecordData, key: string): string {
  const value = data[key];
  return typeof value === 'string' ? value : '';
}

export function financial_row_actions(module_id: string, industry: string, data: RecordData): FinancialRowActions {
  const quote = module_id === 'quotes';
  const convertible = quote && can_convert_quote(industry, text(data, 'status'));
  return {
    view: quote || module_id === 'invoices',
    payment: module_id === 'invoices' ? payment_button_label(data) : null,
    convert: convertible ? (text(data, 'invoice_id') ? 'Invoice linked' : 'Convert to invoice') : null,
  };
}
