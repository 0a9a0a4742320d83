// The global search's work per keystroke over a business in its fifth year (every record of
// five_year_business.ts made into the entries the search builds, with the business's pages): the
// index answering each keystroke of a few queries as typed, beside ranking by a scan of every
// entry (what a keystroke cost before the index) and a plain substring filter over the same
// texts. The slowest keystroke of each query is printed beside the goal of 50 ms per keystroke
// (which also holds the page's drawing). Figures are printed, never asserted.
import { bench, describe } from 'vitest';
import { modules_for_industry } from '../src/data/catalogue';
import type { Workspace } from '../src/data/types';
import { page_entries, record_entry, searched_keys } from '../src/shell/search/build_search_index';
import { rank_search_entries } from '../src/shell/search/rank_search_entries';
import type { SearchEntry } from '../src/shell/search/search_entry';
import { SearchIndex, search_run } from '../src/shell/search/search_index';
import { SEARCH_PAGE_SIZE } from '../src/shell/search/search_reads';
import { normalize_search_text } from '../src/shell/search/search_text';
import { five_year_rows } from './five_year_business';
import { bench_options, goal_line, once, record_time } from './timing';

const QUERIES = ['customer 1234', 'q-00123', 'supplier 7 fuel', 'renee'];
const KEYSTROKE = (query: string) => `search at five years: each keystroke of "${query}" (index, full scan, direct)`;
const SLOWEST = (query: string) => `search at five years: slowest keystroke of "${query}"`;

const setup = once(async () => {
  const business: Workspace = { id: 'ws_five', name: 'Five Year Plumbing', industry: 'Plumber', created_at: '' };
  const modules = modules_for_industry(business.industry, true);
  const known = new Map(modules.map((module) => [module.id, { module, keys: searched_keys(module) }]));
  const entries: SearchEntry[] = [];
  for (const row of five_year_rows(Date.now())) {
    const found = known.get(row.module_id);
    const entry = found && record_entry(business, found.module, found.keys, row.id, row.data);
    if (entry) entries.push(entry);
  }
  entries.push(...page_entries(business, modules));
  // Runs of one page of records each, as the search builds them.
  const runs = [];
  for (let start = 0; start < entries.length; start += SEARCH_PAGE_SIZE) {
    runs.push(search_run(entries.slice(start, start + SEARCH_PAGE_SIZE)));
  }
  // The scan sorts the entries on its first call, once per list: not a keystroke's work.
  rank_search_entries(entries, 'x');
  return { index: new SearchIndex(runs), entries, texts: entries.map((entry) => entry.text) };
});

const slowest = new Map<string, { index: number; scan: number }>();

describe('global search per keystroke, five years of records', () => {
  for (const query of QUERIES) {
    bench(
      `each keystroke of "${query}"`,
      async () => {
        const { index, entries, texts } = await setup();
        const worst = slowest.get(query) ?? { index: 0, scan: 0 };
        for (let length = 1; length <= query.length; length += 1) {
          const typed = query.slice(0, length);
          const words = normalize_search_text(typed).split(' ').filter(Boolean);
          let start = performance.now();
          record_time(KEYSTROKE(query), 'index', () => index.rank(typed, '', 61));
          worst.index = Math.max(worst.index, performance.now() - start);
          start = performance.now();
          record_time(KEYSTROKE(query), 'full scan', () => rank_search_entries(entries, typed, '', 61));
          worst.scan = Math.max(worst.scan, performance.now() - start);
          record_time(KEYSTROKE(query), 'direct', () => texts.filter((text) => words.every((w) => text.includes(w))));
        }
        slowest.set(query, worst);
      },
      bench_options(5, KEYSTROKE(query), async () => {
        const worst = slowest.get(query);
        if (worst)
          goal_line(SLOWEST(query), worst.index, 'ms', 50, `a scan of every entry, ${worst.scan.toFixed(0)} ms`);
      }),
    );
  }
});
