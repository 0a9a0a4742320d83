// @vitest-environment jsdom
// One stock adjustment in the page (`adjust_stock`, local mode) in a business with 5,000 and with
// 50,000 stock movements, now and as before. Desktop back end: the page's store over the SQL
// service stand-in of the page tests (better-sqlite3 on a file, everything through JSON as
// through the bridge), the inventory command served by the same database with the host's
// statements. "Before" makes the reads an adjustment made before (every movement and every item
// of the business) ahead of the same write. The goal: the time at 50,000 movements is the time at
// 5,000 (printed against 1.3x, the noise of a busy machine). Figures are printed, never asserted.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { bench, describe } from 'vitest';
import { install_fake_desktop_host, type FakeDesktopHost } from '../src/test/fake_desktop_host';
import { create_local_schema, create_workspace, list_module_records } from '../src/data/store';
import type { ModuleRecord, RecordData } from '../src/data/types';
import { adjust_stock } from '../src/commerce/adjust_stock';
import { bench_options, once, ratio_line, timed } from './timing';
import { seed_records } from './module_records';

const SIZES = [5_000, 50_000];
const ITEMS = 200;

let host: FakeDesktopHost | null = null;
let folder = '';
process.on('exit', () => {
  host?.uninstall();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

// The host command's statements, on the stand-in's database.
function serve_inventory_command(h: FakeDesktopHost): void {
  h.handle('commit_inventory_adjustment', (args, fake) => {
    const db = fake.database();
    const before = args.before as ModuleRecord;
    const movement = args.movement as ModuleRecord;
    const source = (JSON.parse(movement.data_json) as RecordData).source_id ?? '';
    return db
      .transaction(() => {
        if (source) {
          const earlier = db
            .prepare(
              "SELECT data_json FROM module_records WHERE workspace_id = ? AND module_id = 'stock-movements' AND (CASE WHEN json_valid(data_json) THEN json_extract(data_json, '$.source_id') END) = ? LIMIT 1",
            )
            .get(before.workspace_id, source);
          if (earlier) return false;
        }
        const changed = db
          .prepare(
            "UPDATE module_records SET data_json = ?, updated_at = ? WHERE id = ? AND workspace_id = ? AND module_id = 'inventory' AND data_json = ?",
          )
          .run(args.nextData, movement.updated_at, before.id, before.workspace_id, before.data_json).changes;
        if (changed !== 1) throw new Error('This record changed or is no longer available.');
        db.prepare('INSERT INTO module_records VALUES (?, ?, ?, ?, ?, ?)').run(
          movement.id,
          movement.workspace_id,
          movement.module_id,
          movement.data_json,
          movement.created_at,
          movement.updated_at,
        );
        return true;
      })
      .immediate();
  });
}

const business = once(async () => {
  folder = mkdtempSync(join(tmpdir(), 'ostrabel-stock-bench-'));
  host = install_fake_desktop_host({ path: join(folder, 'lindenvale.db') });
  serve_inventory_command(host);
  const db = host.database();
  await create_local_schema();
  const sizes = new Map<number, { ws: string; items: ModuleRecord[] }>();
  for (const size of SIZES) {
    const ws = (await create_workspace(`Stock ${size}`, 'Plumbing')).id;
    const items = seed_records(db, ws, 'inventory', ITEMS, (i) => ({
      item: `Part ${i}`,
      sku: `SKU-${i}`,
      on_hand: '1000000',
      reserved: '0',
    }));
    seed_records(db, ws, 'stock-movements', size, (i) => ({
      date: '2026-02-01T09:00:00.000Z',
      inventory_id: items[i % ITEMS].id,
      source_id: `manual:seed-${i}`,
      type: 'Receive',
      quantity: '4',
      balance_after: '12',
      reserved_after: '0',
      reference: `PO-${i}`,
      notes: 'Received from Harbor Supply',
    }));
    sizes.set(size, { ws, items });
  }
  return { sizes, next: 0 };
});

type Business = Awaited<ReturnType<typeof business>>;

async function one_adjustment(b: Business, size: number, before: boolean): Promise<void> {
  const { ws, items } = b.sizes.get(size) as { ws: string; items: ModuleRecord[] };
  const n = (b.next += 1);
  if (before) {
    // What an adjustment read before it wrote: every movement of the business, every item.
    await list_module_records(ws, 'stock-movements');
    await list_module_records(ws, 'inventory');
  }
  await adjust_stock({
    workspaceId: ws,
    inventoryRecordId: items[n % ITEMS].id,
    type: 'Receive',
    quantity: 1,
    sourceId: `manual:bench-${before ? 'before' : 'now'}-${n}`,
  });
}

describe('one stock adjustment in the page (desktop back end)', () => {
  for (const size of SIZES) {
    const measure = `page stock adjustment at ${size.toLocaleString('en-US')} movements`;
    for (const side of ['before', 'now'] as const) {
      bench(
        `${size.toLocaleString('en-US')} movements: ${side}`,
        async () => {
          const b = await business();
          await timed(measure, side, () => one_adjustment(b, size, side === 'before'));
        },
        bench_options(20, side === 'now' ? measure : undefined, async () => {
          if (side === 'now' && size === SIZES[SIZES.length - 1]) {
            const small = `page stock adjustment at ${SIZES[0].toLocaleString('en-US')} movements`;
            ratio_line('page stock adjustment, now: 50,000 over 5,000 movements', measure, small, 'now', 1.3);
            ratio_line('page stock adjustment, before: 50,000 over 5,000 movements', measure, small, 'before');
          }
        }),
      );
    }
  }
});
