// The desktop host's own figures, taken with the real executable under a virtual display:
// cold start to the page's first paint, the round trip of an inline and of a spawned command
// through the bridge, and sql.select of 10,000 records through the bridge beside the same
// query run directly on SQLite in C++ (build/bench_sql_select on the same file). Printed,
// never asserted. Skipped when the executable has not been built.
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import Database from 'better-sqlite3';
import { bench, describe } from 'vitest';
import { desktopExecutable, startDesktop, type Desktop } from '../e2e/desktop/harness';
import { LOCAL_SCHEMA_STATEMENTS } from '../src/data/store/schema';
import { LIST_SQL } from './module_records';
import { goal_line } from './timing';

const ONE_RUN = { iterations: 1, warmupIterations: 0, time: 0, warmupTime: 0 };

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function figure(text: string): void {
  console.log(`[figures] ${text}`);
}

// When the process started, in ms since the epoch (10 ms resolution, from /proc).
function process_start_ms(pid: number): number {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  const start_ticks = Number(fields[19]);
  const uptime_s = Number(readFileSync('/proc/uptime', 'utf8').split(' ')[0]);
  return Date.now() - (uptime_s - start_ticks / 100) * 1000;
}

async function first_paint_ms(app: Desktop): Promise<number> {
  return app.executeAsync<number>(`
    const done = arguments[0];
    const paint = () => performance.getEntriesByName('first-contentful-paint')[0] ?? performance.getEntriesByType('paint')[0];
    const wait = () => { const p = paint(); if (p) done(performance.timeOrigin + p.startTime); else setTimeout(wait, 20); };
    wait();`);
}

describe.skipIf(!existsSync(desktopExecutable()))('desktop host', () => {
  bench(
    'cold start to first paint (5 starts)',
    async () => {
      const times: number[] = [];
      for (let i = 0; i < 5; i += 1) {
        const app = await startDesktop();
        try {
          times.push((await first_paint_ms(app)) - process_start_ms(app.pid));
        } finally {
          await app.close();
        }
      }
      figure(
        `cold start to first contentful paint: median ${median(times).toFixed(0)} ms (${times.map((t) => t.toFixed(0)).join(', ')})`,
      );
    },
    ONE_RUN,
  );

  bench(
    'bridge round trips and sql.select of 10,000 records',
    async () => {
      const app = await startDesktop();
      try {
        const per_call = (cmd: string, args: unknown, calls: number) =>
          app.executeAsync<number>(
            `
        const [cmd, args, calls, done] = arguments;
        const host = window.__OSTRABEL_HOST__;
        (async () => {
          for (let i = 0; i < 50; i += 1) await host.invoke(cmd, args).catch(() => {});
          const start = performance.now();
          for (let i = 0; i < calls; i += 1) await host.invoke(cmd, args).catch(() => {});
          done((performance.now() - start) / calls);
        })();`,
            [cmd, args, calls],
          );
        // Both answer with the argument error, so the figures are the bridge and the dispatch alone.
        const inline = await per_call('write_protected_backup', {}, 2000);
        const spawned = await per_call('commit_inventory_adjustment', {}, 2000);
        figure(`round trip, inline command: ${(inline * 1000).toFixed(0)} µs per call (mean of 2,000)`);
        figure(`round trip, spawned command: ${(spawned * 1000).toFixed(0)} µs per call (mean of 2,000)`);

        const db = await app.invoke<string>('sql.load', { url: 'sqlite:lindenvale.db' });
        for (const query of LOCAL_SCHEMA_STATEMENTS) await app.invoke('sql.execute', { db, query, values: [] });
        const select_one = await per_call('sql.select', { db, query: 'SELECT 1 AS one', values: [] }, 2000);
        figure(`round trip, sql.select of one value: ${(select_one * 1000).toFixed(0)} µs per call (mean of 2,000)`);

        const file = new Database(join(app.dataDir, 'lindenvale.db'));
        const workspace = 'ws_bench';
        file
          .prepare('INSERT INTO workspaces (id, name, industry, created_at) VALUES (?, ?, ?, ?)')
          .run(workspace, 'Bench', 'Retail', '2026-01-01T00:00:00.000Z');
        const insert = file.prepare(
          'INSERT INTO module_records (id, workspace_id, module_id, data_json, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)',
        );
        file.transaction(() => {
          for (let i = 0; i < 10_000; i += 1) {
            const at = new Date(Date.UTC(2026, 0, 1) + i * 1000).toISOString();
            insert.run(
              `rec_${i}`,
              workspace,
              'contacts',
              JSON.stringify({
                name: `Customer ${i}`,
                email: `customer${i}@example.com`,
                phone: `555-${100000 + i}`,
                status: i % 3 ? 'active' : 'lead',
                notes: 'Prefers morning visits; gate code at the side door.',
              }),
              at,
              at,
            );
          }
        })();
        file.close();

        const bridge = await app.executeAsync<number[] | string>(
          `
        const [db, query, values, done] = arguments;
        const host = window.__OSTRABEL_HOST__;
        (async () => {
          const times = [];
          for (let i = 0; i < 11; i += 1) {
            const start = performance.now();
            const rows = await host.invoke('sql.select', { db, query, values });
            if (rows.length !== 10000) throw new Error('read ' + rows.length + ' rows');
            if (i > 0) times.push(performance.now() - start);
          }
          done(times);
        })().catch((e) => done(String(e)));`,
          [db, LIST_SQL, [workspace, 'contacts']],
        );
        if (!Array.isArray(bridge)) throw new Error(`sql.select failed: ${bridge}`);
        const direct_bench = join(dirname(desktopExecutable()), 'bench_sql_select');
        const output = execFileSync(direct_bench, [app.dataDir, workspace], { encoding: 'utf8' });
        const direct = Number(/direct_ms=([\d.]+)/.exec(output)?.[1]);
        const through = median(bridge);
        figure(
          `sql.select of 10,000 records through the bridge: median ${through.toFixed(1)} ms; ` +
            `direct SQLite in C++ ${direct.toFixed(1)} ms; ratio ${(through / direct).toFixed(1)}`,
        );
        goal_line(
          'sql.select of 10,000 records, bridge over direct C++',
          through / direct,
          'x',
          3,
          '7-12x as one text, 5.0x through shared memory as rows',
        );
      } finally {
        await app.close();
      }
    },
    ONE_RUN,
  );
});
