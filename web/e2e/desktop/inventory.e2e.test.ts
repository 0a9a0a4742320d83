// One stock change through the real bridge: the page's database gets the item's new data
// and the movement together, and a retry of the same operation writes nothing.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { LOCAL_SCHEMA_STATEMENTS } from '../../src/data/store/schema';
import { startDesktop, type Desktop } from './harness';

const AT = '2026-03-01T10:00:00.000Z';

function record(id: string, module_id: string, data: Record<string, string>, at = AT) {
  return { id, workspace_id: 'ws_1', module_id, data_json: JSON.stringify(data), created_at: at, updated_at: at };
}

describe('inventory adjustment on the desktop', () => {
  let app: Desktop;
  let db: string;
  beforeAll(async () => {
    app = await startDesktop();
    db = await app.invoke<string>('sql.load', { url: 'sqlite:lindenvale.db' });
    for (const query of LOCAL_SCHEMA_STATEMENTS) await app.invoke('sql.execute', { db, query, values: [] });
    await app.invoke('sql.execute', {
      db,
      query: 'INSERT INTO workspaces (id, name, industry, created_at) VALUES (?, ?, ?, ?)',
      values: ['ws_1', 'Harbour Plumbing', 'Plumbing', AT],
    });
  });
  afterAll(async () => {
    await app?.close();
  });

  it('commits the item and its movement, once', async () => {
    const item = record(
      'rec_item',
      'inventory',
      { item: 'Valve', on_hand: '5', reserved: '0' },
      '2026-01-01T00:00:00.000Z',
    );
    await app.invoke('sql.execute', {
      db,
      query:
        'INSERT INTO module_records (id, workspace_id, module_id, data_json, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)',
      values: [item.id, item.workspace_id, item.module_id, item.data_json, item.created_at, item.updated_at],
    });
    const nextData = JSON.stringify({ item: 'Valve', on_hand: '7', reserved: '0' });
    const movement = record(
      'rec_move_1',
      'stock-movements',
      {
        inventory_id: 'rec_item',
        source_id: 'manual:e2e',
        type: 'Receive',
        quantity: '2',
        balance_after: '7',
      },
      '2026-03-02T08:30:00.000Z',
    );

    expect(await app.invoke('commit_inventory_adjustment', { before: item, nextData, movement })).toBe(true);
    const rows = await app.invoke<{ id: string; data_json: string; updated_at: string }[]>('sql.select', {
      db,
      query: 'SELECT id, data_json, updated_at FROM module_records ORDER BY id',
      values: [],
    });
    expect(rows).toEqual([
      { id: 'rec_item', data_json: nextData, updated_at: '2026-03-02T08:30:00.000Z' },
      { id: 'rec_move_1', data_json: movement.data_json, updated_at: '2026-03-02T08:30:00.000Z' },
    ]);

    // The answer was lost and the page sends the operation again, as an array of six texts.
    const current = { ...item, data_json: nextData };
    expect(
      await app.invoke('commit_inventory_adjustment', {
        before: Object.values(current),
        nextData: '{"on_hand":"99"}',
        movement: { ...movement, id: 'rec_move_2' },
      }),
    ).toBe(false);
    await expect(
      app.invoke('commit_inventory_adjustment', {
        before: current,
        nextData,
        movement: { ...movement, id: 'rec_move_3', module_id: 'inventory' },
      }),
    ).rejects.toThrow(/^The inventory movement does not match the selected item\.$/);
    expect(
      await app.invoke('sql.select', {
        db,
        query: 'SELECT id, data_json, updated_at FROM module_records ORDER BY id',
        values: [],
      }),
    ).toEqual(rows);
  });
});
