// Finding the customer to link among thousands by what is typed: the editor's customer field
// shows the few customers that match, never the whole list.
import type { ContactChoice } from './financial_contacts';

/** How many matching customers the field shows at a time. */
export const SHOWN_MATCHES = 50;

/** The customers to search, with their names folded once for every search that follows. */
export interface ContactIndex {
  readonly choices: readonly ContactChoice[];
  readonly by_id: ReadonlyMap<string, ContactChoice>;
  readonly folded: readonly string[];
}

export interface ContactMatches {
  /** The first matches, in the order of the list. */
  shown: readonly ContactChoice[];
  /** Whether more customers match than are shown. */
  more: boolean;
}

function fold(text: string): string {
  return text
    .normalize('NFD')
    .replace(/\p{Mn}/gu, '')
    .toLocaleLowerCase();
}

export function contact_index(choices: readonly ContactChoice[]): ContactIndex {
  return {
    choices,
    by_id: new Map(choices.map((choice) => [choice.id, choice])),
    folded: choices.map((choice) => fold(choice.name)),
  };
}

/**
 * The customers whose name holds every word typed (in any case, with or without accents), at
 * most `limit` of them; the first ones of the list when nothing is typed.
 */
export function contact_matches(index: ContactIndex, query: string, limit = SHOWN_MATCHES): ContactMatches {
  const words = fold(query).split(/\s+/u).filter(Boolean);
  const shown: ContactChoice[] = [];
  for (let at = 0; at < index.choices.length; at += 1) {
    const name = index.folded[at];
    if (!words.every((word) => name.includes(word))) continue;
    if (shown.length === limit) return { shown, more: true };
    shown.push(index.choices[at]);
  }
  return { shown, more: false };
}
