// Ranking the built entries for a query: every word of the query must occur in an entry's
// search text; an entry titled exactly like the query comes first, one whose title starts with
// it next, then the rest; within a score records before pages, then by title and id.
import type { SearchEntry } from './search_entry';
import { normalize_search_text } from './search_text';

export const SEARCH_RESULT_LIMIT = 60;

interface Prepared {
  /** The entries in the order of equal scores: records before pages, then title, then id. */
  ordered: readonly SearchEntry[];
  /** Their normalised titles, index for index. */
  titles: readonly string[];
}

// Entries are sorted once per built list (the first query after a build), so that a keystroke
// only scans the list: nothing is sorted per keystroke.
const prepared = new WeakMap<readonly SearchEntry[], Prepared>();
const collator = new Intl.Collator();

function prepare(entries: readonly SearchEntry[]): Prepared {
  let found = prepared.get(entries);
  if (!found) {
    const ordered = [...entries].sort(
      (a, b) =>
        Number(a.kind === 'page') - Number(b.kind === 'page') ||
        collator.compare(a.title, b.title) ||
        collator.compare(a.id, b.id),
    );
    found = { ordered, titles: ordered.map((entry) => normalize_search_text(entry.title)) };
    prepared.set(entries, found);
  }
  return found;
}

/** The words of a query, normalised; none for a query of blanks and punctuation. */
export function query_words(query: string): string[] {
  const normalised = normalize_search_text(query);
  return normalised === '' ? [] : normalised.split(' ');
}

/**
 * The entries that match every word of `query` (within the module `module_filter` when it is
 * not empty), best first, at most `limit`.
 */
export function rank_search_entries(
  entries: readonly SearchEntry[],
  query: string,
  module_filter = '',
  limit = SEARCH_RESULT_LIMIT,
): SearchEntry[] {
  const words = query_words(query);
  if (words.length === 0 || limit <= 0) return [];
  const whole = words.join(' ');
  const { ordered, titles } = prepare(entries);
  // By score: 3 for a title equal to the query, 2 for one starting with it, 1 for the rest.
  const by_score: SearchEntry[][] = [[], [], []];
  for (let index = 0; index < ordered.length; index += 1) {
    const entry = ordered[index];
    if (module_filter !== '' && entry.moduleId !== module_filter) continue;
    const text = entry.text;
    if (!words.every((word) => text.includes(word))) continue;
    const title = titles[index];
    const bucket = by_score[title === whole ? 0 : title.startsWith(whole) ? 1 : 2];
    if (bucket.length < limit) bucket.push(entry);
  }
  return by_score.flat().slice(0, limit);
}
