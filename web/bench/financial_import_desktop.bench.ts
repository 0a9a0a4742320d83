// The CSV import of 5,000 invoices with 10 line items each in the desktop program, through the
// real bridge (the whole action timed inside the page: reading, checks, totals, the batch insert
// and one workflow-engine run per record), beside the same 5,000 records inserted directly into
// the same SQLite file in one transaction. Figures are printed, never asserted.
import { join, resolve } from 'node:path';
import Database from 'better-sqlite3';
import { build, type Rollup } from 'vite';
import { bench, describe } from 'vitest';
import { startDesktop } from '../e2e/desktop/harness';
import { recompute_document_totals } from '../src/finance/documents/document_totals';
import { parse_module_csv } from '../src/import/financial_csv/parse_module_csv';
import { financial_csv_columns } from '../src/finance/documents/financial_modules';
import { core_modules } from '../src/data/catalogue';
import type { ModuleDefinition } from '../src/data/catalogue/types';
import { INSERT_SQL } from './module_records';

const ROWS = 5_000;
const ITEMS = 10;
const RUNS = 3;
const MEASURE = `import of ${ROWS.toLocaleString('en-US')} invoices with ${ITEMS} items each`;

function csv_text(round: number): string {
  const lines = ['number,customer,due_date,status,tax_rate,line_items'];
  for (let i = 0; i < ROWS; i += 1) {
    const items = Array.from({ length: ITEMS }, (_, k) => ({
      description: `Item ${k}`,
      quantity: String((k % 3) + 1),
      rate: `${k + 4}.5`,
    }));
    lines.push(`R${round}-INV-${i},Customer ${i},2026-03-01,Sent,8.25,"${JSON.stringify(items).replace(/"/g, '""')}"`);
  }
  return lines.join('\n');
}

async function page_bundle(): Promise<string> {
  const out = await build({
    configFile: false,
    logLevel: 'silent',
    mode: 'production',
    define: { 'process.env.NODE_ENV': '"production"' },
    build: {
      write: false,
      minify: false,
      lib: { entry: resolve(import.meta.dirname, 'financial_import_entry.ts'), formats: ['iife'], name: '__bench' },
    },
  });
  const [result] = (Array.isArray(out) ? out : [out]) as Rollup.RollupOutput[];
  return `${result.output[0].code}\nwindow.__bench = __bench;`;
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

let measured = false;

async function measure_all(): Promise<void> {
  if (measured) return;
  measured = true;
  const app = await startDesktop();
  try {
    await app.execute(await page_bundle());
    const workspace = await app.executeAsync<string>(
      `const done = arguments[arguments.length - 1];
       (async () => { await window.__bench.create_local_schema(); return (await window.__bench.create_workspace('Bench Salon', 'Hair Salon')).id; })()
         .then(done, (error) => done('failed: ' + String(error)));`,
    );
    if (workspace.startsWith('failed')) throw new Error(workspace);
    const file = new Database(join(app.dataDir, 'lindenvale.db'));
    file.pragma('busy_timeout = 10000');
    const invoices = core_modules.find((module) => module.id === 'invoices') as ModuleDefinition;
    const through: number[] = [];
    const direct: number[] = [];
    for (let run = 0; run <= RUNS; run += 1) {
      const text = csv_text(2 * run);
      const outcome = await app.executeAsync<{ ms?: number; notice?: string; error?: string }>(
        `const done = arguments[arguments.length - 1];
         const module = window.__bench.core_modules.find((m) => m.id === 'invoices');
         const start = performance.now();
         window.__bench.import_financial_csv(arguments[0], module, new Blob([arguments[1]]))
           .then((result) => done({ ms: performance.now() - start, notice: result.notice }), (error) => done({ error: String(error) }));`,
        [workspace, text],
      );
      if (outcome.ms === undefined || !outcome.notice?.startsWith('Imported')) {
        throw new Error(outcome.error ?? outcome.notice);
      }
      const rows = parse_module_csv(csv_text(2 * run + 1), { allowedHeaders: financial_csv_columns(invoices) }).rows;
      const start = performance.now();
      const at = new Date().toISOString();
      const insert = file.prepare(INSERT_SQL);
      file.transaction(() => {
        rows.forEach((data, i) => {
          const row = recompute_document_totals('invoices', data);
          insert.run(`rec_direct_${run}_${i}`, workspace, 'invoices', JSON.stringify(row), at, at);
        });
      })();
      const d = performance.now() - start;
      if (run === 0) continue; // warm-up
      through.push(outcome.ms);
      direct.push(d);
    }
    file.close();
    console.log(
      `[figures] ${MEASURE}: median through the bridge ${median(through).toFixed(0)} ms, ` +
        `direct SQLite ${median(direct).toFixed(0)} ms, ratio bridge/direct ${(median(through) / median(direct)).toFixed(1)} ` +
        `(${RUNS} runs after a warm-up; the bridge side includes reading, checks and 5,000 engine runs)`,
    );
  } finally {
    await app.close();
  }
}

describe(MEASURE, () => {
  bench('through the real bridge beside direct SQLite', measure_all, {
    iterations: 1,
    time: 0,
    warmupIterations: 0,
    warmupTime: 0,
  });
});
