// Does the desktop window keep answering while a large command runs? A backup of 100,000
// records is restored through the real bridge of the desktop executable while the page calls
// an inline command (clear_pending_crash_report) every 50 ms, three times over as a parsed bundle
// and once as a backup file's bytes (as the page hands over a chosen file). Printed per
// restore: the longest and the median wait of those inline calls (from the call to its
// answer), how many were made, and the restore's own time; beside them, how long the page's own
// JSON.stringify of the bundle takes (invoke does it before anything is sent, and no call of
// the page is answered meanwhile, so it is part of the longest wait however fast the host is).
// Figures are printed, never asserted. Skipped when the executable has not been built.
import { existsSync } from 'node:fs';
import { bench, describe } from 'vitest';
import { desktopExecutable, startDesktop, waitFor, type Desktop } from '../e2e/desktop/harness';
import { LOCAL_SCHEMA_STATEMENTS } from '../src/data/store/schema';
import { CONTACT_BUNDLE_SOURCE } from './module_records';
import { goal_line } from './timing';

const RECORDS = 100_000;
const INLINE_EVERY_MS = 50;
// The longest an inline command may wait while a restore runs.
const WAIT_GOAL_MS = 100;
const ONE_RUN = { iterations: 1, warmupIterations: 0, time: 0, warmupTime: 0 };

interface PageFigures {
  error?: string;
  restore_ms: number;
  waits: number[];
}

// Builds the bundle inside the page and keeps it (and its JSON text) on the window.
const BUILD_BUNDLE = `
  const count = arguments[0];
  ${CONTACT_BUNDLE_SOURCE}
  window.__bench_bundle = bundle;
  // The same bundle as a backup file's bytes, as the page reads a chosen file.
  window.__bench_bytes = new TextEncoder().encode(JSON.stringify(bundle, null, 2)).buffer;
  const start = performance.now();
  const length = JSON.stringify({ cmd: 'restore_desktop_backup', args: { bundle } }).length;
  return [length, performance.now() - start];`;

// Starts the restore with an inline call every 50 ms; the figures land on the window when the
// restore has answered and the last inline call with it.
const START_RESTORE = `
  const [every, from_bytes] = arguments;
  const host = window.__OSTRABEL_HOST__;
  const waits = [];
  let running = true;
  let in_flight = 0;
  const figures = { waits };
  window.__bench_figures = null;
  const tick = () => {
    if (!running) return;
    const start = performance.now();
    in_flight += 1;
    host.invoke('clear_pending_crash_report').then(() => waits.push(performance.now() - start),
      (e) => { figures.error = String(e); }).finally(() => { in_flight -= 1; finish(); });
  };
  const finish = () => { if (!running && in_flight === 0 && figures.restore_ms !== undefined) window.__bench_figures = figures; };
  const timer = setInterval(tick, every);
  tick();
  const start = performance.now();
  const given = from_bytes ? host.jsonText(window.__bench_bytes) : window.__bench_bundle;
  host.invoke('restore_desktop_backup', { bundle: given }).then(() => {}, (e) => { figures.error = String(e); }).finally(() => {
    figures.restore_ms = performance.now() - start;
    running = false;
    clearInterval(timer);
    finish();
  });
  return true;`;

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)] ?? NaN;
}

function figure(text: string): void {
  console.log(`[figures] ${text}`);
}

// Restores once, prints its figures and answers the longest wait of its inline calls.
async function restore_once(app: Desktop, round: number, from_bytes = false): Promise<number> {
  await app.execute(START_RESTORE, [INLINE_EVERY_MS, from_bytes]);
  const figures = await waitFor('the restore and its inline calls', 600_000, () =>
    app.execute<PageFigures | null>('return window.__bench_figures').then((f) => f ?? undefined),
  );
  if (figures.error) throw new Error(`restore ${round} failed: ${figures.error}`);
  const longest = Math.max(...figures.waits);
  figure(
    `restore ${round} of ${RECORDS.toLocaleString('en-US')} records${from_bytes ? " from a backup file's bytes" : ''}: restore ${figures.restore_ms.toFixed(0)} ms; ` +
      `inline command every ${INLINE_EVERY_MS} ms: longest wait ${longest.toFixed(0)} ms, median ${median(figures.waits).toFixed(1)} ms ` +
      `(${figures.waits.length} calls)`,
  );
  return longest;
}

describe.skipIf(!existsSync(desktopExecutable()))('desktop window during a large restore', () => {
  bench(
    `restore ${RECORDS.toLocaleString('en-US')} records while an inline command is called every ${INLINE_EVERY_MS} ms`,
    async () => {
      const app = await startDesktop();
      try {
        const db = await app.invoke<string>('sql.load', { url: 'sqlite:lindenvale.db' });
        for (const query of LOCAL_SCHEMA_STATEMENTS) await app.invoke('sql.execute', { db, query, values: [] });
        const [length, stringify_ms] = await app.execute<[number, number]>(BUILD_BUNDLE, [RECORDS]);
        figure(
          `restore message: ${(length / 1e6).toFixed(1)} MB of JSON text; the page's JSON.stringify of it: ${stringify_ms.toFixed(0)} ms`,
        );
        const longest: number[] = [];
        for (let round = 1; round <= 3; round += 1) longest.push(await restore_once(app, round));
        longest.push(await restore_once(app, 4, true));
        goal_line(
          `longest inline-command wait during a restore of ${RECORDS.toLocaleString('en-US')} records, over ${longest.length} restores`,
          Math.max(...longest),
          'ms',
          WAIT_GOAL_MS,
          'no figure given when the goal was set',
        );
        await waitFor('the restored records', 10_000, async () => {
          const rows = await app.invoke<{ n: number }[]>('sql.select', {
            db,
            query: 'SELECT COUNT(*) AS n FROM module_records',
            values: [],
          });
          return rows[0]?.n === RECORDS ? true : undefined;
        });
      } finally {
        await app.close();
      }
    },
    ONE_RUN,
  );
});
