// The global search's index: the entries of the businesses searched, kept as runs, each a
// stretch of entries in the order ranking lists them (records before pages, then title, then
// id), sorted once when it is added. A query scans the runs, keeps from each run the first
// matches of each score, and merges those: the same results, in the same order, as ranking the
// whole list (rank_search_entries), without sorting anything per keystroke. A query that only
// narrows the one before (more letters, another word, a tool chosen) scans only what matched
// that one.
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

/** A stretch of entries in ranking order, with their normalised titles. */
export interface SearchRun {
  entries: readonly SearchEntry[];
  titles: readonly string[];
  /** The module and category of each tool (records, workflows, runs) among the entries. */
  tools: ReadonlyMap<string, string>;
}

/**
 * The run of some entries: sorted in ranking order (entries that order alike keep their order)
 * with their titles normalised.
 */
export function search_run(entries: readonly SearchEntry[], normalize = normalize_search_text): SearchRun {
  const sorted = [...entries].sort(entry_order);
  const tools = new Map<string, string>();
  for (const entry of sorted)
    if (entry.kind !== 'page' && !tools.has(entry.moduleId)) tools.set(entry.moduleId, entry.category);
  return { entries: sorted, titles: sorted.map((entry) => normalize(entry.title)), tools };
}

interface LastQuery {
  words: string[];
  filter: string;
  /** The positions that matched, per run, for the runs there were then. */
  matches: Int32Array[];
  runs: readonly SearchRun[];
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
  const swap = (i: number, j: number) => ([heads[i], heads[j]] = [heads[j], heads[i]]);
  const sift_down = (start: number) => {
    for (let i = start; ;) {
      const left = 2 * i + 1;
      const right = left + 1;
      let least = i;
      if (left < heads.length && less(left, least)) least = left;
      if (right < heads.length && less(right, least)) least = right;
      if (least === i) return;
      swap(i, least);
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

// Whether every entry matching the new query matched the last one: the last words each lie
// within a new word, and the last tool filter was none or the same.
function narrows(last: LastQuery, words: readonly string[], filter: string): boolean {
  if (last.filter !== '' && last.filter !== filter) return false;
  return last.words.every((old) => words.some((word) => word.includes(old)));
}

export class SearchIndex {
  private readonly runs: readonly SearchRun[];
  private last: LastQuery | null;

  /** An index of these runs; what `previous` matched last still serves for the runs they share. */
  constructor(runs: readonly SearchRun[], previous?: SearchIndex) {
    this.runs = runs;
    this.last = previous?.last ?? null;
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
    const whole = words.join(' ');
    const last = this.last && narrows(this.last, words, module_filter) ? this.last : null;
    const by_score: Candidate[][][] = [[], [], []];
    const matches: Int32Array[] = [];
    this.runs.forEach((run, r) => {
      const earlier = last && last.runs[r] === run ? last.matches[r] : null;
      const found: number[] = [];
      const firsts: Candidate[][] = [[], [], []];
      const count = earlier ? earlier.length : run.entries.length;
      for (let k = 0; k < count; k += 1) {
        const position = earlier ? earlier[k] : k;
        const entry = run.entries[position];
        if (module_filter !== '' && entry.moduleId !== module_filter) continue;
        const text = entry.text;
        if (!words.every((word) => text.includes(word))) continue;
        found.push(position);
        const title = run.titles[position];
        const bucket = firsts[title === whole ? 0 : title.startsWith(whole) ? 1 : 2];
        if (bucket.length < limit) bucket.push({ run: r, entry });
      }
      matches.push(Int32Array.from(found));
      firsts.forEach((list, score) => {
        if (list.length > 0) by_score[score].push(list);
      });
    });
    this.last = { words, filter: module_filter, matches, runs: this.runs };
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
