// Supplier returns: the entry checks of a return and of its correction, the saved return read
// back, and the answers that settle it.
import { describe, expect, it } from 'vitest';
import {
  build_correction_request,
  build_return_request,
  parse_saved_return,
  return_confirmed,
  return_history_note,
  return_outcome_message,
  supplier_return_key,
  type ReturnState,
} from './supplier_returns';

const state: ReturnState = {
  order: { id: 'po_1', updated_at: '2026-03-01T10:00:00.000Z', data_json: '{"number":"PO-1"}' },
  version: 2,
  lines: [
    { line_id: 'bolt', item: 'Bolt', sku: 'B-1', unit: 'each', received: 5, returned: 0, returnable: 5, available: 2 },
    {
      line_id: 'paint',
      item: 'Paint',
      sku: 'P-1',
      unit: 'liter',
      received: 0.3,
      returned: 0,
      returnable: 0.3,
      available: 9,
    },
  ],
  returns: [],
  total_returns: 0,
  canManage: true,
};

const build = (entries: Record<string, string>, reference = 'RMA-1', reason = 'Wrong size', confirmed = true) =>
  build_return_request(state, entries, reference, reason, confirmed);

describe('build_return_request', () => {
  it('takes the lines with a quantity, on the version read', () => {
    expect(build({ bolt: '2', paint: '0.3' }, ' RMA-1 ', ' Wrong size ')).toEqual({
      id: expect.stringMatching(/^[0-9a-f-]{36}$/),
      action: 'return_stock',
      purchase_order_id: 'po_1',
      expected_version: 2,
      expected_order_updated_at: '2026-03-01T10:00:00.000Z',
      reference: 'RMA-1',
      reason: 'Wrong size',
      lines: [
        { line_id: 'bolt', quantity: 2 },
        { line_id: 'paint', quantity: 0.3 },
      ],
      confirmed: true,
    });
  });

  it.each([
    [{ bolt: '1' }, 'RMA-1', 'Wrong size', false, 'Confirm these goods have left your stock for the supplier.'],
    [{ bolt: '1' }, ' ', 'Wrong size', true, 'Enter a return reference of up to 100 characters.'],
    [{ bolt: '1' }, 'r'.repeat(101), 'Wrong size', true, 'Enter a return reference of up to 100 characters.'],
    [{ bolt: '1' }, 'RMA-1', 'no', true, 'Enter a return reason between 3 and 1,000 characters.'],
    [{ bolt: '1' }, 'RMA-1', 'r'.repeat(1001), true, 'Enter a return reason between 3 and 1,000 characters.'],
    [{ paint: '0.0001' }, 'RMA-1', 'Wrong size', true, 'Use nonnegative quantities with up to three decimals.'],
    [{ bolt: '3' }, 'RMA-1', 'Wrong size', true, 'Bolt: return only received goods still available in stock.'],
    [{ paint: '0.301' }, 'RMA-1', 'Wrong size', true, 'Paint: return only received goods still available in stock.'],
    [{ bolt: '1.5' }, 'RMA-1', 'Wrong size', true, 'Bolt: return whole items.'],
    [{ bolt: '0', paint: '' }, 'RMA-1', 'Wrong size', true, 'Enter at least one quantity to return.'],
  ])('refuses %j with %j, %j, confirmed %s: %s', (entries, reference, reason, confirmed, message) => {
    expect(() => build(entries, reference, reason, confirmed)).toThrow(message);
  });

  it('takes a reference of 100 characters and a reason of 3', () => {
    expect(build({ bolt: '1' }, 'r'.repeat(100), 'bad').reference).toHaveLength(100);
  });
});

describe('build_correction_request', () => {
  it.each([
    [false, 'Goods are back', 'Confirm the goods are physically in stock and explain the correction.'],
    [true, ' ab ', 'Confirm the goods are physically in stock and explain the correction.'],
    [true, 'r'.repeat(1001), 'Keep the correction reason within 1,000 characters.'],
  ])('refuses confirmed %s with %j: %s', (confirmed, reason, message) => {
    expect(() => build_correction_request(state, 'ret-1', reason, confirmed)).toThrow(message);
  });

  it('names the return it corrects', () => {
    expect(build_correction_request(state, 'ret-1', 'Goods are back', true)).toMatchObject({
      action: 'reverse_return',
      return_id: 'ret-1',
      expected_version: 2,
      reason: 'Goods are back',
    });
  });
});

describe('the saved return', () => {
  const saved = build({ bolt: '1' });

  it('is kept under the user, the business and the order', () => {
    expect(supplier_return_key('user-a', 'ws_1', 'po_1')).toBe('ostrabel.supplier-returns.user-a.ws_1.po_1.v1');
  });

  it.each([
    ['not JSON', '{'],
    ['of another order', JSON.stringify({ ...saved, purchase_order_id: 'po_2' })],
    ['without a whole version', JSON.stringify({ ...saved, expected_version: '2' })],
    ['a return without lines', JSON.stringify({ ...saved, lines: undefined })],
    ['a correction without its return', JSON.stringify({ ...saved, action: 'reverse_return' })],
  ])('is unreadable when %s', (_case, text) => {
    expect(() => parse_saved_return(text, 'po_1')).toThrow(
      'This saved return could not be read. Keep browser data and contact support.',
    );
  });

  const answer = (status: string, id = saved.id, order = 'po_1', action = 'return_stock') => ({
    order: { id: order },
    operation: { id, action, status },
  });

  it.each([
    ['posted', answer('posted'), true],
    ['cancelled', answer('cancelled'), true],
    ['pending', answer('pending'), false],
    ['another request', answer('posted', 'other'), false],
    ['another order', answer('posted', saved.id, 'po_2'), false],
    ['another action', answer('posted', saved.id, 'po_1', 'reverse_return'), false],
  ])('settles on %s: %s', (_case, reply, settles) => {
    expect(return_confirmed(reply, parse_saved_return(JSON.stringify(saved), 'po_1'))).toBe(settles);
  });

  it('says what a confirmed answer did', () => {
    expect(return_outcome_message(saved, answer('posted'))).toBe(
      'Return recorded and available stock reduced. Record any supplier credit note separately in Supplier bills.',
    );
    expect(return_outcome_message(saved, answer('cancelled'))).toBe(
      'Pending return cancelled before it posted. Review current stock before trying again.',
    );
    const correction = build_correction_request(state, 'ret-1', 'Goods are back', true);
    expect(return_outcome_message(correction, answer('posted'))).toBe(
      'Return corrected and stock restored. Supplier credit notes are unchanged.',
    );
  });
});

describe('return_history_note', () => {
  it('says when only the latest returns are shown', () => {
    const shown = Array.from({ length: 50 }, (_, n) => ({ id: `r${n}`, reference: `R${n}`, status: 'posted' }));
    expect(return_history_note({ ...state, returns: shown, total_returns: 60 })).toBe(
      'Showing the latest 50 of 60 returns. All returns are included in quantities.',
    );
    expect(return_history_note({ ...state, returns: shown, total_returns: 50 })).toBe('');
  });
});
