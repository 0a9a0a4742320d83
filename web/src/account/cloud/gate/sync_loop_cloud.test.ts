// The sync loop against the real engine and an in-memory cloud holding rows shaped as the hosted
// services write them: a pass that brought changes replaces the browser copy once, and the next
// pass against the same cloud finds nothing new.
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mutate_record_store } from '../../../data/store/record_store';
import type { ModuleRecord } from '../../../data/types';
import { read_browser_snapshot, snapshot_fingerprint, write_browser_snapshot, type DataSnapshot } from '../sync';
import { FakeCloud } from '../sync/test_support/fake_cloud';
import { T0, T1, T2, record, session, workspace } from '../sync/test_support/rows';
import { CloudSyncLoop } from './sync_loop';

let cloud: FakeCloud;
let loop: CloudSyncLoop | null = null;

beforeEach(() => {
  localStorage.clear();
  globalThis.indexedDB = new IDBFactory();
  localStorage.setItem('lindenvale.supabase.session', JSON.stringify(session()));
  cloud = new FakeCloud();
  cloud.install();
  document.body.innerHTML = '';
});

afterEach(() => {
  loop?.stop();
  loop = null;
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
});

const product = (id: string, on_hand: string, stock_version: string, updated_at = T0) =>
  record(id, 'inventory', { item: `Item ${id}`, on_hand, reserved: '0', stock_version }, updated_at);

const movement = (id: string, inventory_id: string, quantity: string, reference: string) =>
  record(id, 'stock-movements', { inventory_id, quantity, reference, source_id: `${reference}:${inventory_id}` });

/** The copy both sides agreed on: two imported products, a kept product and a contact. */
function agreed(): DataSnapshot {
  return {
    workspaces: [workspace()],
    records: [
      product('rec_import_1', '3', '1'),
      product('rec_import_2', '5', '1'),
      movement('rec_move_1', 'rec_import_1', '3', 'opening-stock'),
      product('p_kept', '10', '1'),
      record('c1', 'contacts', { name: 'Ann' }),
    ],
    workflows: [],
    workflow_runs: [
      {
        id: 'run1',
        workflow_id: 'wf1',
        workspace_id: 'ws_a',
        source_record_id: 'c1',
        idempotency_key: 'wf1:c1',
        status: 'success',
        attempts: 1,
        result_json: null,
        error: null,
        started_at: T0,
        finished_at: T0,
      },
    ],
    settings: [{ workspace_id: 'ws_a', setting_key: 'journey', setting_value: '{"step":1}' }],
  };
}

/** What the services did on the server meanwhile: an import reversed, a sale, a lead, a calendar sync. */
function server_after_services(): DataSnapshot {
  const base = agreed();
  const records = base.records.filter((r) => r.id !== 'rec_import_1' && r.id !== 'rec_import_2');
  const sale: ModuleRecord[] = [
    { ...product('p_kept', '9', '2', T2), created_at: '2026-03-01 10:00:00+00' },
    record('rec_commerce_sale_1', 'bookkeeping', { amount: '9.50', kind: 'sale' }, T2),
    record('rec_stock_sale_1', 'stock-movements', { inventory_id: 'p_kept', quantity: '-1' }, T2),
  ];
  return {
    ...base,
    records: [
      ...records.filter((r) => r.id !== 'p_kept'),
      ...sale,
      movement('rec_move_2', 'rec_import_1', '-3', 'import-reversal'),
      movement('rec_move_3', 'rec_import_2', '-5', 'import-reversal'),
      record('lead_1', 'leads', { contact_name: 'Dana Whitfield', source: 'Website' }, T1),
      record('rec_sync_google_calendar_evt-1', 'calendar', { title: 'Site visit', external_id: 'evt-1' }, T1),
    ],
  };
}

const table_rows = (snapshot: DataSnapshot) => ({
  workspaces: snapshot.workspaces,
  module_records: snapshot.records,
  workflows: snapshot.workflows,
  workflow_runs: snapshot.workflow_runs,
  workspace_settings: snapshot.settings,
});

async function started(browser: DataSnapshot, baseline: DataSnapshot) {
  await write_browser_snapshot(browser);
  const counts = { replaced: 0, notices: [] as string[], waiting: [] as string[] };
  const held = { current: baseline as DataSnapshot | null };
  loop = new CloudSyncLoop({ current: session() }, held, {
    notice: (text) => counts.notices.push(text),
    waiting: (text) => counts.waiting.push(text),
    replaced: () => (counts.replaced += 1),
    pin_session_ended: () => undefined,
  });
  loop.start();
  return { counts, held, loop };
}

describe('passes against the hosted services’ rows', () => {
  it('a pass that brought changes replaces the copy once; the next finds nothing new', async () => {
    const server = server_after_services();
    Object.assign(cloud.tables, table_rows(server), {
      import_reversal_tombstones: [
        { id: 'rec_import_1', workspace_id: 'ws_a' },
        { id: 'rec_import_2', workspace_id: 'ws_a' },
      ],
    });
    // The browser still holds the reversed products, and its contact was edited offline.
    const browser = agreed();
    browser.records = browser.records.map((r) =>
      r.id === 'c1' ? record('c1', 'contacts', { name: 'Ann Lee' }, T1) : r,
    );
    const { counts, held, loop: running } = await started(browser, agreed());

    await running.pass(true);
    expect(counts.replaced).toBe(1);
    const after_first = await read_browser_snapshot();
    expect(after_first.records.map((r) => r.id).sort()).toEqual([
      'c1',
      'lead_1',
      'p_kept',
      'rec_commerce_sale_1',
      'rec_move_1',
      'rec_move_2',
      'rec_move_3',
      'rec_stock_sale_1',
      'rec_sync_google_calendar_evt-1',
    ]);
    expect(snapshot_fingerprint(after_first)).toBe(snapshot_fingerprint(held.current!));

    for (const forced of [true, false, true]) {
      await running.pass(forced);
      expect(counts.replaced).toBe(1);
      expect(snapshot_fingerprint(await read_browser_snapshot())).toBe(snapshot_fingerprint(held.current!));
    }
  });
});

describe('a write of the page during a pass', () => {
  it('that only reorders the stored records holds the refresh back instead of failing the pass', async () => {
    Object.assign(cloud.tables, table_rows(server_after_services()));
    const { counts, held, loop: running } = await started(agreed(), agreed());
    const answer = globalThis.fetch;
    let reordered = false;
    vi.stubGlobal('fetch', async (...args: Parameters<typeof fetch>) => {
      if (!reordered) {
        reordered = true;
        await mutate_record_store<ModuleRecord>((rows) => [...rows].reverse());
      }
      return answer(...args);
    });
    await running.pass(true);
    expect(counts).toEqual({
      replaced: 0,
      notices: ['Cloud refresh is waiting for your form to close. Save or cancel to continue syncing.'],
      waiting: [''],
    });
    await running.pass(false);
    expect(counts.replaced).toBe(1);
    expect(snapshot_fingerprint(await read_browser_snapshot())).toBe(snapshot_fingerprint(held.current!));
  });
});
