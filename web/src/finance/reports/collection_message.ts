// A reminder the owner may send about an overdue invoice: an e-mail and a text message that
// are only prepared here, for the owner to review and copy. Nothing is sent.
import type { RecordData } from '../../data/types';
import { cents_number } from '../../money/cents';
import { format_money } from '../../money/money_format';
import { days_overdue } from './receivables_aging';
import { balance_cents, day_midnight, day_of_field, field } from './report_values';

export const NOT_OVERDUE_MESSAGE =
  'A collection message draft can only be created for an overdue invoice with a remaining balance.';
export const COPY_BLOCKED_MESSAGE = 'Copy was blocked by the device. Select the draft text and copy it manually.';

export interface CollectionMessageDraft {
  customer: string;
  number: string;
  amount: string;
  due: string;
  daysOverdue: number;
  ageText: string;
  subject: string;
  emailBody: string;
  textMessage: string;
}

export function age_text(days: number): string {
  return days === 1 ? '1 day overdue' : `${days} days overdue`;
}

/**
 * The reminder drafts of an overdue invoice with a balance; throws `NOT_OVERDUE_MESSAGE` for
 * any other invoice. `is_overdue` says whether the invoice counts as overdue now.
 */
export function collection_message_draft(
  invoice: RecordData,
  business_name: string,
  now: Date,
  currency: string,
  is_overdue: (invoice: RecordData, now: Date) => boolean,
): CollectionMessageDraft {
  const balance = balance_cents(invoice);
  if (balance <= 0n || !is_overdue(invoice, now)) throw new Error(NOT_OVERDUE_MESSAGE);
  const customer = field(invoice, 'customer').trim() || 'Customer';
  const number = field(invoice, 'number').trim() || 'Invoice';
  const business = business_name.trim() || 'Our team';
  const amount = format_money(cents_number(balance), currency);
  const due_day = day_of_field(field(invoice, 'due_date'));
  const due =
    due_day === null
      ? 'the invoice due date'
      : new Date(day_midnight(due_day).getTime() + 12 * 3_600_000).toLocaleDateString();
  const days = due_day === null ? 0 : Math.max(1, days_overdue(field(invoice, 'due_date'), now));
  const age = age_text(days);
  return {
    customer,
    number,
    amount,
    due,
    daysOverdue: days,
    ageText: age,
    subject: `Payment reminder: ${number} · ${amount} due`,
    emailBody: [
      `Hi ${customer},`,
      '',
      `This is a friendly reminder from ${business} that invoice ${number} has an outstanding balance of ${amount}. It was due on ${due} and is ${age}.`,
      '',
      "If you've already sent payment, please disregard this message. Otherwise, please review the invoice and let us know if you have any questions about the balance.",
      '',
      'Thank you,',
      business,
    ].join('\n'),
    textMessage: `Hi ${customer}, this is ${business}. Friendly reminder: invoice ${number} has ${amount} outstanding and was due ${due}. If you've already paid, please disregard. Please contact us with any questions.`,
  };
}

/** What "Copy email" puts on the clipboard. */
export function email_clipboard_text(subject: string, body: string): string {
  return `Subject: ${subject}\n\n${body}`;
}

/** Copies text through `write` (the clipboard); answers the notice to show. */
export async function copy_draft(
  what: 'Email draft' | 'Text message draft',
  text: string,
  write: (text: string) => Promise<void>,
): Promise<string> {
  try {
    await write(text);
    return `${what} copied. Review it in your email or messaging app before sending.`;
  } catch {
    return COPY_BLOCKED_MESSAGE;
  }
}
