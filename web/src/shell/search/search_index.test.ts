// The search index ranks as ranking the whole list does: on a fixture of several businesses
// (pages alike in every business, titles equal to the query, starting with it or not, accented
// and upper-case words, phone numbers, workflows and runs), split into runs of every size, query
// after query as typed (each narrowing the last, then widening again, with and without a tool
// filter and with any limit), the index answers exactly what `rank_search_entries` answers.
import { describe, expect, it } from 'vitest';
import { modules_for_industry } from '../../data/catalogue';
import type { ModuleRecord, Workflow, WorkflowRun, Workspace } from '../../data/types';
import { build_search_index } from './build_search_index';
import { rank_search_entries } from './rank_search_entries';
import type { SearchEntry } from './search_entry';
import { ITEMS_PER_STEP, type Steps } from '../../data/work_in_turns';
import {
  SearchIndex,
  merged_entries,
  merged_entries_in_steps,
  search_run,
  sorted_entries,
  sorted_search_run,
  sorted_search_run_in_steps,
  type SearchRun,
} from './search_index';
import { entry_search_text, normalize_search_text } from './search_text';

const plumbing: Workspace = { id: 'ws_p', name: 'Northside Plumbing', industry: 'Plumber', created_at: '' };
const harbor: Workspace = { id: 'ws_h', name: 'Harbor Plumbing', industry: 'Plumber', created_at: '' };

// A small vocabulary, so that titles repeat, start alike and equal queries.
const FIRST = ['Ada', 'ada', 'Adam', 'Renée', 'Renee', 'Ómar', 'Customer', 'customer 12', 'Zoë', 'Invoices'];
const SECOND = ['', ' Lovelace', ' 12', ' 123', ' O’Brien', ' Smith-Jones', ' 1234'];

function records(business: Workspace, count: number, seed: number): ModuleRecord[] {
  const out: ModuleRecord[] = [];
  const modules = ['contacts', 'leads', 'invoices', 'tasks', 'calendar'];
  for (let i = 0; i < count; i += 1) {
    const n = (i * 7919 + seed * 104729) % 997;
    const title = `${FIRST[n % FIRST.length]}${SECOND[(n >> 3) % SECOND.length]}`;
    const module_id = modules[(n >> 5) % modules.length];
    const data: Record<string, string> = {
      name: title,
      lead: title,
      number: title,
      task: title,
      event: title,
      customer: `Customer ${n % 40}`,
      phone: `(555) ${String(n).padStart(3, '0')}-0${n % 10}00`,
      notes: n % 3 === 0 ? 'Prefers mornings — gate code 4421' : '',
    };
    out.push({
      id: `rec_${business.id}_${String(i).padStart(4, '0')}`,
      workspace_id: business.id,
      module_id,
      data_json: JSON.stringify(data),
      created_at: '',
      updated_at: '',
    });
  }
  return out;
}

function workflow(business: Workspace, name: string): Workflow {
  return {
    id: `wf_${business.id}_${name}`,
    workspace_id: business.id,
    name,
    trigger_module: 'leads',
    trigger_field: 'stage',
    trigger_value: 'Won',
    action_type: 'create_task',
    action_config_json: '{}',
    enabled: 1,
    created_at: '',
    updated_at: '',
  };
}

function run(business: Workspace, id: string, workflow_id: string): WorkflowRun {
  return {
    id,
    workflow_id,
    workspace_id: business.id,
    source_record_id: 'rec_1',
    idempotency_key: id,
    status: 'success',
    attempts: 1,
    result_json: null,
    error: null,
    started_at: '2026-01-01T00:00:00.000Z',
    finished_at: null,
  };
}

function fixture(): SearchEntry[] {
  return [plumbing, harbor].flatMap((business, b) => {
    const flows = [workflow(business, 'Customer follow-up'), workflow(business, 'Ada')];
    return build_search_index(business, modules_for_industry(business.industry), records(business, 400, b + 1), flows, [
      run(business, `run_${business.id}_1`, flows[0].id),
      run(business, `run_${business.id}_2`, 'wf_gone'),
    ]);
  });
}

// The entries cut into runs of `size`, in their order.
function runs_of(entries: readonly SearchEntry[], size: number): SearchRun[] {
  const runs: SearchRun[] = [];
  for (let start = 0; start < entries.length; start += size) runs.push(search_run(entries.slice(start, start + size)));
  return runs;
}

const index_of = (entries: readonly SearchEntry[], size: number) => new SearchIndex(runs_of(entries, size));

const TYPED = ['c', 'cu', 'custo', 'customer', 'customer ', 'customer 1', 'customer 12', 'customer 1', 'ada', 'ada l'];
const OTHERS = ['renee', 'RENÉE', 'o brien', '5550', '(555) 012', 'invoices', 'home dashboard', 'pages', 'zz', "'", ''];

describe('SearchIndex.rank', () => {
  const entries = fixture();

  it.each([1, 7, 100, 5_000])('answers what ranking the whole list answers, in runs of %i', (size) => {
    const index = index_of(entries, size);
    for (const [filter, limit] of [
      ['', 61],
      ['', 3],
      ['contacts', 61],
      ['invoices', 5],
      ['workflows', 61],
      ['', 1_000],
    ] as const) {
      for (const query of [...TYPED, ...OTHERS]) {
        expect(index.rank(query, filter, limit)).toEqual(rank_search_entries(entries, query, filter, limit));
      }
    }
  });

  it('answers alike after a narrowing query when the tool filter changes between keystrokes', () => {
    const index = index_of(entries, 13);
    const steps: [string, string][] = [
      ['cus', ''],
      ['cust', 'leads'],
      ['custom', 'leads'],
      ['custom', ''],
      ['customer 1', 'contacts'],
      ['customer 1', 'tasks'],
    ];
    for (const [query, filter] of steps) {
      expect(index.rank(query, filter, 61)).toEqual(rank_search_entries(entries, query, filter, 61));
    }
  });

  it('keeps serving a grown index as the whole list, runs added after a query included', () => {
    const early = runs_of(entries.slice(0, 300), 50);
    const first = new SearchIndex(early);
    expect(first.rank('customer', '', 61)).toEqual(rank_search_entries(entries.slice(0, 300), 'customer', '', 61));
    const grown = new SearchIndex([...early, ...runs_of(entries.slice(300), 50)], first);
    expect(grown.rank('customer 1', '', 61)).toEqual(rank_search_entries(entries, 'customer 1', '', 61));
    expect(grown.size).toBe(entries.length);
  });

  it('answers a query again as the index grows, and after an older index answered another', () => {
    const early = runs_of(entries.slice(0, 400), 50);
    const first = new SearchIndex(early);
    expect(first.rank('ada', '', 61)).toEqual(rank_search_entries(entries.slice(0, 400), 'ada', '', 61));
    const grown = new SearchIndex([...early, ...runs_of(entries.slice(400), 50)], first);
    expect(grown.rank('ada', '', 61)).toEqual(rank_search_entries(entries, 'ada', '', 61));
    expect(first.rank('ada', 'contacts', 61)).toEqual(
      rank_search_entries(entries.slice(0, 400), 'ada', 'contacts', 61),
    );
    expect(grown.rank('ada', '', 3)).toEqual(rank_search_entries(entries, 'ada', '', 3));
    expect(first.rank('ada', '', 3)).toEqual(rank_search_entries(entries.slice(0, 400), 'ada', '', 3));
    expect(grown.rank('ada', '', 3)).toEqual(rank_search_entries(entries, 'ada', '', 3));
  });

  // 61 customers named alike, in a business of its own, so that one query has exactly 61 matches.
  const crowd: Workspace = { id: 'ws_c', name: 'Crowded Plumbing', industry: 'Plumber', created_at: '' };
  const crowded = build_search_index(
    crowd,
    modules_for_industry(crowd.industry),
    Array.from({ length: 61 }, (_, i) => ({
      id: `rec_crowd_${String(i).padStart(2, '0')}`,
      workspace_id: crowd.id,
      module_id: 'contacts',
      data_json: JSON.stringify({ name: i === 60 ? 'Pat Doe Zephyr' : `Pat Doe ${i}`, phone: `555-01${i}` }),
      created_at: '',
      updated_at: '',
    })),
    [],
    [],
  );
  const everything = [...entries, ...crowded];

  it.each([
    ['upper case', 'ADA LOVELACE', '', 61],
    ['accents typed and not', 'Renée', '', 61],
    ['accents dropped', 'renee o brien', '', 61],
    ['an accented capital', 'ÓMAR', '', 61],
    ['a number inside words', '123', '', 61],
    ['a phone number as written', '(555) 012', '', 61],
    ['several words in any order', '1234 customer', '', 61],
    ['several words, within a tool', 'customer 12', 'contacts', 61],
    ['a word in no entry', 'zzyzx', '', 61],
    ['a known word beside one in no entry', 'customer zzyzx', '', 61],
    ['one character', 'a', '', 61],
    ['one digit', '7', 'leads', 61],
    ['exactly 61 matches, all kept', 'pat doe', '', 61],
    ['exactly 61 matches, the 61st left out', 'pat doe', '', 60],
    ['a title equal to the query ahead of the rest', 'pat doe zephyr', '', 61],
    ['a title starting with the query', 'pat doe 1', '', 5],
    ['pages', 'reports', '', 61],
  ] as const)('answers what a scan of every entry answers: %s', (_, query, filter, limit) => {
    const expected = rank_search_entries(everything, query, filter, limit);
    for (const size of [1, 16, 17, 2_000]) {
      expect(new SearchIndex(runs_of(everything, size)).rank(query, filter, limit)).toEqual(expected);
    }
  });

  it('tells the 61st of 61 matches apart from a 62nd', () => {
    const index = new SearchIndex(runs_of(everything, 16));
    expect(index.rank('pat doe', '', 61)).toHaveLength(61);
    expect(index.rank('pat doe', '', 62)).toHaveLength(61);
    expect(index.rank('pat doe', '', 60).map((entry) => entry.title)).toEqual(
      rank_search_entries(everything, 'pat doe', '', 61)
        .slice(0, 60)
        .map((entry) => entry.title),
    );
    expect(index.rank('pat doe zephyr', '', 61).map((entry) => entry.title)).toEqual(['Pat Doe Zephyr']);
  });

  it('merges sorted stretches into the order of sorting them together, the earlier first among equals', () => {
    const half = Math.floor(entries.length / 2);
    const merged = merged_entries(sorted_entries(entries.slice(0, half)), sorted_entries(entries.slice(half)));
    expect(merged).toEqual(sorted_entries(entries));
    // The pages of both businesses order alike.
    expect(merged.filter((entry) => entry.id === 'page:dashboard').map((entry) => entry.workspaceId)).toEqual([
      'ws_p',
      'ws_h',
    ]);
  });

  // Works a computation out step by step, counting the points where it may be cut.
  function stepped<T>(steps: Steps<T>): { answer: T; cuts: number } {
    let cuts = 0;
    for (;;) {
      const step = steps.next();
      if (step.done) return { answer: step.value, cuts };
      cuts += 1;
    }
  }

  it('merges and makes a run a few entries at a time, with the answer made at once', () => {
    const half = Math.floor(entries.length / 2);
    const [a, b] = [sorted_entries(entries.slice(0, half)), sorted_entries(entries.slice(half))];
    const merge = stepped(merged_entries_in_steps(a, b));
    expect(merge.answer).toEqual(merged_entries(a, b));
    expect(merge.cuts).toBeGreaterThanOrEqual(Math.floor(Math.min(a.length, b.length) / ITEMS_PER_STEP));
    const sorted = sorted_entries(entries);
    const run = stepped(sorted_search_run_in_steps(sorted));
    expect(run.answer).toEqual(sorted_search_run(sorted));
    // The titles, then the texts' blocks, each may be cut every so many entries.
    expect(run.cuts).toBeGreaterThanOrEqual(2 * Math.floor(sorted.length / ITEMS_PER_STEP));
    expect(new SearchIndex([run.answer]).rank('customer 12', '', 61)).toEqual(
      rank_search_entries(entries, 'customer 12', '', 61),
    );
  });

  it('offers one tool per module of the records, workflows and runs, by category', () => {
    const first_categories = new Map<string, string>();
    for (const entry of entries) {
      if (entry.kind !== 'page' && !first_categories.has(entry.moduleId))
        first_categories.set(entry.moduleId, entry.category);
    }
    const collator = new Intl.Collator();
    const expected = [...first_categories].sort((a, b) => collator.compare(a[1], b[1]) || collator.compare(a[0], b[0]));
    expect(index_of(entries, 9).tool_options()).toEqual(expected);
    expect(expected).toHaveLength(7);
  });
});

// The normalisation as the search defines it, applied to the whole text at once.
const whole_text = (text: string) =>
  text
    .normalize('NFKD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase()
    .replace(/[^\p{L}\p{N}@]+/gu, ' ')
    .trim();

describe('search text made piece by piece', () => {
  it('normalises text of ASCII alone as the whole rule does', () => {
    const every = Array.from({ length: 128 }, (_, code) => String.fromCharCode(code)).join('');
    for (let start = 0; start < every.length; start += 5) {
      const text = `${every.slice(start, start + 9)}Ab9@z Q`;
      expect(normalize_search_text(text)).toBe(whole_text(text));
    }
  });

  it.each([
    [
      ['ΟΔΟΣ', 'Σ', 'ΣΑ'],
      ['ΑΣ', 'x'],
    ],
    [
      ['Renée', '\u0301abc', 'İstanbul'],
      ['ß', 'ﬁle', '½'],
    ],
    [
      ['a\u00a0b', "O'", '’Brien'],
      ['(555) 010-2030', '+1 555.010', '---'],
    ],
    [
      ['', ' ', 'x'],
      ['', '🙂 ok', '\u0903y'],
    ],
  ])('gives the text of the pieces joined: %j %j', (pieces, values) => {
    const digits = values.filter((value) => /^[\d\s+().-]+$/.test(value)).map((value) => value.replace(/\D/g, ''));
    const joined = whole_text([...pieces, ...values, ...digits.filter((d) => d !== '')].join(' '));
    expect(entry_search_text(pieces, values)).toBe(joined);
  });
});
