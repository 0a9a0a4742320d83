// The big lists of a business with years of data, in the desktop executable (real web view,
// real bridge, SQLite): 10,000 contacts, 20,000 invoices and 50,000 stock movements.
// - Memory: the web process's resident size (VmRSS of WebKitWebProcess) at rest on the
//   dashboard, with each big list open, and at rest again after leaving them.
// - First rows: from leaving the dashboard for the invoices page until its first rows show,
//   and until its footer counts every invoice, timed inside the window: once leaving the
//   dashboard at once (its Business Pulse and Corrective Action Center each still reading every
//   invoice, which the host answers before the page's first rows), once leaving it after they
//   have read what they show.
// - Saves: from pressing "Save record" (or confirming a delete) on the invoices page until
//   the table shows the saved row (or no longer shows the deleted one), timed inside the window.
// Figures are printed beside their goals, never asserted. Skipped when the executable has not
// been built.
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { bench, describe } from 'vitest';
import { desktopExecutable, type Desktop } from '../e2e/desktop/harness';
import { bench_options, first_rows_options, once, record_sample } from './timing';
import { customer, seed_records } from './module_records';
import { invoice, stock_movement } from './business_history';
import { open_seeded_desktop, WAIT_UNTIL } from './seeded_desktop';
import { OPEN_PAGE, SAVE_ROW, WATCH_STALLS } from './window_scripts';

const WORKSPACE = 'ws_00000000-0000-4000-8000-000000080000';
const LISTS = [
  { module: 'contacts', count: 10_000, data: customer },
  { module: 'invoices', count: 20_000, data: invoice },
  { module: 'stock-movements', count: 50_000, data: stock_movement },
] as const;
const SAVES_MODULE = 'invoices';
const SAVES_COUNT = 20_000;
const SAVE_GOAL_MS = 50;
// What the next frame after a save took before the figures were kept with the list.
const NEXT_FRAME_BEFORE = 'before: 100-280 ms';
// What the issue found before this work: 930 MB resident after opening the big lists, from 540 MB at rest.
const MEMORY_BEFORE = 'before: 930 MB after the big lists, from 540 MB at rest';

const FIRST_ROWS_GOAL_MS = 300;
const WHOLE_LIST_GOAL_MS = 1_800;
const FIRST_ROWS = `desktop invoices page: open ${SAVES_COUNT.toLocaleString('en-US')} records until the first rows show`;
const WHOLE_LIST = `desktop invoices page: open ${SAVES_COUNT.toLocaleString('en-US')} records until every record is listed`;
const AT_REST = 'from the dashboard at rest';
const FIRST_ROWS_AT_REST = `${FIRST_ROWS}, ${AT_REST}`;
const WHOLE_LIST_AT_REST = `${WHOLE_LIST}, ${AT_REST}`;
// The whole-list time measured before the first rows were shown apart.
const WHOLE_LIST_BEFORE = '1.8 s listing the whole module first, 3.0 s with the first rows apart';
const NEW_ROW = `desktop invoices page: new record until its row shows, ${SAVES_COUNT.toLocaleString('en-US')} records`;
const EDIT_ROW = `desktop invoices page: edit until the saved row shows, ${SAVES_COUNT.toLocaleString('en-US')} records`;
const DELETE_ROW_MEASURE = `desktop invoices page: delete until the row is gone, ${SAVES_COUNT.toLocaleString('en-US')} records`;

let app: Desktop | null = null;

// The processes below `root` (the web view's processes may sit under a sandbox launcher).
function descendants(root: number): { pid: number; comm: string }[] {
  const children = new Map<number, { pid: number; comm: string }[]>();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const close = stat.lastIndexOf(')');
      const comm = stat.slice(stat.indexOf('(') + 1, close);
      const ppid = Number(stat.slice(close + 2).split(' ')[1]);
      const list = children.get(ppid) ?? [];
      list.push({ pid: Number(entry), comm });
      children.set(ppid, list);
    } catch {
      // the process ended meanwhile
    }
  }
  const found: { pid: number; comm: string }[] = [];
  const walk = (pid: number) => {
    for (const child of children.get(pid) ?? []) {
      found.push(child);
      walk(child.pid);
    }
  };
  walk(root);
  return found;
}

function web_process(desktop: Desktop): number {
  const web = descendants(desktop.pid).find((p) => p.comm.startsWith('WebKitWebProces'));
  if (!web) throw new Error('The web process of the desktop program was not found.');
  return web.pid;
}

function resident_mb(pid: number): number {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const kb = Number(/^VmRSS:\s+(\d+) kB/m.exec(status)?.[1] ?? NaN);
  return kb / 1024;
}

const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

// The resident size once it has stopped changing: sampled twice a second until the last four
// seconds stay within 2 MB, or for at most 90 seconds (the garbage collector and the allocator
// give memory back some time after it is let go).
async function settled_mb(pid: number): Promise<number> {
  const samples: number[] = [];
  const deadline = Date.now() + 90_000;
  for (;;) {
    samples.push(resident_mb(pid));
    const last = samples.slice(-8);
    if (last.length === 8 && Math.max(...last) - Math.min(...last) < 2) break;
    if (Date.now() > deadline) break;
    await pause(500);
  }
  return samples[samples.length - 1];
}

const desktop = once(() =>
  open_seeded_desktop(
    { id: WORKSPACE, created_at: '2021-01-01T00:00:00.000Z' },
    (db) => {
      for (const list of LISTS) seed_records(db, WORKSPACE, list.module, list.count, list.data);
    },
    (started) => {
      app = started;
    },
  ),
);

// Opens a page from the dashboard; answers the milliseconds until its first rows show and until
// its footer no longer says that it is still listing. With \`at_rest\`, the dashboard is left
// only once its Business Pulse and Corrective Action Center show what they have read.
const TIME_OPENING = `
  const done = arguments[arguments.length - 1];
  const [workspace, page, at_rest] = arguments;
  ${WAIT_UNTIL}
  (async () => {
    window.location.hash = 'page=dashboard&workspace=' + workspace;
    await wait_until(() => document.querySelector('.records-page') === null);
    if (at_rest)
      await wait_until(() => document.querySelector('.focus-queue') !== null &&
        document.querySelector('.corrective-actions') !== null &&
        document.querySelector(
          '.focus-queue .status-text, .owner-brief .status-text, .corrective-actions p.status-text:not(.success)',
        ) === null);
    const start = performance.now();
    window.location.hash = 'page=' + page + '&workspace=' + workspace;
    await wait_until(() => document.querySelector('tr.record-row') !== null);
    const first = performance.now() - start;
    await wait_until(() => {
      const footer = document.querySelector('.records-footer span')?.textContent ?? '';
      return footer !== '' && !footer.includes('listing');
    });
    done([first, performance.now() - start]);
  })();`;

// Deletes the row whose first cell holds the text (the confirmation answered yes). The page asks
// only once it has read the stored record again, so the answer stays in place until the row is
// gone; a refusal (an alert) is answered as such. Answers the milliseconds from the confirmation
// until the table no longer shows the row, and the longest the page could answer nothing else.
const DELETE_ROW = `
  const done = arguments[arguments.length - 1];
  const [text] = arguments;
  ${WAIT_UNTIL}
  ${WATCH_STALLS}
  const footer = () => document.querySelector('.records-footer span')?.textContent;
  (async () => {
    const before = footer();
    const row = [...document.querySelectorAll('tr.record-row')].find(
      (tr) => tr.querySelector('td:first-child')?.textContent === text,
    );
    const confirm = window.confirm;
    const alert = window.alert;
    let start = 0;
    let longest_stall = () => 0;
    let refused = null;
    window.confirm = () => {
      longest_stall = watch_stalls();
      start = performance.now();
      return true;
    };
    window.alert = (message) => { refused = String(message); };
    row.querySelector('[data-tutorial-id^="delete-"]').click();
    await wait_until(() => refused !== null || (footer() !== before && !row.isConnected));
    window.confirm = confirm;
    window.alert = alert;
    if (refused !== null) done(['refused', refused]);
    else done([performance.now() - start, null, longest_stall()]);
  })();`;

// One bridge call that does next to nothing, answering the median of 20 round trips: the
// unit that a save's few calls are made of.
const ROUND_TRIP = `
  const done = arguments[arguments.length - 1];
  (async () => {
    const host = window.__OSTRABEL_HOST__;
    const db = await host.invoke('sql.load', { url: 'sqlite:lindenvale.db' });
    const times = [];
    for (let i = 0; i < 20; i += 1) {
      const start = performance.now();
      await host.invoke('sql.select', { db, query: 'SELECT 1 AS one', values: [] });
      times.push(performance.now() - start);
    }
    times.sort((a, b) => a - b);
    done(times[10]);
  })();`;

const memory: string[] = [];
// Of one save: until its row shows, how long the press held the page (none for a delete, timed
// from its confirmation), the longest stall, and until the next frame (none for a delete).
type SaveFigures = [number, number | null, number, number?];
const save_times = new Map<string, SaveFigures[]>();
let saves = 0;

function keep_save(measure: string, figures: SaveFigures): void {
  record_sample(measure, 'window', figures[0]);
  save_times.set(measure, [...(save_times.get(measure) ?? []), figures]);
}

// What the saves took before this work.
const SAVE_BEFORE = new Map([
  [NEW_ROW, 'before: 70-135 ms'],
  [EDIT_ROW, 'before: 1,000-1,400 ms listing the module again, then 41-133 ms'],
  [DELETE_ROW_MEASURE, "before: not measured, the step stopped at the page's question"],
]);

const median_of = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const slowest_of = (values: number[]) => Math.max(...values);

describe.skipIf(!existsSync(desktopExecutable()))('desktop big lists', () => {
  bench(
    'memory of the web process: at rest, with each big list open, at rest again',
    async () => {
      const d = await desktop();
      const pid = web_process(d);
      await d.executeAsync(OPEN_PAGE, [WORKSPACE, 'dashboard']);
      const rest = await settled_mb(pid);
      const figures = [`at rest ${rest.toFixed(0)} MB`];
      let peak = rest;
      for (const list of LISTS) {
        const shown = await d.executeAsync<string>(OPEN_PAGE, [WORKSPACE, list.module]);
        const open = resident_mb(pid);
        peak = Math.max(peak, open);
        figures.push(`${list.module} open (${shown}) ${open.toFixed(0)} MB`);
      }
      await d.executeAsync(OPEN_PAGE, [WORKSPACE, 'dashboard']);
      const left = resident_mb(pid);
      const after = await settled_mb(pid);
      figures.push(`just after leaving ${left.toFixed(0)} MB`, `at rest after leaving ${after.toFixed(0)} MB`);
      figures.push(
        `kept after leaving ${(after - rest).toFixed(0)} MB of ${(peak - rest).toFixed(0)} MB taken (${MEMORY_BEFORE})`,
      );
      memory.push(figures.join('; '));
    },
    { iterations: 1, time: 0, warmupIterations: 0, warmupTime: 0 },
  );

  bench(
    '(prints the memory figures)',
    () => {
      for (const line of memory) console.log(`[figures] desktop web process memory, big lists: ${line}`);
      memory.length = 0;
    },
    { iterations: 1, time: 0, warmupIterations: 0, warmupTime: 0 },
  );

  bench(
    'open the invoices page until the first rows show',
    async () => {
      const d = await desktop();
      const [first, whole] = await d.executeAsync<[number, number]>(TIME_OPENING, [WORKSPACE, SAVES_MODULE, false]);
      record_sample(FIRST_ROWS, 'window', first);
      record_sample(WHOLE_LIST, 'window', whole);
    },
    first_rows_options(
      { first_rows: FIRST_ROWS, whole_list: WHOLE_LIST },
      `desktop invoices page, first rows of ${SAVES_COUNT.toLocaleString('en-US')} records, leaving the dashboard at once`,
      FIRST_ROWS_GOAL_MS,
      '1,148 ms listing the whole module first; 586 ms with the first rows apart',
      { goal_ms: WHOLE_LIST_GOAL_MS, before: WHOLE_LIST_BEFORE },
      'the host answers calls in turn, and the dashboard just left is still listing every invoice for its two ' +
        "panels, so the page's read of its first 100 rows waits behind those reads (from the dashboard at rest, " +
        'below, the same page shows them at once)',
    ),
  );

  bench(
    'open the invoices page from the dashboard at rest until the first rows show',
    async () => {
      const d = await desktop();
      const [first, whole] = await d.executeAsync<[number, number]>(TIME_OPENING, [WORKSPACE, SAVES_MODULE, true]);
      record_sample(FIRST_ROWS_AT_REST, 'window', first);
      record_sample(WHOLE_LIST_AT_REST, 'window', whole);
    },
    first_rows_options(
      { first_rows: FIRST_ROWS_AT_REST, whole_list: WHOLE_LIST_AT_REST },
      `desktop invoices page, first rows of ${SAVES_COUNT.toLocaleString('en-US')} records, ${AT_REST}`,
      FIRST_ROWS_GOAL_MS,
      '1,148 ms listing the whole module first',
      { goal_ms: WHOLE_LIST_GOAL_MS, before: WHOLE_LIST_BEFORE },
    ),
  );

  bench(
    'new record until its row shows',
    async () => {
      const d = await desktop();
      await d.executeAsync(OPEN_PAGE, [WORKSPACE, SAVES_MODULE]);
      saves += 1;
      keep_save(NEW_ROW, await d.executeAsync<SaveFigures>(SAVE_ROW, ['new', `INV-NEW-${saves}`]));
    },
    bench_options(5, NEW_ROW),
  );

  bench(
    'edit until the saved row shows',
    async () => {
      const d = await desktop();
      await d.executeAsync(OPEN_PAGE, [WORKSPACE, SAVES_MODULE]);
      saves += 1;
      keep_save(EDIT_ROW, await d.executeAsync<SaveFigures>(SAVE_ROW, ['edit', `INV-EDIT-${saves}`]));
    },
    bench_options(5, EDIT_ROW),
  );

  bench(
    'delete until the row is gone',
    async () => {
      const d = await desktop();
      await d.executeAsync(OPEN_PAGE, [WORKSPACE, SAVES_MODULE]);
      // A record made for the purpose: the stored invoices carry payments, which keep them.
      saves += 1;
      const doomed = `INV-DELETE-${saves}`;
      await d.executeAsync(SAVE_ROW, ['new', doomed]);
      const answer = await d.executeAsync<SaveFigures | ['refused', string]>(DELETE_ROW, [doomed]);
      if (answer[0] === 'refused') throw new Error(`The page kept ${doomed}: ${answer[1]}`);
      keep_save(DELETE_ROW_MEASURE, answer);
    },
    bench_options(5, DELETE_ROW_MEASURE),
  );

  bench(
    '(prints the goal of the saves, closes the program)',
    async () => {
      for (const [measure, runs] of save_times) {
        const shown = runs.map((run) => run[0]);
        const held = runs.flatMap((run) => (run[1] === null ? [] : [run[1]]));
        const stalls = runs.map((run) => run[2]);
        const frames = runs.flatMap((run) => (run[3] === undefined ? [] : [run[3]]));
        const met = slowest_of(shown) < SAVE_GOAL_MS;
        const verdict = met ? 'met in every run' : 'not met in every run';
        console.log(
          `[figures] ${measure}: median ${median_of(shown).toFixed(1)} ms, slowest ${slowest_of(shown).toFixed(1)} ms ` +
            `(${runs.length} runs); goal under ${SAVE_GOAL_MS} ms: ${verdict} (${SAVE_BEFORE.get(measure) ?? ''}); ` +
            (held.length > 0
              ? `the press held the page ${median_of(held).toFixed(1)} ms (slowest ${slowest_of(held).toFixed(1)} ms), `
              : '') +
            `longest stall until the row showed ${median_of(stalls).toFixed(1)} ms (slowest ${slowest_of(stalls).toFixed(1)} ms)` +
            (frames.length > 0
              ? `; press to the next frame: median ${median_of(frames).toFixed(1)} ms, slowest ${slowest_of(frames).toFixed(1)} ms, ` +
                `goal under ${SAVE_GOAL_MS} ms: ${slowest_of(frames) < SAVE_GOAL_MS ? 'met in every run' : 'not met in every run'} (${NEXT_FRAME_BEFORE})`
              : '') +
            (met
              ? ''
              : "; why: the save's bridge calls and its commit to disk, and the longest stall above (on a busy " +
                'machine, the machine holding the web process)'),
        );
      }
      save_times.clear();
      if (app) {
        const call = await app.executeAsync<number>(ROUND_TRIP);
        console.log(
          `[figures] desktop bridge: one call that does next to nothing, median ${call.toFixed(1)} ms ` +
            '(an edit saved with no rule to run takes 6 calls, a new record 6, a delete 1)',
        );
      }
      await app?.close();
      app = null;
    },
    { iterations: 1, time: 0, warmupIterations: 0, warmupTime: 0 },
  );
});
