// Finding the customer to link among thousands by what is typed: the editor's customer field
// asks the store for the few customers that match, never for the whole list.
import { get_module_record } from '../../data/store';
import { search_record_choices, type ChoiceSearch } from '../../data/record_choices';
import { parse_record_data } from '../../data/catalogue';
import type { RecordData } from '../../data/types';
import { contact_choice_of, type ContactChoice } from './financial_contacts';

/** A customer as the field offers it: its choice, labelled with the name offered. */
export type ContactOption = ContactChoice & { label: string };

export interface ContactMatches {
  /** The first matches, in the order of the customers' list. */
  shown: readonly ContactOption[];
  /** Whether more customers match than are shown. */
  more: boolean;
}

const CONTACTS: ChoiceSearch = {
  module_id: 'contacts',
  fields: ['name', 'company', 'email'],
  label: (data) => contact_choice_of('', data).name,
};

function option_of(id: string, data: RecordData): ContactOption {
  const choice = contact_choice_of(id, data);
  return { ...choice, label: choice.name };
}

/**
 * The customers whose name as offered holds every word typed (in any case, with or without
 * accents), the first of them in the list's order; the first of the list when nothing is typed.
 */
export async function find_contact_options(workspace_id: string, query: string): Promise<ContactMatches> {
  const found = await search_record_choices(workspace_id, CONTACTS, query);
  return { shown: found.shown.map(({ record, data }) => option_of(record.id, data)), more: found.more };
}

/** The linked customer as the field shows it; null when it is not stored. */
export async function linked_contact_option(workspace_id: string, contact_id: string): Promise<ContactOption | null> {
  if (contact_id === '') return null;
  const record = await get_module_record(workspace_id, 'contacts', contact_id);
  return record ? option_of(record.id, parse_record_data(record.data_json)) : null;
}
