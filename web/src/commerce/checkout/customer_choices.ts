// The customers checkout offers: read a page of matches at a time from the server (never the
// business's whole contact list), each with the label the chooser shows and the name the cash
// confirmation shows.
import { parse_record_data, record_text } from '../../data/catalogue/record_data';
import type { RecordData } from '../../data/types';

export const WALK_IN_CUSTOMER = 'Walk-in customer';
export const SELECTED_CUSTOMER = 'Selected customer';
export const UNREADABLE_MATCHES_MESSAGE = 'The matches could not be read.';

/** What the chooser says, in the words of the other customer fields. */
export const CUSTOMER_CHOOSER_TEXTS = {
  placeholder: WALK_IN_CUSTOMER,
  listLabel: 'Customers',
  none: WALK_IN_CUSTOMER,
  empty: 'No customers to link yet.',
  noMatch: 'No customer matches what is typed.',
  more: 'More customers match: type more of the name.',
};

export interface CustomerChoice {
  id: string;
  /** What the chooser lists: the name (else the company) and the e-mail. */
  label: string;
  /** The customer's name as a sale keeps it; "" when the record has none. */
  name: string;
}

export interface CustomerMatches {
  /** At most 50, newest first. */
  shown: CustomerChoice[];
  /** Whether more customers match than are shown. */
  more: boolean;
}

/** The name of a customer record: its name, else first and last name, else its company. */
export function customer_record_name(data: RecordData): string {
  const full_name = [record_text(data, 'first_name').trim(), record_text(data, 'last_name').trim()]
    .filter(Boolean)
    .join(' ');
  return record_text(data, 'name').trim() || full_name || record_text(data, 'company').trim();
}

function choice_of(row: unknown): CustomerChoice {
  const { id, data_json } = (row ?? {}) as { id?: unknown; data_json?: unknown };
  if (typeof id !== 'string' || id === '' || typeof data_json !== 'string') {
    throw new Error(UNREADABLE_MATCHES_MESSAGE);
  }
  const data = parse_record_data(data_json);
  const name = customer_record_name(data);
  const email = record_text(data, 'email').trim();
  return { id, label: [name || 'Customer', email].filter(Boolean).join(' · '), name };
}

/** The server's answer of `customers`: its customer rows as choices, and whether more match. */
export function customer_matches_of(answer: unknown): CustomerMatches {
  const { customers, more } = (answer ?? {}) as { customers?: unknown; more?: unknown };
  if (!Array.isArray(customers) || typeof more !== 'boolean') throw new Error(UNREADABLE_MATCHES_MESSAGE);
  return { shown: customers.map(choice_of), more };
}

/** The name the cash confirmation shows for the cart's customer. */
export function shown_customer_name(customer_id: string, known: CustomerChoice | null): string {
  if (!customer_id) return WALK_IN_CUSTOMER;
  return (known?.id === customer_id && known.name) || SELECTED_CUSTOMER;
}
