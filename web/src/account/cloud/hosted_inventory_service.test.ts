// Shared stock through the hosted commerce procedure: what is sent, what is merged, and an answer
// that does not name the changed rows.
import { beforeEach, describe, expect, it, vi } from 'vitest';

const hosted = vi.hoisted(() => ({
  answer: {},
  calls: [] as unknown[][],
  merged: [] as unknown[][],
}));

vi.mock('../session/operations', () => ({ current_session: vi.fn(async () => ({ user: { id: 'user_1' } })) }));
vi.mock('./hosted_commands', () => ({
  SIGN_IN_MESSAGE: 'Sign in to continue.',
  uses_shared_inventory: vi.fn(async () => true),
  call_commerce_command: vi.fn(async (...args: unknown[]) => {
    hosted.calls.push(args);
    return hosted.answer;
  }),
  merge_cloud_rows: vi.fn(async (rows: unknown[]) => {
    hosted.merged.push(rows);
  }),
}));

import { hosted_inventory_service } from './hosted_inventory_service';

const record = (id: string) => ({ id, workspace_id: 'ws_1', module_id: 'inventory', data_json: '{}' });

beforeEach(() => {
  hosted.calls = [];
  hosted.merged = [];
});

describe('hosted inventory service', () => {
  it('posts a stock movement as the signed-in user and merges the item and its movement', async () => {
    hosted.answer = { row: record('item_1'), movement: record('mv_1'), data: { on_hand: '8' } };
    const result = await hosted_inventory_service.stock_adjust({
      workspaceId: 'ws_1',
      inventory_id: 'item_1',
      type: 'Received',
      quantity: 6,
      source_id: 'po:1',
      reference: 'PO-8',
      notes: '',
    });
    expect(hosted.calls).toEqual([
      [
        'ws_1',
        'stock_adjust',
        { inventory_id: 'item_1', type: 'Received', quantity: 6, source_id: 'po:1', reference: 'PO-8', notes: '' },
        'user_1',
      ],
    ]);
    expect(hosted.merged).toEqual([[record('item_1'), record('mv_1')]]);
    expect(result.data).toEqual({ on_hand: '8' });
  });

  it.each([
    [
      'stock_adjust without its movement',
      () =>
        hosted_inventory_service.stock_adjust({
          workspaceId: 'ws_1',
          inventory_id: 'item_1',
          type: 'Used',
          quantity: 1,
          source_id: '',
          reference: '',
          notes: '',
        }),
      { row: record('item_1') },
    ],
    [
      'a product save naming another record',
      () => hosted_inventory_service.product({ workspaceId: 'ws_1', id: 'item_1', data: { item: 'Pipe' } }),
      { row: record('item_2') },
    ],
  ])('refuses %s and merges nothing', async (_case, call, answer) => {
    hosted.answer = answer;
    await expect(call()).rejects.toThrow(
      'The stock change could not be confirmed. Refresh and check the item before retrying.',
    );
    expect(hosted.merged).toEqual([]);
  });

  it('merges every record a product save answers', async () => {
    hosted.answer = { row: record('item_1'), records: [record('item_1'), record('mv_open')] };
    expect(
      await hosted_inventory_service.product({ workspaceId: 'ws_1', id: 'item_1', data: { item: 'Pipe' } }),
    ).toEqual(record('item_1'));
    expect(hosted.calls[0]).toEqual(['ws_1', 'product', { id: 'item_1', data: { item: 'Pipe' } }, 'user_1']);
    expect(hosted.merged).toEqual([[record('item_1'), record('mv_open')]]);
  });
});
