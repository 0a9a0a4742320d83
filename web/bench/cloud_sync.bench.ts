// Cloud synchronisation of a business in its fifth year (10,000 contacts, 20,000 invoices with
// their ledgers and 20,000 appointments) through the hosted gateway and PostgreSQL: the first
// sync that sends the browser's business up, the first sync of a new device that brings it all
// down, and the forced pass of every 60 s when nothing changed. Each beside reading the same rows
// of the five tables straight through `pg` (ratio), the keyset pages alone ("pages only": what the
// gateway and transport take, apart from the merge), and the heap the engine holds during the
// first download (Node's V8 heap, the engine the page runs on). Needs the cluster of
// hosted/tools/with-postgres.sh (bench/run.sh starts one).
import { createRequire } from 'node:module';
import { bench, describe } from 'vitest';
import { read_cloud_snapshot, run_cloud_sync } from '../src/account/cloud/sync';
import { empty_snapshot, type DataSnapshot } from '../src/account/cloud/sync/types';
import { COLLECTION_TABLES } from '../src/account/cloud/sync/tables';
import type { ModuleRecord } from '../src/data/types';
import { install_engine_in_node, sign_in } from '../e2e/support/engine_in_node';
import { startHostedBackend, type HostedBackend } from '../e2e/support/hosted_backend';
import { five_year_rows } from './five_year_business';
import { bench_options, once, print_figures, timed } from './timing';

const MODULES = new Set(['contacts', 'invoices', 'calendar']);
const PASSWORD = 'bench owner password';
const WORKSPACE = 'ws_five_years';
const DATABASE = `bench_cloud_sync_${process.pid}`;
const FIRST_UPLOAD = 'cloud sync: first sync sending a five-year business (50,000 records)';
const FIRST_DOWNLOAD = 'cloud sync: first sync of a new device bringing the five-year business down';
const UNCHANGED = 'cloud sync: forced 60 s pass with nothing changed';

interface PgClient {
  connect(): Promise<void>;
  query(text: string): Promise<{ rows: unknown[] }>;
  end(): Promise<void>;
}
type PgModule = { Client: new (config: { host: string; database: string; user: string }) => PgClient };

/** `pg` as the hosted backend installs it. */
const pg = createRequire(new URL('../../hosted/package.json', import.meta.url))('pg') as PgModule;

/** The business's records, as a browser that holds them would keep them. */
function business_snapshot(): DataSnapshot {
  const now = Date.UTC(2026, 11, 1);
  const records: ModuleRecord[] = five_year_rows(now)
    .filter((row) => MODULES.has(row.module_id))
    .map((row) => {
      const at = new Date(row.at).toISOString();
      // One crew per appointment: a valid business has no overlapping bookings.
      const data = row.module_id === 'calendar' ? { ...row.data, crew: `Crew ${row.id}` } : row.data;
      return {
        id: row.id,
        workspace_id: WORKSPACE,
        module_id: row.module_id,
        data_json: JSON.stringify(data),
        created_at: at,
        updated_at: at,
      };
    });
  return {
    ...empty_snapshot(),
    workspaces: [
      { id: WORKSPACE, name: 'Five Years Plumbing', industry: 'Plumber', created_at: new Date(now).toISOString() },
    ],
    records,
    settings: [{ workspace_id: WORKSPACE, setting_key: 'currency', setting_value: 'USD' }],
  };
}

/** Reads the five tables in key order, the same columns, straight through `pg`. */
async function read_direct(client: PgClient): Promise<number> {
  let rows = 0;
  for (const { table, columns, conflict_keys } of Object.values(COLLECTION_TABLES)) {
    const result = await client.query(
      `SELECT ${columns.join(', ')} FROM public.${table} ORDER BY ${conflict_keys.split(',').join(', ')}`,
    );
    rows += result.rows.length;
  }
  return rows;
}

/** The largest heap seen while the work runs, over the heap before it. */
async function peak_heap_growth(work: () => Promise<unknown>): Promise<number> {
  const before = process.memoryUsage().heapUsed;
  let peak = before;
  const sampler = setInterval(() => {
    peak = Math.max(peak, process.memoryUsage().heapUsed);
  }, 5);
  try {
    await work();
  } finally {
    clearInterval(sampler);
  }
  return Math.max(peak, process.memoryUsage().heapUsed) - before;
}

const mb = (bytes: number) => `${(bytes / 1024 / 1024).toFixed(0)} MB`;

let hosted: HostedBackend | null = null;
let direct: PgClient | null = null;

const setup = once(async () => {
  process.env.OSTRABEL_DATABASE = DATABASE;
  hosted = await startHostedBackend();
  install_engine_in_node(hosted);
  await hosted.control('POST', 'seed', { users: [{ email: 'owner@five-years.test', password: PASSWORD }] });
  direct = new pg.Client({ host: process.env.OSTRABEL_PG_HOST ?? '', database: DATABASE, user: 'postgres' });
  await direct.connect();
  const local = business_snapshot();
  const owner = await sign_in(hosted, 'owner@five-years.test', PASSWORD);
  // The browser that held the business sends it up once.
  await timed(FIRST_UPLOAD, 'store', () => run_cloud_sync(local, owner, empty_snapshot()));
  return { owner, local, client: direct };
});

async function stop() {
  await direct?.end();
  await hosted?.stop();
  direct = null;
  hosted = null;
}

describe.skipIf(!process.env.OSTRABEL_PG_HOST)('cloud synchronisation of a five-year business', () => {
  bench(
    'first sync of a new device (download)',
    async () => {
      const { owner, client } = await setup();
      let rows = 0;
      await timed(FIRST_DOWNLOAD, 'direct', async () => {
        rows = await read_direct(client);
      });
      // The keyset pages of the five tables alone, without the tombstones, merge or checks.
      await timed(FIRST_DOWNLOAD, 'pages only', () => read_cloud_snapshot(owner));
      let merged: DataSnapshot = empty_snapshot();
      const growth = await peak_heap_growth(() =>
        timed(FIRST_DOWNLOAD, 'store', async () => {
          merged = (await run_cloud_sync(empty_snapshot(), owner, empty_snapshot())).snapshot;
        }),
      );
      heap_samples.push(growth);
      if (merged.records.length + 2 !== rows)
        throw new Error(`read ${merged.records.length} records of ${rows - 2} rows`);
    },
    bench_options(3, FIRST_DOWNLOAD, async () => {
      print_figures(FIRST_UPLOAD);
      const sorted = [...heap_samples].sort((a, b) => a - b);
      console.log(
        `[figures] cloud sync: heap growth during the first download: median ${mb(sorted[Math.floor(sorted.length / 2)])}, largest ${mb(sorted[sorted.length - 1])}`,
      );
    }),
  );

  bench(
    'forced pass with nothing changed',
    async () => {
      const { owner, local, client } = await setup();
      await timed(UNCHANGED, 'direct', () => read_direct(client));
      await timed(UNCHANGED, 'store', async () => {
        const out = await run_cloud_sync(local, owner, local);
        if (out.conflicts.length > 0) throw new Error('an unchanged pass found conflicts');
      });
    },
    bench_options(5, UNCHANGED, stop),
  );
});

const heap_samples: number[] = [];
