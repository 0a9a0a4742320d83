// The shell's page selector, found by its label, as the page finder and other aids use it:
// its options, and choosing one as a user would (so the shell reacts as to a real choice).

export const PAGE_SELECTOR_LABEL = 'Open Ostrabel page';

export interface PageOption {
  value: string;
  /** The option's text, trimmed, else its value. */
  label: string;
  /** The label of the option's group, else "Pages". */
  group: string;
}

export function find_page_selector(doc: Document = document): HTMLSelectElement | null {
  return doc.querySelector<HTMLSelectElement>(`select[aria-label="${PAGE_SELECTOR_LABEL}"]`);
}

function option_of(option: HTMLOptionElement): PageOption {
  const group = option.parentElement instanceof HTMLOptGroupElement ? option.parentElement.label : '';
  return { value: option.value, label: option.text.trim() || option.value, group: group || 'Pages' };
}

export function page_selector_options(doc: Document = document): PageOption[] {
  const selector = find_page_selector(doc);
  return selector ? Array.from(selector.options, option_of) : [];
}

/** The selected option's text, or "" when there is no selector or nothing is selected. */
export function selected_page_label(doc: Document = document): string {
  const selector = find_page_selector(doc);
  const option =
    selector?.selectedIndex !== undefined && selector.selectedIndex >= 0
      ? selector.options[selector.selectedIndex]
      : null;
  return option ? option_of(option).label : '';
}

/**
 * Chooses `value` in the page selector through the element's own value setter, then sends the
 * `input` and `change` events a user's choice sends. False when no option has that value.
 */
export function select_page_option(value: string, doc: Document = document): boolean {
  const selector = find_page_selector(doc);
  if (!selector || !Array.from(selector.options).some((option) => option.value === value)) return false;
  // The prototype's setter, not the element's own: a framework watching the element sees a real change.
  const descriptor = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value');
  // eslint-disable-next-line @typescript-eslint/unbound-method -- the setter is called with the element as `this`
  const setter = descriptor?.set;
  if (setter) setter.call(selector, value);
  else selector.value = value;
  selector.dispatchEvent(new Event('input', { bubbles: true }));
  selector.dispatchEvent(new Event('change', { bubbles: true }));
  return true;
}

// Words people look for a page by that are not in its name: what the page holds or does.
const PAGE_WORDS: Readonly<Record<string, string>> = {
  expenses: 'books bookkeeping ledger',
  invoices: 'payments paid balance billing',
  calendar: 'dispatch scheduling route appointments',
  settings: 'backup backups restore recovery',
  reports: 'collections overdue',
  'switch-center': 'import csv spreadsheet',
  businesses: 'integrations connections',
};

/**
 * The options whose "<group> <label>" or the words of what the page holds (books, payments,
 * dispatch, backup, collections, import) hold the query, ignoring case; every option for an
 * empty one.
 */
export function filter_page_options(options: readonly PageOption[], query: string): PageOption[] {
  const wanted = query.trim().toLowerCase();
  if (wanted === '') return [...options];
  return options.filter((option) =>
    `${option.group} ${option.label} ${PAGE_WORDS[option.value] ?? ''}`.toLowerCase().includes(wanted),
  );
}
