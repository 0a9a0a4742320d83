// The three document modules of the financial page and what their fields are.
import type { ModuleDefinition } from '../../data/catalogue/types';

export type FinancialModuleId = 'quotes' | 'invoices' | 'expenses';

export const FINANCIAL_MODULE_IDS: readonly FinancialModuleId[] = ['quotes', 'invoices', 'expenses'];

export function is_financial_module(module_id: string): module_id is FinancialModuleId {
  return (FINANCIAL_MODULE_IDS as readonly string[]).includes(module_id);
}

/** Quotes and invoices are documents with line items and computed totals. */
export function is_document_module(module_id: string): boolean {
  return module_id === 'quotes' || module_id === 'invoices';
}

/**
 * The stored text a table cell of the module shows for a field: a quote's or an invoice's
 * Amount is what the customer owes, its total with tax, once there is one (`amount` keeps the
 * amount before tax).
 */
export function shown_field_value(module_id: string, data: Readonly<Record<string, string>>, key: string): string {
  if (key === 'amount' && is_document_module(module_id)) {
    const total = data.total ?? '';
    if (total.trim() !== '') return total;
  }
  return data[key] ?? '';
}

/** The status choices of each module, in the order the status field offers them. */
export const financial_status_choices: Readonly<Record<FinancialModuleId, readonly string[]>> = {
  quotes: ['Draft', 'Sent', 'Accepted', 'Declined', 'Expired'],
  invoices: ['Draft', 'Sent', 'Partial', 'Paid', 'Overdue', 'Void'],
  expenses: ['Pending', 'Paid', 'Reimbursable', 'Reimbursed'],
};

/** Fields shown as money in the table and edited as amounts. */
export const FINANCIAL_MONEY_FIELDS: ReadonlySet<string> = new Set([
  'amount',
  'subtotal',
  'tax',
  'total',
  'paid',
  'balance',
  'estimate',
  'price',
  'offer',
  'budget',
]);

/** The fields of quotes and invoices the editor computes instead of asking for. */
export function computed_fields(module_id: string): ReadonlySet<string> {
  if (module_id === 'invoices') return new Set(['amount', 'tax', 'total', 'balance', 'paid']);
  if (module_id === 'quotes') return new Set(['amount', 'tax', 'total', 'balance']);
  return new Set();
}

const DOCUMENT_EXTRA_COLUMNS = ['contact_id', 'subtotal', 'tax_rate', 'tax', 'total', 'balance', 'line_items'];

/**
 * The columns of the module's CSV files: its column keys, then the document fields, each key
 * once in first-seen order. Exports write them; imports accept exactly them as headers.
 */
export function financial_csv_columns(module: Pick<ModuleDefinition, 'columns'>): string[] {
  return [...new Set([...module.columns.map((column) => column.key), ...DOCUMENT_EXTRA_COLUMNS])];
}

/** The input a field of the editor gets. */
export type FinancialFieldKind = 'status' | 'date' | 'money' | 'text';

export function financial_field_kind(key: string): FinancialFieldKind {
  if (key === 'status') return 'status';
  if (key.includes('date') || key === 'created' || key === 'expiration') return 'date';
  if (FINANCIAL_MONEY_FIELDS.has(key)) return 'money';
  return 'text';
}
