import { useDeferredValue, useMemo, useState } from 'react';
import type { SearchFieldProps } from './SearchField';

export interface ListSearch<Row> {
  /** The text in the search box. */
  text: string;
  set_text: (text: string) => void;
  /** The text the shown rows answer: it follows the box once typing leaves time for it. */
  answered: string;
  /** The rows that answer it; none before the list is read. */
  shown: readonly Row[];
  /** How many rows there are to search; null before the list is read. */
  total: number | null;
  /** The search box of the list. */
  field: SearchFieldProps;
}

/** What the search box says: its placeholder, its accessible name and its tutorial mark. */
export type SearchBoxTexts = Pick<SearchFieldProps, 'placeholder' | 'label' | 'tutorialId'>;

/**
 * The search above a list. Typing stays quick over tens of thousands of rows: the rows are
 * filtered again only for the text typed last, when the page has time for it.
 */
function useListSearch<Row>(
  rows: readonly Row[] | null,
  filter: (rows: readonly Row[], text: string) => readonly Row[],
  box: SearchBoxTexts,
): ListSearch<Row> {
  const [text, set_text] = useState('');
  const answered = useDeferredValue(text);
  const shown = useMemo(() => (rows ? filter(rows, answered) : []), [rows, answered, filter]);
  return {
    text,
    set_text,
    answered,
    shown,
    total: rows ? rows.length : null,
    field: { ...box, value: text, onChange: set_text },
  };
}

export const use_list_search = useListSearch;
