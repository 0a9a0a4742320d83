import { beforeEach, describe, expect, it } from 'vitest';
import { add_item, fresh_business, movement_data, stored_data } from '../../test/stock_business';
import { NEW_MOVEMENT_FORM, can_post_movement, new_manual_source_id, post_stock_movement } from './stock_movement_post';

let ws: string;
beforeEach(async () => {
  ws = await fresh_business();
});

describe('post_stock_movement', () => {
  it("refuses a Use above on hand, then posts the corrected one once under the dialog's source id", async () => {
    const item = await add_item(ws, { item: 'Valve', on_hand: '5' });
    const sourceId = new_manual_source_id();
    expect(sourceId).toMatch(/^manual:[0-9a-f-]{36}$/);
    await expect(
      post_stock_movement(ws, item.id, sourceId, { ...NEW_MOVEMENT_FORM, type: 'Use', quantity: '6' }),
    ).rejects.toThrow('Only 5 units are currently on hand.');
    const form = { ...NEW_MOVEMENT_FORM, type: 'Use', quantity: '3', reference: 'WO-4' };
    await post_stock_movement(ws, item.id, sourceId, form);
    // The answer was lost and the user posts again from the same dialog.
    await post_stock_movement(ws, item.id, sourceId, form);
    expect(await stored_data(ws, 'inventory', item.id)).toMatchObject({ on_hand: '2' });
    expect(await movement_data(ws)).toMatchObject([
      { source_id: sourceId, type: 'Use', quantity: '-3', reference: 'WO-4' },
    ]);
  });

  it.each([
    ['1', true],
    ['0.001', true],
    ['0', false],
    ['-2', false],
    ['', false],
    ['abc', false],
  ])('quantity "%s" can be posted: %s', (quantity, allowed) => {
    expect(can_post_movement({ ...NEW_MOVEMENT_FORM, quantity })).toBe(allowed);
  });
});
