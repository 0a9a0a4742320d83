// The generic records page in the desktop executable (real web view, real bridge, SQLite)
// with a module holding 20,000 records: time from opening the page to its first rows, and
// time per keystroke while a filter is typed (until the table shows that keystroke's
// answer), both timed inside the window. Figures are printed, never asserted. Skipped when
// the executable has not been built.
import { existsSync } from 'node:fs';
import { bench, describe } from 'vitest';
import { desktopExecutable, type Desktop } from '../e2e/desktop/harness';
import { bench_options, first_rows_options, once, record_sample } from './timing';
import { customer, filter_text, seed_records } from './module_records';
import { open_seeded_desktop, WAIT_UNTIL } from './seeded_desktop';

const COUNT = 20_000;
const FILTER = 'customer 1234';
const WORKSPACE = 'ws_00000000-0000-4000-8000-000000020000';
const FIRST_ROWS_GOAL_MS = 300;
const FIRST_ROWS = `desktop records page: open ${COUNT.toLocaleString('en-US')} records until the first rows show`;
const WHOLE_LIST = `desktop records page: open ${COUNT.toLocaleString('en-US')} records until every record is listed`;
const KEYSTROKE = `desktop records page: one keystroke of the filter "${FILTER}" over ${COUNT.toLocaleString('en-US')} records`;

let app: Desktop | null = null;

const desktop = once(async () => {
  let texts: string[] = [];
  const started = await open_seeded_desktop(
    { id: WORKSPACE, created_at: '2026-01-01T00:00:00.000Z' },
    (db) => {
      texts = seed_records(db, WORKSPACE, 'contacts', COUNT, customer).map(filter_text);
    },
    (opened) => {
      app = opened;
    },
  );
  return { app: started, texts };
});

// Opens the contacts page from the dashboard and answers the milliseconds until a row shows
// and until the footer counts every record.
const OPEN_RECORDS = `
  const done = arguments[arguments.length - 1];
  const [workspace, every] = arguments;
  ${WAIT_UNTIL}
  (async () => {
    window.location.hash = 'page=dashboard&workspace=' + workspace;
    await wait_until(() => document.querySelector('.records-page') === null);
    const start = performance.now();
    window.location.hash = 'page=contacts&workspace=' + workspace;
    await wait_until(() => document.querySelector('tr.record-row') !== null);
    const first = performance.now() - start;
    await wait_until(() => document.querySelector('.records-footer span')?.textContent === every);
    done([first, performance.now() - start]);
  })();`;

// Types the filter one character at a time; answers the milliseconds of each keystroke.
const TYPE_FILTER = `
  const done = arguments[arguments.length - 1];
  const steps = arguments[0];
  const input = document.querySelector('.records-page input[type="search"]');
  const set_value = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  const footer = () => document.querySelector('.records-footer span')?.textContent;
  const shown_filter = () => document.querySelector('.records-table-scroll')?.getAttribute('data-filter');
  ${WAIT_UNTIL}
  (async () => {
    set_value.call(input, '');
    input.dispatchEvent(new Event('input', { bubbles: true }));
    await wait_until(() => shown_filter() === '' && footer() === arguments[1]);
    const times = [];
    for (const [typed, expected] of steps) {
      const start = performance.now();
      set_value.call(input, typed);
      input.dispatchEvent(new Event('input', { bubbles: true }));
      await wait_until(() => shown_filter() === typed && footer() === expected);
      times.push(performance.now() - start);
    }
    done(times);
  })();`;

let last_typing: string[] = [];

describe.skipIf(!existsSync(desktopExecutable()))(
  `desktop records page with ${COUNT.toLocaleString('en-US')} records`,
  () => {
    bench(
      'open until the first rows show',
      async () => {
        const d = await desktop();
        const [first, whole] = await d.app.executeAsync<[number, number]>(OPEN_RECORDS, [
          WORKSPACE,
          `${COUNT} records`,
        ]);
        record_sample(FIRST_ROWS, 'window', first);
        record_sample(WHOLE_LIST, 'window', whole);
      },
      first_rows_options(
        { first_rows: FIRST_ROWS, whole_list: WHOLE_LIST },
        `desktop records page, first rows of ${COUNT.toLocaleString('en-US')} records`,
        FIRST_ROWS_GOAL_MS,
        '2,841 ms as one text, 1,868 ms through shared memory as rows, 1,217-1,410 ms listing the whole module first',
      ),
    );

    bench(
      'type a filter, one keystroke at a time',
      async () => {
        const d = await desktop();
        const steps = [...FILTER].map((_, index) => {
          const typed = FILTER.slice(0, index + 1);
          return [typed, `${d.texts.filter((text) => text.includes(typed)).length} records`];
        });
        const times = await d.app.executeAsync<number[]>(TYPE_FILTER, [steps, `${COUNT} records`]);
        times.forEach((ms) => record_sample(KEYSTROKE, 'window', ms));
        last_typing = steps.map(
          ([typed, expected], index) => `${JSON.stringify(typed)} ${expected} ${times[index].toFixed(1)} ms`,
        );
      },
      bench_options(3, KEYSTROKE),
    );

    bench(
      '(prints the keystrokes of the last typing, closes the program)',
      async () => {
        if (last_typing.length > 0)
          console.log(`[figures] desktop records page: keystrokes of the last typing: ${last_typing.join('; ')}`);
        last_typing = [];
        await app?.close();
        app = null;
      },
      { iterations: 1, time: 0, warmupIterations: 0, warmupTime: 0 },
    );
  },
);
