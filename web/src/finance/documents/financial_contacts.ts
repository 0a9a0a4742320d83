// The customers a quote or invoice can be linked to, as the editor offers them.
import type { ModuleRecord } from '../../data/types';
import { parse_record_data, record_text } from '../../data/catalogue';

export interface ContactChoice {
  id: string;
  /** As offered: name, else company, else email, else "Unnamed contact". */
  name: string;
  /** What a linked document's `customer` becomes; empty when the contact has no name at all. */
  customerName: string;
}

export function contact_choices(records: readonly ModuleRecord[]): ContactChoice[] {
  return records.map((record) => {
    const data = parse_record_data(record.data_json);
    const customer_name =
      record_text(data, 'name').trim() || record_text(data, 'company').trim() || record_text(data, 'email').trim();
    return { id: record.id, name: customer_name || 'Unnamed contact', customerName: customer_name };
  });
}
