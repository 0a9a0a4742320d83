// A text field that finds the record to choose by what is typed: each keystroke asks for the
// few matches it shows (the answer of the last keystroke wins), however many records there are.
import { useEffect, useId, useRef, useState, type KeyboardEvent } from 'react';
import './choice_picker.css';

export interface PickerChoice {
  id: string;
  label: string;
}

export interface PickerMatches<Choice extends PickerChoice> {
  shown: readonly Choice[];
  /** Whether more match than are shown. */
  more: boolean;
}

/** What the picker says. */
export interface ChoicePickerTexts {
  placeholder: string;
  /** The accessible name of the list of matches. */
  listLabel: string;
  /** The first option while something is chosen: choosing it takes the choice away. */
  none: string;
  /** Nothing to choose at all (nothing typed and no match). */
  empty: string;
  noMatch: string;
  more: string;
}

export interface ChoicePickerProps<Choice extends PickerChoice> {
  /** The id of the text field, for its label. */
  id: string;
  /** The matches of what is typed. */
  search: (query: string) => Promise<PickerMatches<Choice>>;
  /** The id of the chosen record; empty when none. */
  value: string;
  /** What the field shows for the chosen record. */
  valueLabel: string;
  /** Called with the record chosen, or null when the choice is taken away. */
  onChoose: (choice: Choice | null) => void;
  texts: ChoicePickerTexts;
  disabled?: boolean;
}

export function ChoicePicker<Choice extends PickerChoice>({
  id,
  search,
  value,
  valueLabel,
  onChoose,
  texts,
  disabled = false,
}: ChoicePickerProps<Choice>) {
  // What is typed; null while the field shows the chosen record.
  const [query, set_query] = useState<string | null>(null);
  const [open, set_open] = useState(false);
  const [active, set_active] = useState(0);
  const [matches, set_matches] = useState<{ query: string; found: PickerMatches<Choice> } | null>(null);
  const [failed, set_failed] = useState('');
  const asked = useRef(0);
  const list_id = useId();
  const typed = query ?? '';

  useEffect(() => {
    if (!open) return;
    const ask = ++asked.current;
    search(typed).then(
      (found) => {
        if (ask !== asked.current) return;
        set_failed('');
        set_matches({ query: typed, found });
      },
      (error: unknown) => {
        if (ask !== asked.current) return;
        set_failed(error instanceof Error && error.message ? error.message : 'The matches could not be read.');
      },
    );
  }, [open, typed, search]);

  const shown = open && matches ? matches.found.shown : [];
  const unlink = open && value !== '';
  const offered: (Choice | null)[] = unlink ? [null, ...shown] : [...shown];
  const option_id = (at: number) => `${list_id}-${at}`;
  const shown_active = Math.min(active, offered.length - 1);

  useEffect(() => {
    if (!open || shown_active < 0) return;
    document.getElementById(option_id(shown_active))?.scrollIntoView?.({ block: 'nearest' });
  });

  const show_matches = (next: string | null) => {
    set_query(next);
    set_open(true);
    set_active(0);
  };
  const close = () => {
    asked.current += 1;
    set_query(null);
    set_open(false);
    set_matches(null);
  };
  const choose = (choice: Choice | null) => {
    onChoose(choice);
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
      // Enter chooses the highlighted record instead of submitting the form.
      event.preventDefault();
      if (shown_active >= 0 && matches?.query === typed) choose(offered[shown_active]);
    } else if (event.key === 'Escape' && open && !event.nativeEvent.isComposing) {
      // Closes the list, not the dialog; what is typed stays until the field is left.
      event.preventDefault();
      set_open(false);
    }
  };

  const note = failed
    ? failed
    : !matches
      ? null
      : shown.length === 0
        ? matches.query.trim() === ''
          ? texts.empty
          : texts.noMatch
        : matches.found.more
          ? texts.more
          : null;
  return (
    <div className="choice-picker">
      <input
        id={id}
        type="text"
        role="combobox"
        autoComplete="off"
        aria-autocomplete="list"
        aria-expanded={open}
        aria-controls={list_id}
        aria-activedescendant={open && shown_active >= 0 ? option_id(shown_active) : undefined}
        placeholder={texts.placeholder}
        disabled={disabled}
        value={query ?? (value === '' ? '' : valueLabel)}
        onFocus={() => show_matches(query)}
        onClick={() => {
          if (!open) show_matches(query);
        }}
        onChange={(event) => show_matches(event.target.value)}
        onKeyDown={on_key_down}
        onBlur={close}
      />
      {open ? (
        <div className="choice-picker-popup">
          <ul id={list_id} role="listbox" aria-label={texts.listLabel}>
            {offered.map((choice, at) => (
              <li
                key={choice?.id ?? ''}
                id={option_id(at)}
                role="option"
                aria-selected={at === shown_active}
                className={choice === null ? 'choice-picker-unlink' : undefined}
                // Pressed, the field keeps the focus, so the list is not closed before the choice.
                onMouseDown={(event) => event.preventDefault()}
                onClick={() => choose(choice)}
              >
                {choice?.label ?? texts.none}
              </li>
            ))}
          </ul>
          {note === null ? null : <p className="choice-picker-note">{note}</p>}
        </div>
      ) : null}
    </div>
  );
}
