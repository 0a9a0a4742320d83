// @vitest-environment jsdom
// The global search over three businesses holding 20,000 records in ten modules, in jsdom over
// the SQL service stand-in of the page tests: time from Ctrl+K to the first results with "All my
// businesses" (the first opening reads every module of every business; a later one finds them
// kept), and time per keystroke until the dialog shows that keystroke's results, beside a plain
// substring filter over the same texts. Figures are printed, never asserted.
import { createElement } from 'react';
import { bench, describe } from 'vitest';
import { act, cleanup, fireEvent, render, waitFor, within } from '@testing-library/react';
import { install_fake_desktop_host } from '../src/test/fake_desktop_host';
import { create_local_schema, create_workspace } from '../src/data/store';
import { modules_for_industry } from '../src/data/catalogue';
import type { RecordData, Workspace } from '../src/data/types';
import { GlobalSearch } from '../src/shell/search/GlobalSearch';
import { normalize_search_text } from '../src/shell/search/search_text';
import { build_search, forget_search_reads, read_search_entries } from '../src/shell/search/search_reads';
import { rank_search_entries } from '../src/shell/search/rank_search_entries';
import { bench_options, once, record_sample, record_time, timed } from './timing';
import { seed_records } from './module_records';

const TOTAL = 20_000;
const MODULES = [
  'contacts',
  'leads',
  'pipeline',
  'tasks',
  'calendar',
  'quotes',
  'invoices',
  'expenses',
  'jobs',
  'work-orders',
];
const QUERY = 'customer 1234';
const OPEN_COLD = `search: Ctrl+K to first results, all 3 businesses, ${TOTAL.toLocaleString('en-US')} records, first opening (reads everything)`;
const OPEN_KEPT = `search: Ctrl+K to first results, all 3 businesses, ${TOTAL.toLocaleString('en-US')} records, later opening (data unchanged)`;
const KEYSTROKE = `search: one keystroke of "${QUERY}" until the dialog shows its results, against a plain substring filter (direct)`;
const RANK = `search: ranking alone per keystroke of "${QUERY}" by the index the dialog uses, against a plain substring filter (direct) and a scan of every entry (full scan)`;

// A record of any module: each column filled from the record's number, phones written with
// brackets and dashes, and the customer named in the common keys.
function record_data(columns: readonly { key: string; label: string }[], i: number): RecordData {
  const data: RecordData = {};
  for (const column of columns) {
    if (/phone/.test(column.key))
      data[column.key] = `(555) ${String(i % 1000).padStart(3, '0')}-${String(i).padStart(4, '0')}`;
    else if (/email/.test(column.key)) data[column.key] = `customer${i}@example.com`;
    else data[column.key] = `${column.label} ${i}`;
  }
  data.customer = `Customer ${i}`;
  data.notes = 'Prefers morning visits; gate code at the side door.';
  return data;
}

const setup = once(async () => {
  const host = install_fake_desktop_host();
  await create_local_schema();
  const businesses: Workspace[] = [];
  for (const name of ['Northside Plumbing', 'Harbor Plumbing', 'Valley Plumbing']) {
    businesses.push(await create_workspace(name, 'Plumber'));
  }
  const modules = modules_for_industry('Plumber').filter((module) => MODULES.includes(module.id));
  const per_module = Math.floor(TOTAL / (businesses.length * modules.length));
  let seeded = 0;
  businesses.forEach((business, b) => {
    modules.forEach((module, m) => {
      const count = b === businesses.length - 1 && m === modules.length - 1 ? TOTAL - seeded : per_module;
      seed_records(host.database(), business.id, module.id, count, (i) => record_data(module.columns, seeded + i));
      seeded += count;
    });
  });
  const { entries } = await read_search_entries(businesses, { fresh: true });
  const { index } = await build_search(businesses, { fresh: true }).done;
  forget_search_reads();
  return { businesses, texts: entries.map((entry) => entry.text), entries, index };
});

async function open_all_businesses(businesses: Workspace[]) {
  const view = render(
    createElement(GlobalSearch, { businesses, activeBusinessId: businesses[0].id, navigate: () => undefined }),
  );
  fireEvent.keyDown(window, { key: 'k', ctrlKey: true });
  const dialog = await view.findByRole('dialog', { name: 'Search Ostrabel' }, { timeout: 120_000 });
  fireEvent.click(within(dialog).getByRole('checkbox', { name: 'All my businesses' }));
  await shows_results(dialog, 'Search all tools in this business. Try a customer name or invoice number.');
  return { view, dialog };
}

async function shows_results(dialog: HTMLElement, status: string) {
  await waitFor(
    () => {
      if (dialog.querySelector('.global-search-status')?.textContent !== status) throw new Error('not yet');
    },
    { timeout: 120_000, interval: 1 },
  );
}

function expected_status(count: number): string {
  if (count > 60) return 'More than 60 matches — refine your search to see more.';
  return `${count} ${count === 1 ? 'match' : 'matches'}`;
}

describe(`global search over ${TOTAL.toLocaleString('en-US')} records in three businesses`, () => {
  for (const [measure, kept] of [
    [OPEN_COLD, false],
    [OPEN_KEPT, true],
  ] as const) {
    bench(
      kept ? 'Ctrl+K to first results, data unchanged' : 'Ctrl+K to first results, first opening',
      async () => {
        const { businesses, entries } = await setup();
        const { view, dialog } = await open_all_businesses(businesses);
        fireEvent.change(within(dialog).getByRole('combobox', { name: 'Search records and pages' }), {
          target: { value: QUERY },
        });
        const status = expected_status(rank_search_entries(entries, QUERY, '', 61).length);
        await shows_results(dialog, status);
        fireEvent.keyDown(document.body, { key: 'Escape' });
        if (!kept) forget_search_reads();
        const start = performance.now();
        fireEvent.keyDown(window, { key: 'k', ctrlKey: true });
        const reopened = await view.findByRole('dialog', { name: 'Search Ostrabel' });
        await shows_results(reopened, status);
        record_sample(measure, 'page', performance.now() - start);
        cleanup();
      },
      bench_options(5, measure),
    );
  }

  bench(
    'type the query, one keystroke at a time',
    async () => {
      const { businesses, texts } = await setup();
      const { dialog } = await open_all_businesses(businesses);
      const input = within(dialog).getByRole('combobox', { name: 'Search records and pages' });
      for (let length = 1; length <= QUERY.length; length += 1) {
        const typed = QUERY.slice(0, length);
        const words = normalize_search_text(typed).split(' ').filter(Boolean);
        await timed(KEYSTROKE, 'store', async () => {
          act(() => {
            fireEvent.change(input, { target: { value: typed } });
          });
          const shown = dialog.querySelectorAll('.global-search-result').length;
          if (words.length > 0 && shown === 0) throw new Error(`no results for ${typed}`);
        });
        record_time(KEYSTROKE, 'direct', () => texts.filter((text) => words.every((word) => text.includes(word))));
      }
      cleanup();
    },
    bench_options(3, KEYSTROKE),
  );

  bench(
    'rank alone, one keystroke at a time',
    async () => {
      const { entries, texts, index } = await setup();
      for (let length = 1; length <= QUERY.length; length += 1) {
        const typed = QUERY.slice(0, length);
        const words = normalize_search_text(typed).split(' ').filter(Boolean);
        record_time(RANK, 'store', () => index.rank(typed, '', 61));
        record_time(RANK, 'full scan', () => rank_search_entries(entries, typed, '', 61));
        record_time(RANK, 'direct', () => texts.filter((text) => words.every((word) => text.includes(word))));
      }
    },
    bench_options(5, RANK),
  );
});
