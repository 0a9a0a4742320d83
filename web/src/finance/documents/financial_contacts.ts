// The customers a quote or invoice can be linked to, as the editor offers them.
import type { RecordData } from '../../data/types';
import { record_text } from '../../data/catalogue';

export interface ContactChoice {
  id: string;
  /** As offered: name, else company, else email, else "Unnamed contact". */
  name: string;
  /** What a linked document's `customer` becomes; empty when the contact has no name at all. */
  customerName: string;
}

/** The choice of one contact whose data is read. */
export function contact_choice_of(id: string, data: RecordData): ContactChoice {
  const customer_name =
    record_text(data, 'name').trim() || record_text(data, 'company').trim() || record_text(data, 'email').trim();
  return { id, name: customer_name || 'Unnamed contact', customerName: customer_name };
}
