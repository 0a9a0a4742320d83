// The owner's pages of a business in its fifth year, in the desktop executable (real web view,
// real bridge, SQLite), beside the same pages of an empty business: home (from opening it until
// Today's Owner Brief shows, and until both panels show everything), reports (until the metric
// cards show, and until every panel has), and the global search (from Ctrl+K with a query typed
// until the first results show and until every record is searched; again with the data
// unchanged; Refresh; and each keystroke of a query until its results show). Each is timed
// inside the window, with the longest the window could answer nothing else meanwhile (a chain of
// zero-delay timers). Figures are printed beside their goals and what they were before this
// work, never asserted. Skipped when the executable has not been built.
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { resolve } from 'node:path';
import { bench, describe } from 'vitest';
import { desktopExecutable, openLocalWorkspace, waitFor, type Desktop } from '../e2e/desktop/harness';
import { bench_options, goal_line, median_sample, once, record_sample } from './timing';
import { FIVE_YEAR_COUNTS, FIVE_YEAR_PAYMENTS } from './five_year_business';
import { bench_closing_program, open_seeded_desktop, WAIT_UNTIL } from './seeded_desktop';
import { WATCH_FRAMES, WATCH_STALLS } from './window_scripts';

const FIVE_YEARS = 'ws_00000000-0000-4000-8000-000000050000';
const SEED_FIVE_YEARS = resolve(import.meta.dirname, '../../bench/seed_five_year.sh');
const EMPTY = 'ws_00000000-0000-4000-8000-000000050001';
const QUERY = 'customer 1234';
const RECORDS = Object.values(FIVE_YEAR_COUNTS).reduce((sum, count) => sum + count, 0);
const BUSINESS = `${RECORDS.toLocaleString('en-US')} records and ${FIVE_YEAR_PAYMENTS.toLocaleString('en-US')} payments`;

// What the issue measured before this work, at five years.
const BEFORE = {
  brief: '3.7 s',
  home: '4.8 s, the window frozen 2.1 s',
  reports: '3.2 s, frozen 1.8 s',
  search: '5.0 s',
  refresh: '6.2 s',
  keystroke: '135 ms (up to 545 ms)',
};

let app: Desktop | null = null;

const desktop = once(() =>
  open_seeded_desktop(
    { id: FIVE_YEARS, created_at: '2021-01-01T00:00:00.000Z' },
    (db) => {
      db.prepare('INSERT INTO workspaces (id, name, industry, created_at) VALUES (?, ?, ?, ?)').run(
        EMPTY,
        'Empty Plumbing',
        'Plumber',
        '2021-01-02T00:00:00.000Z',
      );
      execFileSync(SEED_FIVE_YEARS, [db.name, FIVE_YEARS], { stdio: 'inherit' });
    },
    (started) => {
      app = started;
    },
  ),
);

const text_of = (selector: string) => `(document.querySelector('${selector}')?.textContent ?? '')`;

const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

// Starts the page afresh on a business's settings page, as a newly started program would be
// (nothing read is kept), and lets it settle.
async function fresh_page(d: Desktop, workspace: string, page = 'settings'): Promise<void> {
  await d.execute(`window.location.hash = 'page=${page}&workspace=${workspace}'; window.location.reload();`);
  await pause(500);
  await openLocalWorkspace(d);
  await waitFor(
    'the shell',
    60_000,
    async () => (await d.execute<boolean>("return document.querySelector('.app-shell') !== null")) || undefined,
  );
  await pause(2_000);
}

// Opens a page of a business from the settings page; answers the milliseconds until `first`
// holds, until `complete` holds, the longest stall meanwhile and the longest frame.
// (The tests are written into the script: the page's content policy allows no code made from text.)
const TIME_PAGE = (first_test: string, complete_test: string) => `
  const done = arguments[arguments.length - 1];
  const [workspace, page] = arguments;
  ${WAIT_UNTIL}
  ${WATCH_STALLS}
  ${WATCH_FRAMES}
  const first = () => ${first_test};
  const complete = () => ${complete_test};
  (async () => {
    const stalls = watch_stalls();
    const frames = watch_frames();
    const start = performance.now();
    window.location.hash = 'page=' + page + '&workspace=' + workspace;
    await wait_until(() => first());
    const shown = performance.now() - start;
    await wait_until(() => complete());
    done([shown, performance.now() - start, stalls(), frames()]);
  })();`;

const HOME_BRIEF = `document.querySelector('.owner-brief h3') !== null && ${text_of('.owner-brief h3')} !== 'Building today’s plan…' && document.querySelector('.owner-brief .status-text') === null`;
const HOME_COMPLETE = `${HOME_BRIEF} && document.querySelector('.focus-queue') !== null && document.querySelector('.focus-queue .status-text') === null && document.querySelector('.corrective-actions') !== null && document.querySelector('.corrective-actions p.status-text:not(.success)') === null`;
const REPORTS_FIRST = `document.querySelectorAll('.reports-cards .stat-value').length === 6 && [...document.querySelectorAll('.reports-cards .stat-value')].every((value, i) => i === 1 || value.textContent !== '—')`;
const REPORTS_COMPLETE = `${REPORTS_FIRST} && !document.body.innerText.includes('Calculating') && !document.body.innerText.includes('Loading invoice balances')`;

// Opens the search of a business with Ctrl+K (from its home page) and types the query at once;
// answers the milliseconds until the first results show, until the search is complete, and the
// longest stall meanwhile. With \`reopen\`, it is the second opening, the data unchanged; with
// \`refresh\`, the dialog stays open and Refresh is pressed instead.
const TIME_SEARCH = `
  const done = arguments[arguments.length - 1];
  const [workspace, query, mode] = arguments;
  ${WAIT_UNTIL}
  ${WATCH_STALLS}
  const set_value = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  const status = () => document.querySelector('.global-search-status')?.textContent ?? '';
  const searching = () => status() === 'Searching your available records…';
  const close = async () => {
    if (!document.querySelector('.global-search-query')) return;
    document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    await wait_until(() => document.querySelector('.global-search-query') === null);
  };
  (async () => {
    const hash = 'page=dashboard&workspace=' + workspace;
    if (window.location.hash.slice(1) !== hash) window.location.hash = hash;
    await wait_until(() => document.querySelector('.global-search-launcher') !== null);
    if (mode !== 'refresh') await close();
    await new Promise((resolve) => setTimeout(resolve, 300));
    const stalls = watch_stalls();
    const start = performance.now();
    if (mode === 'refresh') {
      [...document.querySelectorAll('.global-search-filters button')].find((b) => b.textContent === 'Refresh').click();
      await wait_until(() => searching());
    } else {
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'k', ctrlKey: true, bubbles: true }));
      await wait_until(() => document.querySelector('.global-search-query') !== null);
      const input = document.querySelector('.global-search-query');
      set_value.call(input, query);
      input.dispatchEvent(new Event('input', { bubbles: true }));
    }
    const answered = () => document.querySelector('.global-search-result, .global-search-empty') !== null;
    await wait_until(answered);
    const first = performance.now() - start;
    await wait_until(() => !searching() && answered());
    done([first, performance.now() - start, stalls(), status()]);
  })();`;

// Types the query into the open search one character at a time; answers, per keystroke, the
// milliseconds until the results of what is typed show, and the longest stall over the typing.
const TIME_KEYSTROKES = `
  const done = arguments[arguments.length - 1];
  const [query] = arguments;
  ${WAIT_UNTIL}
  ${WATCH_STALLS}
  const set_value = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  const input = document.querySelector('.global-search-query');
  const shown_for = () => document.querySelector('.global-search-results')?.getAttribute('data-query');
  (async () => {
    set_value.call(input, '');
    input.dispatchEvent(new Event('input', { bubbles: true }));
    await new Promise((resolve) => setTimeout(resolve, 300));
    const stalls = watch_stalls();
    const times = [];
    for (let length = 1; length <= query.length; length += 1) {
      const typed = query.slice(0, length);
      const start = performance.now();
      set_value.call(input, typed);
      input.dispatchEvent(new Event('input', { bubbles: true }));
      // Results that say which query they are for are awaited; others are drawn with the keystroke.
      if (shown_for() !== null && shown_for() !== undefined) await wait_until(() => shown_for() === typed);
      await new Promise((resolve) => setTimeout(resolve, 0));
      times.push(performance.now() - start);
      await new Promise((resolve) => setTimeout(resolve, 60));
    }
    done([times, stalls()]);
  })();`;

const HOME = (business: string) => `home of ${business}`;
const REPORTS = (business: string) => `reports of ${business}`;
const SEARCH = (business: string) => `search of ${business}, Ctrl+K with a query typed`;
const REOPEN = (business: string) => `search of ${business}, opened again with the data unchanged`;
const REFRESH = (business: string) => `search of ${business}, Refresh`;
const KEYSTROKE = (business: string) => `search of ${business}, each keystroke of "${QUERY}"`;

const BUSINESSES: [string, string][] = [
  [FIVE_YEARS, `a business of five years (${BUSINESS})`],
  [EMPTY, 'an empty business'],
];

function keep(measure: string, [first, complete, stall]: number[]): void {
  record_sample(measure, 'first content', first);
  record_sample(measure, 'complete', complete);
  record_sample(measure, 'longest stall', stall);
}

// A page's opening (TIME_PAGE), with its longest frame.
function keep_page(measure: string, figures: number[]): void {
  keep(measure, figures);
  record_sample(measure, 'longest frame', figures[3]);
}

function print(measure: string, goals?: { first: number; first_before: string; complete_before: string }): void {
  const sides = ['first content', 'complete', 'longest stall', 'longest frame'].filter(
    (side) => median_sample(measure, side) !== null,
  );
  const parts = sides.map((side) => `${side} ${(median_sample(measure, side) ?? NaN).toFixed(0)} ms`);
  console.log(`[figures] ${measure}: median ${parts.join(', ')}`);
  if (!goals) return;
  goal_line(
    `${measure}, first content`,
    median_sample(measure, 'first content') ?? NaN,
    'ms',
    goals.first,
    goals.first_before,
  );
  goal_line(
    `${measure}, longest stall`,
    median_sample(measure, 'longest stall') ?? NaN,
    'ms',
    100,
    goals.complete_before,
  );
}

describe.skipIf(!existsSync(desktopExecutable()))('owner pages of a five-year business, desktop', () => {
  for (const [workspace, business] of BUSINESSES) {
    const five_years = workspace === FIVE_YEARS;
    bench(
      `home: open until the owner brief, and until both panels show everything (${business})`,
      async () => {
        const d = await desktop();
        await fresh_page(d, workspace);
        keep_page(
          HOME(business),
          await d.executeAsync<number[]>(TIME_PAGE(HOME_BRIEF, HOME_COMPLETE), [workspace, 'dashboard']),
        );
      },
      bench_options(3, undefined, async () => {
        print(
          HOME(business),
          five_years ? { first: 1_000, first_before: BEFORE.brief, complete_before: BEFORE.home } : undefined,
        );
        if (five_years)
          goal_line(
            `${HOME(business)}, complete`,
            median_sample(HOME(business), 'complete') ?? NaN,
            'ms',
            1_000,
            BEFORE.home,
          );
      }),
    );

    bench(
      `reports: open until the metric cards, and until every panel shows (${business})`,
      async () => {
        const d = await desktop();
        await fresh_page(d, workspace);
        keep_page(
          REPORTS(business),
          await d.executeAsync<number[]>(TIME_PAGE(REPORTS_FIRST, REPORTS_COMPLETE), [workspace, 'reports']),
        );
      },
      bench_options(3, undefined, async () => {
        print(
          REPORTS(business),
          five_years ? { first: 1_000, first_before: BEFORE.reports, complete_before: BEFORE.reports } : undefined,
        );
        if (five_years)
          goal_line(
            `${REPORTS(business)}, complete`,
            median_sample(REPORTS(business), 'complete') ?? NaN,
            'ms',
            1_000,
            BEFORE.reports,
          );
      }),
    );

    bench(
      `search: Ctrl+K, opened again, Refresh, keystrokes (${business})`,
      async () => {
        const d = await desktop();
        await fresh_page(d, workspace, 'dashboard');
        await d.executeAsync(
          `const done = arguments[arguments.length - 1]; ${WAIT_UNTIL} wait_until(() => ${HOME_COMPLETE}).then(done);`,
        );
        keep(SEARCH(business), await d.executeAsync<number[]>(TIME_SEARCH, [workspace, QUERY, 'open']));
        keep(REOPEN(business), await d.executeAsync<number[]>(TIME_SEARCH, [workspace, QUERY, 'reopen']));
        keep(REFRESH(business), await d.executeAsync<number[]>(TIME_SEARCH, [workspace, QUERY, 'refresh']));
        const [times, stall] = await d.executeAsync<[number[], number]>(TIME_KEYSTROKES, [QUERY]);
        for (const time of times) record_sample(KEYSTROKE(business), 'keystroke', time);
        record_sample(KEYSTROKE(business), 'slowest keystroke', Math.max(...times));
        record_sample(KEYSTROKE(business), 'longest stall', stall);
        await d.executeAsync(`
          const done = arguments[arguments.length - 1];
          document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
          setTimeout(done, 100);`);
      },
      bench_options(3, undefined, async () => {
        print(
          SEARCH(business),
          five_years ? { first: 1_000, first_before: BEFORE.search, complete_before: BEFORE.search } : undefined,
        );
        print(REOPEN(business));
        print(
          REFRESH(business),
          five_years ? { first: 1_000, first_before: BEFORE.refresh, complete_before: BEFORE.refresh } : undefined,
        );
        const keystroke = median_sample(KEYSTROKE(business), 'keystroke') ?? NaN;
        const slowest = median_sample(KEYSTROKE(business), 'slowest keystroke') ?? NaN;
        const stall = median_sample(KEYSTROKE(business), 'longest stall') ?? NaN;
        console.log(
          `[figures] ${KEYSTROKE(business)}: median ${keystroke.toFixed(0)} ms, slowest ${slowest.toFixed(0)} ms, longest stall ${stall.toFixed(0)} ms`,
        );
        if (five_years) {
          goal_line(`${KEYSTROKE(business)}, slowest`, slowest, 'ms', 50, BEFORE.keystroke);
          goal_line(`${KEYSTROKE(business)}, longest stall`, stall, 'ms', 100, BEFORE.keystroke);
        }
      }),
    );
  }

  bench_closing_program(async () => {
    await app?.close();
    app = null;
  });
});
