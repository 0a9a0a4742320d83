// The data store's desktop back end through the real bridge: the page's store runs in the
// main window of the desktop executable (under a virtual display) against `lindenvale.db`
// of a fresh data folder, and each figure is timed inside the window. Beside it, the same
// statements run directly on the same file with better-sqlite3 in Node; the ratio is store
// time over direct time. Figures are printed, never asserted. Skipped when the executable
// has not been built.
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import Database from 'better-sqlite3';
import { bench, describe } from 'vitest';
import { desktopExecutable, startDesktop, type Desktop } from '../e2e/desktop/harness';
import { call_store, in_page, load_store } from '../e2e/desktop/store_in_page';
import { bench_options, once, record_sample, record_time } from './timing';
import { direct_compare_and_swap, INSERT_SQL, LIST_SQL, seed_records } from './module_records';

const SIZES = [5_000, 10_000, 20_000];

let app: Desktop | null = null;

const desktop = once(async () => {
  app = await startDesktop();
  await load_store(app);
  await call_store(app, 'create_local_schema');
  const db = new Database(join(app.dataDir, 'lindenvale.db'));
  db.pragma('foreign_keys = ON');
  const lists = new Map<number, string>();
  for (const size of SIZES) {
    const ws = await call_store<{ id: string }>(app, 'create_workspace', `List ${size}`, 'Retail');
    lists.set(size, ws.id);
    seed_records(db, ws.id, 'contacts', size);
    seed_records(db, ws.id, 'tasks', 2_000);
  }
  const writes = (await call_store<{ id: string }>(app, 'create_workspace', 'Writes', 'Retail')).id;
  seed_records(db, writes, 'jobs', 1_000);
  const direct_texts = new Map(seed_records(db, writes, 'direct-jobs', 1_000).map((row) => [row.id, row.data_json]));
  return { app, db, lists, writes, direct_texts };
});

async function close_desktop(): Promise<void> {
  const d = await desktop();
  d.db.close();
  await app?.close();
  app = null;
}

let round = 0;

describe.skipIf(!existsSync(desktopExecutable()))(
  'desktop back end through the real bridge (timed in the window)',
  () => {
    for (const size of SIZES) {
      const measure = `real bridge: list ${size.toLocaleString('en-US')} records of one module`;
      bench(
        `list ${size.toLocaleString('en-US')} records: store`,
        async () => {
          const d = await desktop();
          const [ms, count] = await in_page<[number, number]>(
            d.app,
            `
        const start = performance.now();
        const rows = await store.list_module_records(args[0], 'contacts');
        return [performance.now() - start, rows.length];`,
            [d.lists.get(size)],
          );
          if (count !== size) throw new Error(`listed ${count} records, not ${size}`);
          record_sample(measure, 'store', ms);
        },
        bench_options(10),
      );
      bench(
        `list ${size.toLocaleString('en-US')} records: direct SQLite`,
        async () => {
          const d = await desktop();
          record_time(measure, 'direct', () => d.db.prepare(LIST_SQL).all(d.lists.get(size), 'contacts'));
        },
        bench_options(10, measure),
      );
    }

    const creates = 'real bridge: create 1,000 records';
    bench(
      'create 1,000 records: store',
      async () => {
        const d = await desktop();
        record_sample(
          creates,
          'store',
          await in_page<number>(
            d.app,
            `
      const start = performance.now();
      for (let i = 0; i < 1000; i += 1) {
        await store.create_module_record(args[0], 'notes', { name: 'Customer ' + i, email: 'customer' + i + '@example.com', notes: 'Prefers morning visits.' });
      }
      return performance.now() - start;`,
            [d.writes],
          ),
        );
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
            const at = new Date().toISOString();
            insert.run(
              `rec_${crypto.randomUUID()}`,
              d.writes,
              'direct-notes',
              JSON.stringify({
                name: `Customer ${i}`,
                email: `customer${i}@example.com`,
                notes: 'Prefers morning visits.',
              }),
              at,
              at,
            );
          }
        });
      },
      bench_options(3, creates),
    );

    const updates = 'real bridge: 1,000 compare-and-swap updates';
    bench(
      '1,000 compare-and-swap updates: store',
      async () => {
        const d = await desktop();
        round += 1;
        // The records are listed first (not timed); each update sends the text it listed.
        record_sample(
          updates,
          'store',
          await in_page<number>(
            d.app,
            `
      const rows = await store.list_module_records(args[0], 'jobs');
      const start = performance.now();
      for (const row of rows) {
        const data = JSON.parse(row.data_json);
        data.status = 'round ' + args[1];
        await store.update_module_record(row.id, data, row.data_json);
      }
      return performance.now() - start;`,
            [d.writes, round],
          ),
        );
      },
      bench_options(3),
    );
    bench(
      '1,000 compare-and-swap updates: direct SQLite',
      async () => {
        const d = await desktop();
        round += 1;
        record_time(updates, 'direct', () => {
          direct_compare_and_swap(d.db, d.direct_texts, (text) => {
            const data = JSON.parse(text) as Record<string, string>;
            data.status = `round ${round}`;
            return JSON.stringify(data);
          });
        });
      },
      bench_options(3, updates, close_desktop),
    );
  },
);
