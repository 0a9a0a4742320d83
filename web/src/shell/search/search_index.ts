// The global search's index: the entries of the businesses searched, kept as runs, each a
// stretch of entries in the order ranking lists them (records before pages, then title, then
// id), sorted once when it is added, with the search texts of its entries in one text. A query
// finds the entries of a run by searching that one text for its rarest word there, keeps the first
// matches of each score, and once the run has as many matches of the lowest score as are shown,
// looks only at titles (which alone can score higher); the runs' matches are then merged: the
// same results, in the same order, as ranking the whole list (rank_search_entries), without
// sorting or visiting every entry per keystroke. An index grown from another (more runs read)
// does not search the runs they share again for the query answered last.
import type { SearchEntry } from './search_entry';
import { query_words, SEARCH_RESULT_LIMIT } from './rank_search_entries';
import { normalize_search_text } from './search_text';

const collator = new Intl.Collator();

/** The order of equal scores: records before pages, then title, then id. */
export function entry_order(a: SearchEntry, b: SearchEntry): number {
  return (
    Number(a.kind === 'page') - Number(b.kind === 'page') ||
    collator.compare(a.title, b.title) ||
    collator.compare(a.id, b.id)
  );
}

// Between two search texts in a run's text: a search text never holds it.
const SEPARATOR = '\n';

/** A stretch of entries in ranking order, with their normalised titles and search texts. */
export interface SearchRun {
  entries: readonly SearchEntry[];
  titles: readonly string[];
  /** The search texts of the entries in order, each after the separator ending the one before. */
  text: string;
  /** Where each entry's search text starts in `text`, and after the last, one past its end. */
  starts: Int32Array;
  /** The module and category of each tool (records, workflows, runs) among the entries. */
  tools: ReadonlyMap<string, string>;
}

/** Entries in ranking order; entries that order alike keep their order. */
export function sorted_entries(entries: readonly SearchEntry[]): SearchEntry[] {
  return [...entries].sort(entry_order);
}

/** Two lists in ranking order merged into one; of entries that order alike, the first list's first. */
export function merged_entries(a: readonly SearchEntry[], b: readonly SearchEntry[]): SearchEntry[] {
  const out: SearchEntry[] = [];
  let i = 0;
  let j = 0;
  while (i < a.length && j < b.length) out.push(entry_order(b[j], a[i]) < 0 ? b[j++] : a[i++]);
  while (i < a.length) out.push(a[i++]);
  while (j < b.length) out.push(b[j++]);
  return out;
}

/** The run of some entries: sorted in ranking order (entries that order alike keep their order). */
export function search_run(entries: readonly SearchEntry[]): SearchRun {
  return sorted_search_run(sorted_entries(entries));
}

/** The run of some entries already in ranking order, with their titles normalised. */
export function sorted_search_run(sorted: readonly SearchEntry[]): SearchRun {
  const tools = new Map<string, string>();
  const starts = new Int32Array(sorted.length + 1);
  let at = 0;
  sorted.forEach((entry, i) => {
    starts[i] = at;
    at += entry.text.length + SEPARATOR.length;
    if (entry.kind !== 'page' && !tools.has(entry.moduleId)) tools.set(entry.moduleId, entry.category);
  });
  starts[sorted.length] = at;
  return {
    entries: sorted,
    titles: sorted.map((entry) => normalize_search_text(entry.title)),
    text: sorted.map((entry) => entry.text).join(SEPARATOR),
    starts,
    tools,
  };
}

// A candidate of a score: its run (the earlier run first among entries that order alike) and
// entry.
interface Candidate {
  run: number;
  entry: SearchEntry;
}

function before(a: Candidate, b: Candidate): boolean {
  const order = entry_order(a.entry, b.entry);
  return order < 0 || (order === 0 && a.run < b.run);
}

// The first `limit` of some lists, each already in order, merged in order (a heap of list heads).
function merged(lists: Candidate[][], limit: number): SearchEntry[] {
  const heads: { list: Candidate[]; at: number }[] = lists
    .filter((list) => list.length > 0)
    .map((list) => ({ list, at: 0 }));
  const head = (i: number) => heads[i].list[heads[i].at];
  const less = (i: number, j: number) => before(head(i), head(j));
  const sift_down = (start: number) => {
    for (let i = start; ;) {
      const left = 2 * i + 1;
      const right = left + 1;
      let least = i;
      if (left < heads.length && less(left, least)) least = left;
      if (right < heads.length && less(right, least)) least = right;
      if (least === i) return;
      [heads[i], heads[least]] = [heads[least], heads[i]];
      i = least;
    }
  };
  for (let i = Math.floor(heads.length / 2) - 1; i >= 0; i -= 1) sift_down(i);
  const out: SearchEntry[] = [];
  while (heads.length > 0 && out.length < limit) {
    out.push(head(0).entry);
    heads[0].at += 1;
    if (heads[0].at === heads[0].list.length) {
      heads[0] = heads[heads.length - 1];
      heads.pop();
    }
    sift_down(0);
  }
  return out;
}

/** The query a run is searched for. */
interface Query {
  words: string[];
  /** The words joined, which a title equals (score 3) or starts with (score 2). */
  whole: string;
  filter: string;
  limit: number;
}

// How much of a run's text is sampled to tell the rarest word: a few windows spread over it.
const SAMPLE_WINDOWS = 4;
const SAMPLE_WINDOW = 16_384;

// Where in `words` the word is that occurs least often in a sample of the text, the longest of
// those: the one whose occurrences lead to the fewest entries to look at. (Counting in the whole
// text would read all of it for a rare word; counting only the first few occurrences cannot tell
// two common words apart.)
function rarest(words: readonly string[], text: string): number {
  if (words.length === 1) return 0;
  const step = Math.max(SAMPLE_WINDOW, Math.ceil(text.length / SAMPLE_WINDOWS));
  let best = 0;
  let best_count = Infinity;
  words.forEach((word, i) => {
    let count = 0;
    for (let window = 0; window < text.length; window += step) {
      const sample = text.slice(window, window + SAMPLE_WINDOW);
      for (let at = sample.indexOf(word); at >= 0; at = sample.indexOf(word, at + 1)) count += 1;
    }
    if (count < best_count || (count === best_count && word.length > words[best].length)) {
      best = i;
      best_count = count;
    }
  });
  return best;
}

// The first matches of each score in one run, best score first, at most `limit` of each.
function run_matches(run: SearchRun, query: Query): SearchEntry[][] {
  const firsts: SearchEntry[][] = [[], [], []];
  const { words, whole, filter, limit } = query;
  const chosen = rarest(words, run.text);
  const key = words[chosen];
  const others = words.filter((_, i) => i !== chosen);
  const count = run.entries.length;
  let k = 0;
  while (k < count) {
    if (firsts[2].length >= limit) {
      // Every further entry of the lowest score would be left out: only a title that starts with
      // the query (so holding every word) can still be among the first.
      for (; k < count; k += 1) {
        const title = run.titles[k];
        if (!title.startsWith(whole)) continue;
        const entry = run.entries[k];
        if (filter !== '' && entry.moduleId !== filter) continue;
        const bucket = firsts[title === whole ? 0 : 1];
        if (bucket.length < limit) bucket.push(entry);
      }
      break;
    }
    const found = run.text.indexOf(key, run.starts[k]);
    if (found < 0) break;
    while (run.starts[k + 1] <= found) k += 1;
    const entry = run.entries[k];
    if ((filter === '' || entry.moduleId === filter) && others.every((word) => entry.text.includes(word))) {
      const title = run.titles[k];
      const bucket = firsts[title === whole ? 0 : title.startsWith(whole) ? 1 : 2];
      if (bucket.length < limit) bucket.push(entry);
    }
    k += 1;
  }
  return firsts;
}

// The last query an index answered, and each run's matches for it.
interface LastQuery {
  key: string;
  matches: Map<SearchRun, SearchEntry[][]>;
}

export class SearchIndex {
  private readonly runs: readonly SearchRun[];
  // Shared by an index and those grown from it: the runs they share are not searched again for
  // the query answered last (the query is ranked again each time the index grows).
  private readonly memory: { last: LastQuery | null };

  /** An index of these runs; `previous`, the index it grows from, if any. */
  constructor(runs: readonly SearchRun[], previous?: SearchIndex) {
    this.runs = runs;
    this.memory = previous?.memory ?? { last: null };
  }

  /** How many entries the index holds. */
  get size(): number {
    return this.runs.reduce((sum, run) => sum + run.entries.length, 0);
  }

  /** Every entry, run after run. */
  entries(): SearchEntry[] {
    return this.runs.flatMap((run) => run.entries);
  }

  /**
   * The entries that match every word of `query` (within the module `module_filter` when it is
   * not empty), best first, at most `limit`: `rank_search_entries` of every entry.
   */
  rank(query: string, module_filter = '', limit = SEARCH_RESULT_LIMIT): SearchEntry[] {
    const words = query_words(query);
    if (words.length === 0 || limit <= 0) return [];
    const search: Query = { words, whole: words.join(' '), filter: module_filter, limit };
    const key = JSON.stringify([search.whole, module_filter, limit]);
    const last = this.memory.last;
    const known = last?.key === key ? last.matches : null;
    const matches = new Map<SearchRun, SearchEntry[][]>();
    const by_score: Candidate[][][] = [[], [], []];
    this.runs.forEach((run, r) => {
      const found = known?.get(run) ?? run_matches(run, search);
      matches.set(run, found);
      found.forEach((list, score) => {
        if (list.length > 0) by_score[score].push(list.map((entry) => ({ run: r, entry })));
      });
    });
    this.memory.last = { key, matches };
    return by_score.flatMap((lists) => merged(lists, limit)).slice(0, limit);
  }

  /** One option per module of the records, workflows and runs indexed: its id and category, by category. */
  tool_options(): [string, string][] {
    const tools = new Map<string, string>();
    for (const run of this.runs) {
      for (const [id, category] of run.tools) if (!tools.has(id)) tools.set(id, category);
    }
    return [...tools].sort((a, b) => collator.compare(a[1], b[1]) || collator.compare(a[0], b[0]));
  }
}
