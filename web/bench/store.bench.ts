// @vitest-environment jsdom
// The data store at business scale. Figures are printed, never asserted.
//
// Desktop back end: the page's store over the SQL service stand-in of the page tests (a
// better-sqlite3 adapter in Node that passes every argument and answer through JSON, as the
// bridge does), beside the same statements run directly on the same SQLite file; the ratio
// is store time over direct time. Browser back end: the record store in IndexedDB (the
// in-memory IndexedDB of the page tests) holding 20,000 records.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { bench, describe } from 'vitest';
import { IDBFactory } from 'fake-indexeddb';
import { install_fake_desktop_host, type FakeDesktopHost } from '../src/test/fake_desktop_host';
import {
  create_local_schema,
  create_module_record,
  create_workspace,
  list_module_records,
  replace_record_store,
  update_module_record,
} from '../src/data/store';
import { new_prefixed_id, now_iso } from '../src/data/ids';
import { bench_options, once, record_time, timed } from './timing';
import { contact, direct_compare_and_swap, INSERT_SQL, LIST_SQL, record_rows, seed_records } from './module_records';

const MODULE = 'contacts';

// Benchmark files run no suite hooks: each part sets itself up on first use, and the
// browser part takes the desktop host away first.
let host: FakeDesktopHost | null = null;
let folder = '';

function leave_desktop(): void {
  host?.uninstall();
  host = null;
  if (folder) rmSync(folder, { recursive: true, force: true });
  folder = '';
}

process.on('exit', leave_desktop);

const SIZES = [5_000, 10_000, 20_000];

const desktop = once(async () => {
  folder = mkdtempSync(join(tmpdir(), 'ostrabel-store-bench-'));
  host = install_fake_desktop_host({ path: join(folder, 'lindenvale.db') });
  const db = host.database();
  await create_local_schema();
  const lists = new Map<number, string>();
  for (const size of SIZES) {
    const ws = await create_workspace(`List ${size}`, 'Retail');
    lists.set(size, ws.id);
    seed_records(db, ws.id, MODULE, size);
    seed_records(db, ws.id, 'tasks', 2_000);
  }
  const writes = (await create_workspace('Writes', 'Retail')).id;
  const cas_rows = seed_records(db, writes, 'jobs', 2_000);
  return {
    db,
    lists,
    writes,
    cas: cas_rows.slice(0, 1_000).map((r) => ({ id: r.id, text: r.data_json })),
    cas_direct: new Map(cas_rows.slice(1_000).map((r) => [r.id, r.data_json])),
  };
});

let round = 0;

describe('desktop back end (better-sqlite3 adapter, JSON round trip as through the bridge)', () => {
  for (const size of SIZES) {
    const measure = `desktop: list ${size.toLocaleString('en-US')} records of one module`;
    bench(
      `list ${size.toLocaleString('en-US')} records: store`,
      async () => {
        const d = await desktop();
        await timed(measure, 'store', () => list_module_records(d.lists.get(size) as string, MODULE));
      },
      bench_options(10),
    );
    bench(
      `list ${size.toLocaleString('en-US')} records: direct SQLite`,
      async () => {
        const d = await desktop();
        record_time(measure, 'direct', () => d.db.prepare(LIST_SQL).all(d.lists.get(size), MODULE));
      },
      bench_options(10, measure),
    );
  }

  const creates = 'desktop: create 1,000 records';
  bench(
    'create 1,000 records: store',
    async () => {
      const d = await desktop();
      await timed(creates, 'store', async () => {
        for (let i = 0; i < 1_000; i += 1) await create_module_record(d.writes, 'notes', contact(i));
      });
    },
    bench_options(3),
  );
  bench(
    'create 1,000 records: direct SQLite',
    async () => {
      const d = await desktop();
      record_time(creates, 'direct', () => {
        const insert = d.db.prepare(INSERT_SQL);
        for (let i = 0; i < 1_000; i += 1) {
          const at = now_iso();
          insert.run(new_prefixed_id('rec'), d.writes, 'notes', JSON.stringify(contact(i)), at, at);
        }
      });
    },
    bench_options(3, creates),
  );

  const updates = 'desktop: 1,000 compare-and-swap updates';
  bench(
    '1,000 compare-and-swap updates: store',
    async () => {
      const d = await desktop();
      round += 1;
      await timed(updates, 'store', async () => {
        for (const entry of d.cas) {
          const next = { ...contact(0), status: `round ${round}` };
          await update_module_record(entry.id, next, entry.text);
          entry.text = JSON.stringify(next);
        }
      });
    },
    bench_options(3),
  );
  bench(
    '1,000 compare-and-swap updates: direct SQLite',
    async () => {
      const d = await desktop();
      round += 1;
      record_time(updates, 'direct', () => {
        direct_compare_and_swap(d.db, d.cas_direct, () => JSON.stringify({ ...contact(0), status: `round ${round}` }));
      });
    },
    bench_options(3, updates),
  );
});

const BROWSER_WS = 'ws_browser_bench';

const browser = once(async () => {
  leave_desktop();
  localStorage.clear();
  globalThis.indexedDB = new IDBFactory();
  const rows = [...record_rows(BROWSER_WS, MODULE, 20_000), ...record_rows(BROWSER_WS, 'tasks', 2_000)];
  await replace_record_store(rows);
  return { cas: rows.slice(0, 20).map((r) => ({ id: r.id, text: r.data_json })) };
});

describe('browser back end (record store in an in-memory IndexedDB, 22,000 records stored)', () => {
  const list = 'browser: list 20,000 records of one module';
  bench(
    'list 20,000 records of one module',
    async () => {
      await browser();
      await timed(list, 'store', () => list_module_records(BROWSER_WS, MODULE));
    },
    bench_options(10, list),
  );

  const create = 'browser: create one record';
  bench(
    'create one record',
    async () => {
      await browser();
      await timed(create, 'store', () => create_module_record(BROWSER_WS, 'notes', contact(1)));
    },
    bench_options(10, create),
  );

  const update = 'browser: one compare-and-swap update';
  bench(
    'one compare-and-swap update',
    async () => {
      const b = await browser();
      round += 1;
      const entry = b.cas[round % b.cas.length];
      const next = { ...contact(0), status: `round ${round}` };
      await timed(update, 'store', () => update_module_record(entry.id, next, entry.text));
      entry.text = JSON.stringify(next);
    },
    bench_options(10, update),
  );
});
