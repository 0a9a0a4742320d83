// The text lines of a printed quote or invoice, in the order the PDF shows them.
import { line_total } from '../../money/cents';
import { line_item_number } from '../line_items';
import { plain_money, type PlainAmount } from '../../money/money_format';
import type { FinancialDocumentInput } from './document_input';
import { wrap_pdf_text } from './pdf_text';

/** A number's shortest text: 2.5, 3. */
function shortest(number: number): string {
  return String(number);
}

/** Money as the PDF writes it: "USD 1250.00"; a negative amount is written as 0. */
function pdf_money(amount: PlainAmount, currency: string): string {
  const negative = typeof amount === 'number' ? amount < 0 : amount.digits < 0n;
  return plain_money(negative ? 0 : amount, currency);
}

function date_line(label: string, date: string | undefined): string {
  return date === undefined ? '' : `${label}: ${date}`;
}

/**
 * The document's lines: business and title, the customer, the dates, one line per item (wrapped
 * at 88 characters), the totals and the closing words. Runs of empty lines shrink to one, and
 * none starts the document.
 */
export function pdf_document_lines(input: FinancialDocumentInput): string[] {
  const code = input.currencyCode;
  const money = (amount: PlainAmount) => pdf_money(amount, code);
  const lines: string[] = [
    input.businessName,
    `${input.documentType} #${input.documentNumber}`,
    `Status: ${input.status} | Currency: ${code}`,
    '',
    'BILL TO',
    input.customerName,
    input.customerCompany ?? '',
    input.customerEmail ?? '',
    input.customerPhone ?? '',
    '',
    date_line('Created', input.createdDate),
    date_line('Due', input.dueDate),
    date_line('Expires', input.expirationDate),
    '',
    'DESCRIPTION | QTY | RATE | TOTAL',
  ];
  for (const item of input.lineItems) {
    const quantity = line_item_number(item.quantity);
    const rate = line_item_number(item.rate);
    const description = item.description.trim() === '' ? 'Item' : item.description;
    const text = `${description} | ${shortest(quantity)} | ${money(rate)} | ${money(line_total(quantity, rate))}`;
    lines.push(...wrap_pdf_text(text));
  }
  lines.push('', `Subtotal: ${money(input.subtotal)}`, `Tax: ${money(input.tax)}`, `TOTAL: ${money(input.total)}`);
  if (input.documentType === 'Invoice') {
    lines.push(`Paid: ${money(input.paid)}`, `Balance due: ${money(input.balance)}`);
  }
  lines.push('', 'Thank you for your business.', 'Generated locally with Ostrabel.');
  return lines.filter((line, index) => line !== '' || (index > 0 && lines[index - 1] !== ''));
}
