// The owner's pages of a business in its fifth year, in the desktop executable (real web view,
// real bridge, SQLite), beside the same pages of a business one tenth its size and of an empty
// business: home (from opening it until Today's Owner Brief shows, and until both panels show
// everything), reports (until the metric cards show, and until every panel has), invoices (until
// the first rows show, and until the rows, the figures and the count have), and the global search
// (from Ctrl+K with a query typed until the first results show and until every record is
// searched; again with the data unchanged; Refresh; and each keystroke of a query until its
// results show). Each is timed inside the window, with the longest the window could answer
// nothing else meanwhile (a chain of zero-delay timers). Figures are printed beside their goals
// and what they were before this work, and each page's figures at the three sizes side by side;
// never asserted. Skipped when the executable has not been built.
// OSTRABEL_OWNER_PAGES (a list of home, reports, invoices and search, separated by commas) runs only
// those parts; unset, every part runs.
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { resolve } from 'node:path';
import { bench, describe } from 'vitest';
import { desktopExecutable, type Desktop } from '../e2e/desktop/harness';
import { bench_options, goal_line, median_sample, once, record_sample } from './timing';
import { count_five_year_rows, five_year_rows } from './five_year_business';
import { bench_closing_program, fresh_page, open_seeded_desktop, WAIT_UNTIL } from './seeded_desktop';
import { WATCH_FRAMES, WATCH_STALLS } from './window_scripts';

const FIVE_YEARS = 'ws_00000000-0000-4000-8000-000000050000';
const SEED_FIVE_YEARS = resolve(import.meta.dirname, '../../bench/seed_five_year.sh');
const EMPTY = 'ws_00000000-0000-4000-8000-000000050001';
const TENTH = 'ws_00000000-0000-4000-8000-000000050002';
const TENTH_SCALE = 0.1;
const QUERY = 'customer 1234';

// "<n> records and <m> payments" of the five-year business at `scale`.
function business_size(scale: number): string {
  const { records, payments } = count_five_year_rows(five_year_rows(Date.now(), scale));
  return `${records.toLocaleString('en-US')} records and ${payments.toLocaleString('en-US')} payments`;
}

// What the issue measured before this work, at five years.
const BEFORE = {
  brief: '3.7 s',
  home: '4.8 s, the window frozen 2.1 s',
  reports: '3.2 s, frozen 1.8 s',
  search: '5.0 s',
  refresh: '6.2 s',
  keystroke: '135 ms (up to 545 ms)',
  invoices: 'first rows in 48 ms, the whole list 2.35 s with a 0.6-0.9 s freeze',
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
      execFileSync(SEED_FIVE_YEARS, [db.name, TENTH, String(TENTH_SCALE)], { stdio: 'inherit' });
    },
    (started) => {
      app = started;
    },
  ),
);

const text_of = (selector: string) => `(document.querySelector('${selector}')?.textContent ?? '')`;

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
// The invoices page's own list (its search box), with rows or the empty business's sentence.
const INVOICES_FIRST = `document.querySelector('[data-tutorial-id="search-invoices"]') !== null && (document.querySelector('tr.record-row') !== null || document.body.innerText.includes('No financial records yet.'))`;
// ... and the figures over every invoice: the count in the Records card and the footer's.
const INVOICES_COMPLETE = `${INVOICES_FIRST} && !${text_of('.records-footer span')}.includes('listing') && /^[0-9][0-9,]*$/.test([...document.querySelectorAll('.stat-card')].find((card) => card.querySelector('.stat-label')?.textContent === 'Records')?.querySelector('.stat-value')?.textContent ?? '')`;

// Opens the search of a business with Ctrl+K (from its home page) and types the query at once;
// answers the milliseconds until the first results show, until the search is complete, and the
// longest stall and the longest frame meanwhile. With \`reopen\`, it is the second opening, the data unchanged; with
// \`refresh\`, the dialog stays open and Refresh is pressed instead.
const TIME_SEARCH = `
  const done = arguments[arguments.length - 1];
  const [workspace, query, mode] = arguments;
  ${WAIT_UNTIL}
  ${WATCH_STALLS}
  ${WATCH_FRAMES}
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
    const frames = watch_frames();
    const start = performance.now();
    if (mode === 'refresh') {
      [...document.querySelectorAll('.global-search-filters button')].find((b) => b.textContent === 'Refresh').click();
      await wait_until(() => searching());
    } else {
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'k', ctrlKey: true, bubbles: true }));
      await wait_until(() => document.querySelector('.global-search-query') !== null);
      // The query goes in through the editor over what the field holds (the last query, when
      // opened again), as typing or pasting it does: a value set from a script on the focused
      // field would repaint the whole window.
      const input = document.querySelector('.global-search-query');
      input.focus();
      input.setSelectionRange(0, input.value.length);
      document.execCommand('insertText', false, query);
    }
    const answered = () => document.querySelector('.global-search-result, .global-search-empty') !== null;
    await wait_until(answered);
    const first = performance.now() - start;
    await wait_until(() => !searching() && answered());
    done([first, performance.now() - start, stalls(), frames()]);
  })();`;

// Types the query into the open search one character at a time; answers, per keystroke, the
// milliseconds until the results of what is typed show, and the longest stall over the typing.
// Each character goes in as a key typed into the field does, through the web view's editor at the
// caret. Setting the field's value from a script instead is no keystroke: while the field has the
// focus, the window repaints all of itself for it (1440x900 here), which typing never does.
const TIME_KEYSTROKES = `
  const done = arguments[arguments.length - 1];
  const [query] = arguments;
  ${WAIT_UNTIL}
  ${WATCH_STALLS}
  const input = document.querySelector('.global-search-query');
  const shown_for = () => document.querySelector('.global-search-results')?.getAttribute('data-query');
  (async () => {
    // The field is emptied as a user empties it, its text selected and deleted through the editor,
    // and the typing starts once the frame of that emptying is drawn.
    input.focus();
    input.setSelectionRange(0, input.value.length);
    document.execCommand('delete');
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    await new Promise((resolve) => setTimeout(resolve, 300));
    const stalls = watch_stalls();
    const times = [];
    for (let length = 1; length <= query.length; length += 1) {
      const typed = query.slice(0, length);
      const start = performance.now();
      input.setSelectionRange(input.value.length, input.value.length);
      document.execCommand('insertText', false, query[length - 1]);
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
const INVOICES = (business: string) => `invoices of ${business}`;
const SEARCH = (business: string) => `search of ${business}, Ctrl+K with a query typed`;
const REOPEN = (business: string) => `search of ${business}, opened again with the data unchanged`;
const REFRESH = (business: string) => `search of ${business}, Refresh`;
const KEYSTROKE = (business: string) => `search of ${business}, each keystroke of "${QUERY}"`;

// The three sizes, the full business first: its figures are printed beside their goals.
const BUSINESSES: { workspace: string; name: string; size: string }[] = [
  { workspace: FIVE_YEARS, name: `a business of five years (${business_size(1)})`, size: 'five years' },
  { workspace: TENTH, name: `one tenth of it (${business_size(TENTH_SCALE)})`, size: 'one tenth' },
  { workspace: EMPTY, name: 'an empty business', size: 'empty' },
];

// A page's timing and the search's answer the first content, completion, longest stall and longest frame.
function keep(measure: string, [first, complete, stall, frame]: number[]): void {
  record_sample(measure, 'first content', first);
  record_sample(measure, 'complete', complete);
  record_sample(measure, 'longest stall', stall);
  record_sample(measure, 'longest frame', frame);
}

const PAGE_SIDES = ['first content', 'complete', 'longest stall', 'longest frame'];

const median_ms = (measure: string, side: string) => (median_sample(measure, side) ?? NaN).toFixed(0);

// Prints a page's figures at one size; at five years beside the goals (first content and complete
// within theirs when given, no stall above 100 ms).
interface Goals {
  first_goal?: number;
  complete_goal?: number;
  first_before: string;
  complete_before: string;
}

function print(measure: string, goals?: Goals): void {
  const parts = PAGE_SIDES.filter((side) => median_sample(measure, side) !== null).map(
    (side) => `${side} ${median_ms(measure, side)} ms`,
  );
  console.log(`[figures] ${measure}: median ${parts.join(', ')}`);
  if (!goals) return;
  const figure = (side: string) => median_sample(measure, side) ?? NaN;
  if (goals.first_goal !== undefined)
    goal_line(`${measure}, first content`, figure('first content'), 'ms', goals.first_goal, goals.first_before);
  if (goals.complete_goal !== undefined)
    goal_line(`${measure}, complete`, figure('complete'), 'ms', goals.complete_goal, goals.complete_before);
  goal_line(`${measure}, longest stall`, figure('longest stall'), 'ms', 100, goals.complete_before);
  if (median_sample(measure, 'longest frame') !== null)
    goal_line(`${measure}, longest frame`, figure('longest frame'), 'ms', 100, goals.complete_before);
}

// One line per side of a page's figures with the three sizes side by side, once the last size
// has run.
function print_sizes(page: string, measure: (business: string) => string, sides: string[]): void {
  for (const side of sides) {
    if (BUSINESSES.every(({ name }) => median_sample(measure(name), side) === null)) continue;
    const sizes = BUSINESSES.map(({ name, size }) => `${size} ${median_ms(measure(name), side)} ms`);
    console.log(`[figures] ${page}, ${side}, by size: ${sizes.join(', ')}`);
  }
}

// After the last size of a page.
const last_size = (workspace: string) => workspace === BUSINESSES[BUSINESSES.length - 1].workspace;

// A page opened from the settings page: until `first` holds, and until `complete` does.
interface TimedPage {
  page: string;
  title: string;
  route: string;
  measure: (business: string) => string;
  first: string;
  complete: string;
  goals: Goals;
}

// The parts this run times: those OSTRABEL_OWNER_PAGES names, else every one.
const CHOSEN_PARTS = (process.env.OSTRABEL_OWNER_PAGES ?? '')
  .split(',')
  .map((part) => part.trim())
  .filter((part) => part !== '');
const chosen = (part: string) => CHOSEN_PARTS.length === 0 || CHOSEN_PARTS.includes(part);

const ALL_TIMED_PAGES: TimedPage[] = [
  {
    page: 'home',
    title: 'open until the owner brief, and until both panels show everything',
    route: 'dashboard',
    measure: HOME,
    first: HOME_BRIEF,
    complete: HOME_COMPLETE,
    goals: { first_goal: 1_000, complete_goal: 1_000, first_before: BEFORE.brief, complete_before: BEFORE.home },
  },
  {
    page: 'reports',
    title: 'open until the metric cards, and until every panel shows',
    route: 'reports',
    measure: REPORTS,
    first: REPORTS_FIRST,
    complete: REPORTS_COMPLETE,
    goals: { first_goal: 1_000, complete_goal: 1_000, first_before: BEFORE.reports, complete_before: BEFORE.reports },
  },
  {
    page: 'invoices',
    title: 'open until the first rows, and until the rows, the figures and the count show',
    route: 'invoices',
    measure: INVOICES,
    first: INVOICES_FIRST,
    complete: INVOICES_COMPLETE,
    goals: { complete_goal: 1_000, first_before: BEFORE.invoices, complete_before: BEFORE.invoices },
  },
];
const TIMED_PAGES = ALL_TIMED_PAGES.filter(({ page }) => chosen(page));

describe.skipIf(!existsSync(desktopExecutable()))('owner pages of a five-year business, desktop', () => {
  for (const { page, title, route, measure, first, complete, goals } of TIMED_PAGES) {
    for (const { workspace, name: business } of BUSINESSES) {
      bench(
        `${page}: ${title} (${business})`,
        async () => {
          const d = await desktop();
          await fresh_page(d, workspace);
          keep(measure(business), await d.executeAsync<number[]>(TIME_PAGE(first, complete), [workspace, route]));
        },
        bench_options(3, undefined, () => {
          print(measure(business), workspace === FIVE_YEARS ? goals : undefined);
          if (last_size(workspace)) print_sizes(page, measure, PAGE_SIDES);
          return Promise.resolve();
        }),
      );
    }
  }

  for (const { workspace, name: business } of chosen('search') ? BUSINESSES : []) {
    const five_years = workspace === FIVE_YEARS;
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
          five_years ? { first_goal: 1_000, first_before: BEFORE.search, complete_before: BEFORE.search } : undefined,
        );
        print(REOPEN(business));
        print(
          REFRESH(business),
          five_years ? { first_goal: 1_000, first_before: BEFORE.refresh, complete_before: BEFORE.refresh } : undefined,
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
        if (last_size(workspace)) {
          print_sizes('search, Ctrl+K with a query typed', SEARCH, PAGE_SIDES);
          print_sizes('search, Refresh', REFRESH, ['first content', 'complete']);
          print_sizes(`search, each keystroke of "${QUERY}"`, KEYSTROKE, ['keystroke', 'slowest keystroke']);
        }
      }),
    );
  }

  bench_closing_program(async () => {
    await app?.close();
    app = null;
  });
});
