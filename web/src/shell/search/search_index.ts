// The global search's index: the entries of the businesses searched, kept as runs, each a
// stretch of entries in the order ranking lists them (records before pages, then title, then
// id), sorted once when it is added. Each run also keeps its normalised titles in text order (so
// the titles equal to a query or starting with it are one binary search away) and, for each
// block of a few entries, which pairs and triples of characters occur in their words (so the
// blocks that cannot hold a typed word are passed over without reading their text). A query
// takes from each run the first titles equal to it and starting with it, and only when those are
// fewer than are shown, the first of its other entries holding every typed word; the runs'
// matches are then merged: the same results, in the same order, as ranking the whole list
// (rank_search_entries), touching only the candidates of the typed words. An index grown from
// another (more runs read) does not search the runs they share again for the query answered last.
import type { SearchEntry } from './search_entry';
import { query_words, SEARCH_RESULT_LIMIT } from './rank_search_entries';
import { each_in_steps, finish_at_once, ITEMS_PER_STEP, type Steps } from '../../data/work_in_turns';
import { block_may_hold, gram_blocks_in_steps, GRAM_BLOCK_ENTRIES, query_gram_bits } from './gram_blocks';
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

/** A stretch of entries in ranking order, with what finds their candidates for a query. */
export interface SearchRun {
  entries: readonly SearchEntry[];
  /** The normalised titles of the entries, index for index. */
  titles: readonly string[];
  /** The entries' indexes by title, in the order of the titles' characters. */
  by_title: Int32Array;
  /** The pairs and triples of characters in the words of each block of entries (gram_blocks). */
  grams: Uint32Array;
  /** The module and category of each tool (records, workflows and runs) among the entries. */
  tools: ReadonlyMap<string, string>;
}

/** Entries in ranking order; entries that order alike keep their order. */
export function sorted_entries(entries: readonly SearchEntry[]): SearchEntry[] {
  return [...entries].sort(entry_order);
}

/** Two lists in ranking order merged into one; of entries that order alike, the first list's first. */
export function merged_entries(a: readonly SearchEntry[], b: readonly SearchEntry[]): SearchEntry[] {
  return finish_at_once(merged_entries_in_steps(a, b));
}

/** `merged_entries`, worked out a few entries at a time. */
export function* merged_entries_in_steps(a: readonly SearchEntry[], b: readonly SearchEntry[]): Steps<SearchEntry[]> {
  const out: SearchEntry[] = [];
  let i = 0;
  let j = 0;
  while (i < a.length && j < b.length) {
    out.push(entry_order(b[j], a[i]) < 0 ? b[j++] : a[i++]);
    if (out.length % ITEMS_PER_STEP === 0) yield;
  }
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
  return finish_at_once(sorted_search_run_in_steps(sorted));
}

/** `sorted_search_run`, worked out a few entries at a time (the titles' order at once). */
export function* sorted_search_run_in_steps(sorted: readonly SearchEntry[]): Steps<SearchRun> {
  const tools = new Map<string, string>();
  const titles: string[] = [];
  yield* each_in_steps(sorted, (entry) => {
    if (entry.kind !== 'page' && !tools.has(entry.moduleId)) tools.set(entry.moduleId, entry.category);
    titles.push(normalize_search_text(entry.title));
  });
  const by_title = Int32Array.from(titles.keys()).sort((a, b) => text_order(titles[a], titles[b]) || a - b);
  yield;
  const grams = yield* gram_blocks_in_steps(sorted.map((entry) => entry.text));
  return { entries: sorted, titles, by_title, grams, tools };
}

// The order of texts by their characters' codes.
function text_order(a: string, b: string): number {
  if (a === b) return 0;
  return a < b ? -1 : 1;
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
  /** The words joined, which a title equals (the first score) or starts with (the second). */
  whole: string;
  filter: string;
  limit: number;
  /** The bits of gram_blocks that a block holding every word has. */
  grams: Int32Array;
}

function matches_words(entry: SearchEntry, query: Query): boolean {
  return (
    (query.filter === '' || entry.moduleId === query.filter) && query.words.every((word) => entry.text.includes(word))
  );
}

// The first of a run's titles that is not before `whole` (by the characters' codes), and the
// first after it that does not start with `whole`: the titles starting with it lie between.
function title_range(run: SearchRun, whole: string): [number, number] {
  const { titles, by_title } = run;
  let low = 0;
  let high = by_title.length;
  while (low < high) {
    const middle = (low + high) >>> 1;
    if (titles[by_title[middle]] < whole) low = middle + 1;
    else high = middle;
  }
  const start = low;
  high = by_title.length;
  while (low < high) {
    const middle = (low + high) >>> 1;
    if (titles[by_title[middle]].startsWith(whole)) low = middle + 1;
    else high = middle;
  }
  return [start, low];
}

// A run's first entries (at most `limit`) titled exactly like the query, and those whose titles
// start with it, that hold every word within the tool.
function title_matches(run: SearchRun, query: Query): [SearchEntry[], SearchEntry[]] {
  const equal: SearchEntry[] = [];
  const starting: SearchEntry[] = [];
  const [start, end] = title_range(run, query.whole);
  if (start === end) return [equal, starting];
  // Equal titles come first by their characters, and among them, the entries in run order.
  const positions = run.by_title.slice(start, end);
  let split = 0;
  while (split < positions.length && run.titles[positions[split]] === query.whole) split += 1;
  positions.subarray(split).sort();
  for (const [list, from, to] of [
    [equal, 0, split],
    [starting, split, positions.length],
  ] as const) {
    for (let i = from; i < to && list.length < query.limit; i += 1) {
      const entry = run.entries[positions[i]];
      if (matches_words(entry, query)) list.push(entry);
    }
  }
  return [equal, starting];
}

// A run's first `count` entries holding every word within the tool whose titles do not start
// with the query, reading only the blocks that may hold every word, and none from the first that
// would come after `last` (the last of the matches kept so far, if as many are kept).
function other_matches(run: SearchRun, r: number, query: Query, count: number, last: Candidate | null): Candidate[] {
  const found: Candidate[] = [];
  const blocks = Math.ceil(run.entries.length / GRAM_BLOCK_ENTRIES);
  for (let block = 0; block < blocks && found.length < count; block += 1) {
    if (!block_may_hold(run.grams, block, query.grams)) continue;
    const end = Math.min(run.entries.length, (block + 1) * GRAM_BLOCK_ENTRIES);
    for (let k = block * GRAM_BLOCK_ENTRIES; k < end && found.length < count; k += 1) {
      const entry = run.entries[k];
      if (run.titles[k].startsWith(query.whole) || !matches_words(entry, query)) continue;
      const candidate = { run: r, entry };
      if (last && !before(candidate, last)) return found;
      found.push(candidate);
    }
  }
  return found;
}

// The first `limit` of two lists of candidates, each in order.
function first_of(a: readonly Candidate[], b: readonly Candidate[], limit: number): Candidate[] {
  const out: Candidate[] = [];
  let i = 0;
  let j = 0;
  while (out.length < limit && (i < a.length || j < b.length)) {
    out.push(j >= b.length || (i < a.length && before(a[i], b[j])) ? a[i++] : b[j++]);
  }
  return out;
}

// The last query an index answered, and each run's matches by title for it.
interface LastQuery {
  key: string;
  titles: Map<SearchRun, [SearchEntry[], SearchEntry[]]>;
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
    const search: Query = {
      words,
      whole: words.join(' '),
      filter: module_filter,
      limit,
      grams: query_gram_bits(words),
    };
    const key = JSON.stringify([search.whole, module_filter, limit]);
    const last = this.memory.last;
    const known = last?.key === key ? last.titles : null;
    const titles = this.runs.map((run) => known?.get(run) ?? title_matches(run, search));
    this.memory.last = { key, titles: new Map(this.runs.map((run, r) => [run, titles[r]])) };
    const [equal, starting] = [0, 1].map((score) =>
      merged(
        titles.map((lists, r) => lists[score].map((entry) => ({ run: r, entry }))),
        limit,
      ),
    );
    // The entries whose titles do not start with the query come after all those that do.
    const wanted = limit - equal.length - starting.length;
    let others: Candidate[] = [];
    if (wanted > 0) {
      this.runs.forEach((run, r) => {
        const found = other_matches(run, r, search, wanted, others.length === wanted ? others[wanted - 1] : null);
        if (found.length > 0) others = first_of(others, found, wanted);
      });
    }
    return [...equal, ...starting, ...others.map((candidate) => candidate.entry)].slice(0, limit);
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
