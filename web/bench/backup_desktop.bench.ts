// Backup at the speed of the disk: the page's export and restore of four businesses with 100,000
// records in all, and of one business in its fifth year, each run in the main window of the desktop executable through the real bridge, beside a
// `VACUUM INTO` copy of the same database file. The export is the backup file a person saves
// (save_backup_file: written by the host into the download folder; the bundle handed to the page
// whole, export_backup_bundle, is timed beside it and gives the file's text); the restore
// is that of the saved file chosen in the host's file chooser (its answer set through the test
// setting the harness gives the program): the host opens, checks and restores it by its handle
// (open_backup_file, restore_opened_backup), straight after the export. In each run, after it,
// the same file's bytes as the page read a chosen file until now (a Blob opened by
// open_backup_file and handed over by restore_opened_backup), so the two ways alternate. Memory of the program's processes is read
// after each restore. The goal: export plus
// restore within 5 times the copy (about 30 times before the bridge carried large answers in
// memory files). Figures are printed, never asserted. Skipped when the executable has not been
// built.
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import Database from 'better-sqlite3';
import { bench, describe } from 'vitest';
import { build, type Rollup } from 'vite';
import { desktopExecutable, startDesktop, waitFor } from '../e2e/desktop/harness';
import { in_page } from '../e2e/desktop/store_in_page';
import { seed_records } from './module_records';
import { seed_five_year_file } from './five_year_business';
import { resident_mb } from './process_memory';

const RECORDS = 100_000;
const RUNS = 3;
const GOAL = 5;
const BEFORE = 30;

const ONE_RUN = { iterations: 1, warmupIterations: 0, time: 0, warmupTime: 0 };
const FIVE_YEARS = 'ws_00000000-0000-4000-8000-000000050000';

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
        entry: resolve(import.meta.dirname, 'backup_entry.ts'),
        formats: ['iife'],
        name: '__ostrabel_backup',
      },
    },
  });
  const [result] = (Array.isArray(out) ? out : [out]) as Rollup.RollupOutput[];
  return `${result.output[0].code}\nwindow.__ostrabel_backup = __ostrabel_backup;`;
}

// Four businesses of 25,000 contacts or invoices each, written into the file; answers how many
// records were written.
function four_businesses(file: string): number {
  const db = new Database(file);
  try {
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
  } finally {
    db.close();
  }
  return RECORDS;
}

const CASES: [string, (file: string) => number][] = [
  [`${RECORDS.toLocaleString('en-US')} records`, four_businesses],
  ['a business of five years', (file) => seed_five_year_file(file, FIVE_YEARS, Date.now()).records],
];

describe.skipIf(!existsSync(desktopExecutable()))('desktop backup export and restore', () => {
  for (const [title, seed] of CASES) {
    bench(
      `export and restore ${title} beside VACUUM INTO`,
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
          const records = seed(file);
          const db = new Database(file);

          const vacuum: number[] = [];
          for (let i = 0; i < RUNS; i += 1) {
            const start = performance.now();
            db.exec(`VACUUM INTO '${join(copies, `copy-${i}.db`)}'`);
            vacuum.push(performance.now() - start);
          }
          db.close();

          await app.execute(await transfer_bundle());
          // One export and one restore per script, each well within the driver's limit.
          const times: {
            export_ms: number;
            file_ms: number;
            open_ms: number;
            restore_ms: number;
            bytes_mb: number;
            choose_ms: number;
            host_open_ms: number;
            host_restore_ms: number;
            host_mb: number;
          }[] = [];
          for (let i = 0; i < RUNS; i += 1) {
            const export_ms = await in_page<number>(
              app,
              `const start = performance.now();
            const bundle = await window.__ostrabel_backup.export_backup_bundle();
            const ms = performance.now() - start;
            if (bundle.records.length !== args[0]) throw new Error('exported ' + bundle.records.length + ' records');
            window.__bench_file_text = JSON.stringify(bundle, null, 2);
            return ms;`,
              [records],
            );
            // The export a person makes: the backup file, written by the host into the download
            // folder straight from the rows; the page holds none of it.
            const { file_ms, path } = await in_page<{ file_ms: number; path: string }>(
              app,
              `const start = performance.now();
            const path = await window.__ostrabel_backup.save_backup_file('bench-export-' + args[0] + '.json');
            return { file_ms: performance.now() - start, path };`,
              [i],
            );
            // The same file chosen in the host's chooser: the page holds its handle only. It comes
            // straight after the export, as a person's restore does: a restore a moment before would
            // still be copying its log into the file (which it does after it answers) while this one
            // opens, which no person's two restores, a confirmation apart, run into.
            app.chooseFile(path);
            const host_path = await in_page<{ choose_ms: number; open_ms: number; restore_ms: number }>(
              app,
              `const backup = window.__ostrabel_backup;
            const start = performance.now();
            const chosen = await backup.choose_backup_on_host('backup');
            const picked = performance.now();
            const file = await backup.open_backup_file(chosen);
            const opened = performance.now();
            await backup.restore_opened_backup(file);
            return { choose_ms: picked - start, open_ms: opened - picked, restore_ms: performance.now() - opened };`,
            );
            const host_mb = resident_mb(app.pid);
            const { open_ms, restore_ms } = await in_page<{ open_ms: number; restore_ms: number }>(
              app,
              `const backup = window.__ostrabel_backup;
            // The chosen file: its bytes, as the file dialog hands them over.
            const chosen = new Blob([window.__bench_file_text]);
            const start = performance.now();
            const file = await backup.open_backup_file(chosen);
            const opened = performance.now();
            await backup.restore_opened_backup(file);
            return { open_ms: opened - start, restore_ms: performance.now() - opened };`,
            );
            const bytes_mb = resident_mb(app.pid);
            times.push({
              export_ms,
              file_ms,
              open_ms,
              restore_ms,
              bytes_mb,
              choose_ms: host_path.choose_ms,
              host_open_ms: host_path.open_ms,
              host_restore_ms: host_path.restore_ms,
              host_mb,
            });
          }
          // What a restore of the same file cost the page before it handed the host the text: the
          // row check and the JSON text of the bundle written anew for the call; and that restore
          // as a whole, in the same run.
          const before = await in_page<{
            check_ms: number;
            stringify_ms: number;
            mb: number;
            bundle_restore_ms: number;
            text_open_ms: number;
            text_restore_ms: number;
          }>(
            app,
            `const backup = window.__ostrabel_backup;
          const host = window.__OSTRABEL_HOST__;
          // The chosen file read as text and handed over as that text, as the page did before.
          const chosen = new Blob([window.__bench_file_text]);
          let begun = performance.now();
          const read = await chosen.text();
          JSON.parse(read);
          const text_open_ms = performance.now() - begun;
          begun = performance.now();
          await host.invoke('restore_desktop_backup', { bundle: host.jsonText(read) });
          const text_restore_ms = performance.now() - begun;
          const bundle = JSON.parse(window.__bench_file_text);
          let start = performance.now();
          backup.check_backup_bundle(bundle);
          const check_ms = performance.now() - start;
          start = performance.now();
          const text = JSON.stringify({ cmd: 'restore_desktop_backup', args: { bundle } });
          const stringify_ms = performance.now() - start;
          const mb = window.__bench_file_text.length / 1e6;
          start = performance.now();
          await backup.restore_backup_bundle(JSON.parse(window.__bench_file_text));
          const bundle_restore_ms = performance.now() - start;
          window.__bench_file_text = null;
          return { check_ms, stringify_ms: text.length ? stringify_ms : 0, mb, bundle_restore_ms, text_open_ms, text_restore_ms };`,
          );
          // The bridge writes a large call over several turns of the page: what one turn costs here.
          const turn_ms = await in_page<number>(
            app,
            `const start = performance.now();
          for (let i = 0; i < 20; i += 1) await new Promise((resolve) => setTimeout(resolve, 0));
          return (performance.now() - start) / 20;`,
          );
          console.log(`[figures] one turn of the page (setTimeout 0) in the desktop window: ${turn_ms.toFixed(1)} ms`);
          const bundle_ms = median(times.map((t) => t.export_ms));
          const export_ms = median(times.map((t) => t.file_ms));
          const open_ms = median(times.map((t) => t.open_ms));
          const restore_ms = median(times.map((t) => t.restore_ms));
          const copy_ms = median(vacuum);
          console.log(
            `[figures] the same file as the page read and handed it over before (as text): open ${before.text_open_ms.toFixed(0)} ms, ` +
              `text to the host and its restore ${before.text_restore_ms.toFixed(0)} ms; ` +
              `ratio with this run's export ${((export_ms + before.text_open_ms + before.text_restore_ms) / copy_ms).toFixed(1)}`,
          );
          const choose_ms = median(times.map((t) => t.choose_ms));
          const host_open_ms = median(times.map((t) => t.host_open_ms));
          const host_restore_ms = median(times.map((t) => t.host_restore_ms));
          const bytes_ratio = (export_ms + open_ms + restore_ms) / copy_ms;
          const ratio = (export_ms + choose_ms + host_open_ms + host_restore_ms) / copy_ms;
          console.log(
            `[figures] restore of the saved file, alternated in each run (median of ${RUNS}): its bytes read in the page ` +
              `(as before) open ${open_ms.toFixed(0)} + restore ${restore_ms.toFixed(0)} ms, ratio ${bytes_ratio.toFixed(1)}; ` +
              `chosen in the host's chooser: choice ${choose_ms.toFixed(0)} + open and check on the host ` +
              `${host_open_ms.toFixed(0)} + restore ${host_restore_ms.toFixed(0)} ms, ratio ${ratio.toFixed(1)}; ` +
              `runs ${times.map((t) => `${(t.open_ms + t.restore_ms).toFixed(0)}/${(t.choose_ms + t.host_open_ms + t.host_restore_ms).toFixed(0)}`).join(', ')} ms`,
          );
          console.log(
            `[figures] memory of the program's processes after the restore: from the page's bytes ` +
              `${median(times.map((t) => t.bytes_mb)).toFixed(0)} MB, from the host's chosen file ` +
              `${median(times.map((t) => t.host_mb)).toFixed(0)} MB (median; the host path runs first in each run)`,
          );
          console.log(
            `[figures] restore stages of a ${before.mb.toFixed(1)} MB backup file: open (parse, shape) ${open_ms.toFixed(0)} ms; ` +
              `text to the host and its restore ${restore_ms.toFixed(0)} ms; no longer run in the page: row check ` +
              `${before.check_ms.toFixed(0)} ms, JSON text of the parsed bundle ${before.stringify_ms.toFixed(0)} ms; ` +
              `the same file restored as a parsed bundle (parse, check, call) ${before.bundle_restore_ms.toFixed(0)} ms`,
          );
          console.log(
            `[figures] export as the backup file a person saves (save_backup_file) ${export_ms.toFixed(0)} ms; ` +
              `the bundle handed to the page whole (export_backup_bundle: written, carried, parsed) ${bundle_ms.toFixed(0)} ms`,
          );
          console.log(
            `[goal] backup of ${title} in the desktop window: export ${export_ms.toFixed(0)} ms, ` +
              `restore ${(choose_ms + host_open_ms + host_restore_ms).toFixed(0)} ms; VACUUM INTO ${copy_ms.toFixed(0)} ms; ` +
              `ratio ${ratio.toFixed(1)} (goal ${GOAL}, about ${BEFORE} before) — goal ${ratio <= GOAL ? 'met' : 'not met'}`,
          );
          if (ratio > GOAL)
            console.log(
              `[figures] what is left: the restore (${(host_open_ms + host_restore_ms).toFixed(0)} ms: the file checked ` +
                `once before the question, its rows read again only to be inserted; bench_backup times the host's part alone) and the export ` +
                `(${export_ms.toFixed(0)} ms: the snapshot written into the backup file)`,
            );
        } finally {
          rmSync(copies, { recursive: true, force: true });
          await app.close();
        }
      },
      ONE_RUN,
    );
  }
});
