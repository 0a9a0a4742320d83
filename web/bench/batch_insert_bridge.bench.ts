// A batch insert of 5,000 records through the real bridge of the desktop executable (timed
// inside the page, from the call to its answer), beside the same 5,000 inserts done directly
// on the same SQLite file in one transaction. Figures are printed, never asserted.
import { join } from 'node:path';
import Database from 'better-sqlite3';
import { bench, describe } from 'vitest';
import { startDesktop, type Desktop } from '../e2e/desktop/harness';
import { LOCAL_SCHEMA_STATEMENTS } from '../src/data/store/schema';
import { bench_options } from './timing';

const BATCH = 5_000;
const WORKSPACE = 'ws_batch_bench';
const MEASURE = `batch insert of ${BATCH.toLocaleString('en-US')} records`;
const INSERT_SQL =
  'INSERT INTO module_records (id, workspace_id, module_id, data_json, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)';

type Row = {
  id: string;
  workspace_id: string;
  module_id: string;
  data_json: string;
  created_at: string;
  updated_at: string;
};

// The rows of one batch. The page builds them with this same function (sent as its source).
function build_rows(round: number, count: number, workspace: string): Row[] {
  const at = new Date().toISOString();
  const rows: Row[] = [];
  for (let i = 0; i < count; i += 1) {
    rows.push({
      id: `rec_batch_${round}_${i}`,
      workspace_id: workspace,
      module_id: 'contacts',
      data_json: JSON.stringify({
        name: `Customer ${i}`,
        email: `customer${i}@example.com`,
        phone: `555-${String(i).padStart(6, '0')}`,
        status: i % 3 === 0 ? 'lead' : 'active',
        notes: 'Prefers morning visits; gate code at the side door.',
      }),
      created_at: at,
      updated_at: at,
    });
  }
  return rows;
}

interface Session {
  app: Desktop;
  db: string;
  file: Database.Database;
}

async function open_session(): Promise<Session> {
  const app = await startDesktop();
  const db = await app.invoke<string>('sql.load', { url: 'sqlite:lindenvale.db' });
  for (const query of LOCAL_SCHEMA_STATEMENTS) await app.invoke('sql.execute', { db, query, values: [] });
  await app.invoke('sql.execute', {
    db,
    query: 'INSERT INTO workspaces (id, name, industry, created_at) VALUES (?, ?, ?, ?)',
    values: [WORKSPACE, 'Bench Co', 'Retail', new Date().toISOString()],
  });
  const file = new Database(join(app.dataDir, 'lindenvale.db'));
  file.pragma('foreign_keys = ON');
  file.pragma('busy_timeout = 10000');
  return { app, db, file };
}

function empty_batch_rows(s: Session): Promise<unknown> {
  return s.app.invoke('sql.execute', {
    db: s.db,
    query: 'DELETE FROM module_records WHERE workspace_id = ?',
    values: [WORKSPACE],
  });
}

/** The page builds the rows, then times the command from the call to its answer. */
async function through_the_bridge(s: Session, round: number): Promise<number> {
  await empty_batch_rows(s);
  const outcome = await s.app.executeAsync<{ ms?: number; error?: string }>(
    `const done = arguments[arguments.length - 1];
     const rows = (${build_rows.toString()})(arguments[0], arguments[1], arguments[2]);
     const start = performance.now();
     window.__OSTRABEL_HOST__.invoke('insert_desktop_records_batch', { workspaceId: arguments[2], records: rows })
       .then(() => done({ ms: performance.now() - start }), (error) => done({ error: String(error) }));`,
    [round, BATCH, WORKSPACE],
  );
  if (outcome.ms === undefined) throw new Error(outcome.error);
  return outcome.ms;
}

async function direct_sqlite(s: Session, round: number): Promise<number> {
  await empty_batch_rows(s);
  const rows = build_rows(round, BATCH, WORKSPACE);
  const start = performance.now();
  const insert = s.file.prepare(INSERT_SQL);
  s.file.transaction(() => {
    for (const r of rows) insert.run(r.id, r.workspace_id, r.module_id, r.data_json, r.created_at, r.updated_at);
  })();
  return performance.now() - start;
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const RUNS = 10;

// All runs happen inside the first call, which starts and closes the desktop: the runner calls
// a benchmark more often than its iterations and awaits no hook after it, and the desktop's
// processes must not outlive the worker. Later calls do nothing.
let measured = false;

async function measure_all(): Promise<void> {
  if (measured) return;
  measured = true;
  const session = await open_session();
  try {
    const bridge: number[] = [];
    const direct: number[] = [];
    for (let run = 0; run <= RUNS; run += 1) {
      const b = await through_the_bridge(session, 2 * run);
      const d = await direct_sqlite(session, 2 * run + 1);
      if (run === 0) continue; // warm-up
      bridge.push(b);
      direct.push(d);
    }
    console.log(
      `[figures] ${MEASURE}: median through the bridge ${median(bridge).toFixed(2)} ms, ` +
        `direct SQLite ${median(direct).toFixed(2)} ms, ratio bridge/direct ${(median(bridge) / median(direct)).toFixed(2)} ` +
        `(${RUNS} runs after a warm-up)`,
    );
  } finally {
    session.file.close();
    await session.app.close();
  }
}

describe('batch record insert (desktop executable under a virtual display)', () => {
  bench(`${MEASURE}: through the bridge, then directly on SQLite`, measure_all, bench_options(1));
});
