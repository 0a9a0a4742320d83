// Backup at the speed of the disk: the page's export and restore of a business with 100,000
// records (export_backup_bundle and restore_backup_bundle, run in the main window of the
// desktop executable through the real bridge), beside a `VACUUM INTO` copy of the same
// database file. The goal: export plus restore within 5 times the copy (about 30 times before
// the bridge carried large answers in memory files). Figures are printed, never asserted.
// Skipped when the executable has not been built.
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import Database from 'better-sqlite3';
import { bench, describe } from 'vitest';
import { build, type Rollup } from 'vite';
import { desktopExecutable, startDesktop, waitFor } from '../e2e/desktop/harness';
import { in_page } from '../e2e/desktop/store_in_page';
import { seed_records } from './module_records';

const RECORDS = 100_000;
const RUNS = 3;
const GOAL = 5;
const BEFORE = 30;

const ONE_RUN = { iterations: 1, warmupIterations: 0, time: 0, warmupTime: 0 };

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// The page's backup entry points as one script that puts them on `window.__ostrabel_backup`.
async function transfer_bundle(): Promise<string> {
  const out = await build({
    configFile: false,
    logLevel: 'silent',
    build: {
      write: false,
      minify: false,
      lib: {
        entry: resolve(import.meta.dirname, '..', 'src', 'backup', 'backup_transfer.ts'),
        formats: ['iife'],
        name: '__ostrabel_backup',
      },
    },
  });
  const [result] = (Array.isArray(out) ? out : [out]) as Rollup.RollupOutput[];
  return `${result.output[0].code}\nwindow.__ostrabel_backup = __ostrabel_backup;`;
}

describe.skipIf(!existsSync(desktopExecutable()))(
  `desktop backup of ${RECORDS.toLocaleString('en-US')} records`,
  () => {
    bench(
      'export and restore beside VACUUM INTO',
      async () => {
        const app = await startDesktop();
        const copies = mkdtempSync(join(tmpdir(), 'ostrabel-vacuum-'));
        try {
          // The first-business gate prepares the schema; the business is written straight into the file.
          await waitFor(
            'the first-business form',
            60_000,
            async () =>
              (await app.execute<boolean>("return document.body.innerText.includes('Open my workspace')")) || undefined,
          );
          const file = join(app.dataDir, 'lindenvale.db');
          const db = new Database(file);
          const workspaces = ['ws_bench_1', 'ws_bench_2', 'ws_bench_3', 'ws_bench_4'];
          for (const id of workspaces)
            db.prepare('INSERT INTO workspaces (id, name, industry, created_at) VALUES (?, ?, ?, ?)').run(
              id,
              `Business ${id}`,
              'Plumber',
              '2026-01-01T00:00:00.000Z',
            );
          for (const [index, id] of workspaces.entries())
            seed_records(db, id, index % 2 ? 'invoices' : 'contacts', RECORDS / workspaces.length);

          const vacuum: number[] = [];
          for (let i = 0; i < RUNS; i += 1) {
            const start = performance.now();
            db.exec(`VACUUM INTO '${join(copies, `copy-${i}.db`)}'`);
            vacuum.push(performance.now() - start);
          }
          db.close();

          await app.execute(await transfer_bundle());
          // One export and one restore per script, each well within the driver's limit.
          const times: { export_ms: number; restore_ms: number }[] = [];
          for (let i = 0; i < RUNS; i += 1) {
            const export_ms = await in_page<number>(
              app,
              `const start = performance.now();
            window.__bench_bundle = await window.__ostrabel_backup.export_backup_bundle();
            const ms = performance.now() - start;
            if (window.__bench_bundle.records.length !== args[0]) throw new Error('exported ' + window.__bench_bundle.records.length + ' records');
            return ms;`,
              [RECORDS],
            );
            const restore_ms = await in_page<number>(
              app,
              `const start = performance.now();
            await window.__ostrabel_backup.restore_backup_bundle(window.__bench_bundle);
            window.__bench_bundle = null;
            return performance.now() - start;`,
            );
            times.push({ export_ms, restore_ms });
          }
          const export_ms = median(times.map((t) => t.export_ms));
          const restore_ms = median(times.map((t) => t.restore_ms));
          const copy_ms = median(vacuum);
          const ratio = (export_ms + restore_ms) / copy_ms;
          console.log(
            `[figures] backup of ${RECORDS.toLocaleString('en-US')} records in the desktop window: export ${export_ms.toFixed(0)} ms, ` +
              `restore ${restore_ms.toFixed(0)} ms; VACUUM INTO ${copy_ms.toFixed(0)} ms; ` +
              `ratio ${ratio.toFixed(1)} (goal ${GOAL}, about ${BEFORE} before) — goal ${ratio <= GOAL ? 'met' : 'not met'}`,
          );
        } finally {
          rmSync(copies, { recursive: true, force: true });
          await app.close();
        }
      },
      ONE_RUN,
    );
  },
);
