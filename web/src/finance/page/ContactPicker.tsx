// The editor's customer field: a text field that finds the customer to link by what is typed
// and lists only the matches it shows, however many customers the business has.
import { useEffect, useId, useMemo, useState, type KeyboardEvent } from 'react';
import { contact_index, contact_matches, type ContactMatches } from '../documents/contact_search';
import type { ContactChoice } from '../documents/financial_contacts';

export const NO_LINKED_CUSTOMER = 'No linked customer';
export const CONTACT_PLACEHOLDER = 'Select contact…';

export interface ContactPickerProps {
  /** The id of the text field, for its label. */
  id: string;
  choices: readonly ContactChoice[];
  /** The id of the linked customer; empty when none. */
  value: string;
  onChoose: (contact_id: string) => void;
}

const NONE: ContactMatches = { shown: [], more: false };
const UNLINK: ContactChoice = { id: '', name: NO_LINKED_CUSTOMER, customerName: '' };

export function ContactPicker({ id, choices, value, onChoose }: ContactPickerProps) {
  const index = useMemo(() => contact_index(choices), [choices]);
  // What is typed; null while the field shows the linked customer.
  const [query, set_query] = useState<string | null>(null);
  const [open, set_open] = useState(false);
  const [active, set_active] = useState(0);
  const list_id = useId();
  const matches = useMemo(() => (open ? contact_matches(index, query ?? '') : NONE), [open, index, query]);
  const offered = useMemo(
    () => (open && value !== '' ? [UNLINK, ...matches.shown] : matches.shown),
    [open, value, matches],
  );
  const option_id = (at: number) => `${list_id}-${at}`;
  const shown_active = Math.min(active, offered.length - 1);

  useEffect(() => {
    if (!open || shown_active < 0) return;
    document.getElementById(option_id(shown_active))?.scrollIntoView?.({ block: 'nearest' });
  });

  const show_matches = (typed: string | null) => {
    set_query(typed);
    set_open(true);
    set_active(0);
  };
  const close = () => {
    set_query(null);
    set_open(false);
  };
  const choose = (choice: ContactChoice) => {
    onChoose(choice.id);
    close();
  };

  const on_key_down = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      if (!open) {
        show_matches(query);
        return;
      }
      const step = event.key === 'ArrowDown' ? 1 : -1;
      set_active(Math.max(0, Math.min(offered.length - 1, shown_active + step)));
    } else if (event.key === 'Enter' && open) {
      // Enter chooses the highlighted customer instead of saving the form.
      event.preventDefault();
      const choice = offered[shown_active];
      if (choice) choose(choice);
    } else if (event.key === 'Escape' && open && !event.nativeEvent.isComposing) {
      // Closes the list, not the dialog; what is typed stays until the field is left.
      event.preventDefault();
      set_open(false);
    }
  };

  const linked = value === '' ? undefined : index.by_id.get(value);
  return (
    <div className="contact-picker">
      <input
        id={id}
        type="text"
        role="combobox"
        autoComplete="off"
        aria-autocomplete="list"
        aria-expanded={open}
        aria-controls={list_id}
        aria-activedescendant={open && shown_active >= 0 ? option_id(shown_active) : undefined}
        placeholder={CONTACT_PLACEHOLDER}
        value={query ?? linked?.name ?? ''}
        onFocus={() => show_matches(query)}
        onClick={() => {
          if (!open) show_matches(query);
        }}
        onChange={(event) => show_matches(event.target.value)}
        onKeyDown={on_key_down}
        onBlur={close}
      />
      {open ? (
        <div className="contact-picker-popup">
          <ul id={list_id} role="listbox" aria-label="Customers">
            {offered.map((choice, at) => (
              <li
                key={choice.id}
                id={option_id(at)}
                role="option"
                aria-selected={at === shown_active}
                className={choice.id === '' ? 'contact-picker-unlink' : undefined}
                // Pressed, the field keeps the focus, so the list is not closed before the choice.
                onMouseDown={(event) => event.preventDefault()}
                onClick={() => choose(choice)}
              >
                {choice.name}
              </li>
            ))}
          </ul>
          {matches.shown.length === 0 ? (
            <p className="contact-picker-note">
              {choices.length === 0 ? 'No customers to link yet.' : 'No customer matches what is typed.'}
            </p>
          ) : matches.more ? (
            <p className="contact-picker-note">More customers match: type more of the name.</p>
          ) : null}
        </div>
      ) : null}
    </div>
  );
}
