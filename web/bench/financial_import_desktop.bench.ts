// The CSV import of 5,000 invoices with 10 line items each in the desktop program, through the
// real bridge (the whole action timed inside the page: reading, checks, totals, the batch insert
// and the workflow engine for every record), beside the same 5,000 records inserted directly into
// the same SQLite file in one transaction; then the same import once more with a rule that fires
// on every invoice (a run and a task written for each). Figures are printed beside their goal,
// never asserted. Skipped when the executable has not been built.
import { existsSync } from 'node:fs';
import { join, resolve } from 'node:path';
import Database from 'better-sqlite3';
import { build, type Rollup } from 'vite';
import { bench, describe } from 'vitest';
import { desktopExecutable, startDesktop } from '../e2e/desktop/harness';
import { recompute_document_totals } from '../src/finance/documents/document_totals';
import { parse_module_csv } from '../src/import/financial_csv/parse_module_csv';
import { financial_csv_columns } from '../src/finance/documents/financial_modules';
import { core_modules } from '../src/data/catalogue';
import type { ModuleDefinition } from '../src/data/catalogue/types';
import { INSERT_SQL } from './module_records';
import { goal_line } from './timing';

const ROWS = 5_000;
const ITEMS = 10;
const RUNS = 3;
const MEASURE = `import of ${ROWS.toLocaleString('en-US')} invoices with ${ITEMS} items each`;
const GOAL = 3;
const BEFORE = '12.4x, 19.2 s beside 1.5 s, with one read of the rules per record and every stored invoice read whole';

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
    const import_through_bridge = async (text: string): Promise<number> => {
      const outcome = await app.executeAsync<{ ms?: number; notice?: string; error?: string }>(
        `const done = arguments[arguments.length - 1];
         const module = window.__bench.core_modules.find((m) => m.id === 'invoices');
         const start = performance.now();
         window.__bench.import_financial_csv(arguments[0], module, new Blob([arguments[1]]))
           .then((result) => done({ ms: performance.now() - start, notice: result.notice }), (error) => done({ error: String(error) }));`,
        [workspace, text],
      );
      if (outcome.ms === undefined || outcome.notice !== `Imported ${ROWS} validated records as one batch.`) {
        throw new Error(outcome.error ?? outcome.notice);
      }
      return outcome.ms;
    };
    for (let run = 0; run <= RUNS; run += 1) {
      const ms = await import_through_bridge(csv_text(2 * run));
      console.log('BREAKDOWN', ms.toFixed(0), JSON.stringify(await app.execute('return globalThis.__t')));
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
      through.push(ms);
      direct.push(d);
    }
    const ratio = median(through) / median(direct);
    console.log(
      `[figures] ${MEASURE}: median through the bridge ${median(through).toFixed(0)} ms, ` +
        `direct SQLite ${median(direct).toFixed(0)} ms, ratio bridge/direct ${ratio.toFixed(1)} ` +
        `(${RUNS} runs after a warm-up; the bridge side includes reading, checks and the engine for 5,000 records)`,
    );
    goal_line(`${MEASURE}, through the bridge over direct SQLite`, ratio, 'x', GOAL, BEFORE);

    // A business rule that fires on every imported invoice: 5,000 runs and 5,000 tasks more.
    const ruled = await app.executeAsync<string>(
      `const done = arguments[arguments.length - 1];
       window.__bench.create_workflow({ workspace_id: arguments[0], name: 'Chase sent invoices', trigger_module: 'invoices',
         trigger_field: 'status', trigger_value: 'Sent', action_type: 'create_task',
         action_config_json: JSON.stringify({ task: 'Chase the invoice', due_days: '14' }), enabled: 1 })
         .then(() => done('ok'), (error) => done('failed: ' + String(error)));`,
      [workspace],
    );
    if (ruled !== 'ok') throw new Error(ruled);
    const with_rule = await import_through_bridge(csv_text(2 * RUNS + 2));
    const tasks = file
      .prepare("SELECT COUNT(*) AS n FROM module_records WHERE workspace_id = ? AND module_id = 'tasks'")
      .get(workspace) as { n: number };
    if (tasks.n !== ROWS) throw new Error(`the rule made ${tasks.n} tasks, not ${ROWS}`);
    console.log(
      `[figures] ${MEASURE} with a rule that fires on every invoice: through the bridge ${with_rule.toFixed(0)} ms ` +
        `(${ROWS.toLocaleString('en-US')} runs and tasks written besides), ${(with_rule / median(direct)).toFixed(1)}x the direct insert of the invoices alone`,
    );
    file.close();
  } finally {
    await app.close();
  }
}

describe.skipIf(!existsSync(desktopExecutable()))(MEASURE, () => {
  bench('through the real bridge beside direct SQLite', measure_all, {
    iterations: 1,
    time: 0,
    warmupIterations: 0,
    warmupTime: 0,
  });
});
