// The editor's customer field: a text field that finds the customer to link by what is typed
// and lists only the matches it shows, however many customers the business has.
import { useCallback } from 'react';
import { ChoicePicker } from '../../ui/ChoicePicker';
import { find_contact_options, type ContactOption } from '../documents/contact_search';

export const NO_LINKED_CUSTOMER = 'No linked customer';
export const CONTACT_PLACEHOLDER = 'Select contact…';

const TEXTS = {
  placeholder: CONTACT_PLACEHOLDER,
  listLabel: 'Customers',
  none: NO_LINKED_CUSTOMER,
  empty: 'No customers to link yet.',
  noMatch: 'No customer matches what is typed.',
  more: 'More customers match: type more of the name.',
};

export interface ContactPickerProps {
  /** The id of the text field, for its label. */
  id: string;
  workspaceId: string;
  /** The id of the linked customer; empty when none. */
  value: string;
  /** What the field shows for the linked customer. */
  valueLabel: string;
  /** Called with the customer chosen, or null when the link is taken away. */
  onChoose: (contact: ContactOption | null) => void;
}

export function ContactPicker({ id, workspaceId, value, valueLabel, onChoose }: ContactPickerProps) {
  const search = useCallback((query: string) => find_contact_options(workspaceId, query), [workspaceId]);
  return (
    <ChoicePicker id={id} search={search} value={value} valueLabel={valueLabel} onChoose={onChoose} texts={TEXTS} />
  );
}
