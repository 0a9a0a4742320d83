// The receipt request of a delivery: the entry checks, the saved request read back and the
// answers that settle it.
import { describe, expect, it } from 'vitest';
import {
  build_receipt_request,
  line_balance_text,
  order_heading,
  receipt_line_text,
  supplier_line_text,
  parse_saved_receipt,
  quantity_thousandths,
  receipt_confirmed,
  receipt_key,
  receipt_outcome_message,
  type LineEntry,
  type ReceivingState,
} from './receiving_request';

const state: ReceivingState = {
  order: { id: 'po_1', updated_at: '2026-03-01T10:00:00.000Z', data_json: '{"number":"PO-1"}' },
  version: 3,
  lines: [
    {
      line_id: 'bolt',
      item: 'Bolt',
      sku: 'B-1',
      unit: 'each',
      ordered: 10,
      received: 0,
      damaged: 0,
      cancelled: 0,
      remaining: 10,
    },
    {
      line_id: 'paint',
      item: 'Paint',
      sku: 'P-1',
      unit: 'liter',
      ordered: 4.5,
      received: 2,
      damaged: 0,
      cancelled: 0,
      remaining: 2.5,
    },
    {
      line_id: 'nut',
      item: 'Nut',
      sku: 'N-1',
      unit: 'each',
      ordered: 2,
      received: 2,
      damaged: 0,
      cancelled: 0,
      remaining: 0,
    },
  ],
  receipts: [],
  canReceive: true,
};

const entry = (usable = '', damaged = '', cancelled = ''): LineEntry => ({ usable, damaged, cancelled });

describe('build_receipt_request', () => {
  it('takes the lines with something entered, in thousandths exactly, on the version read', () => {
    const request = build_receipt_request(state, { bolt: entry('6', '1'), paint: entry('0.1', '', '0.2') }, 'Note 7');
    expect(request).toEqual({
      id: expect.stringMatching(/^[0-9a-f-]{36}$/),
      purchase_order_id: 'po_1',
      expected_version: 3,
      expected_order_updated_at: '2026-03-01T10:00:00.000Z',
      lines: [
        { line_id: 'bolt', quantity: 6, damaged: 1, cancelled: 0 },
        { line_id: 'paint', quantity: 0.1, damaged: 0, cancelled: 0.2 },
      ],
      notes: 'Note 7',
    });
  });

  it.each([
    [{ paint: entry('1.2345') }, '', 'Use nonnegative quantities with up to three decimals.'],
    [{ paint: entry('-1') }, '', 'Use nonnegative quantities with up to three decimals.'],
    [{ paint: entry('1e2') }, '', 'Use nonnegative quantities with up to three decimals.'],
    [{ paint: entry('2', '1') }, '', 'Paint: quantities exceed the outstanding balance of 2.5.'],
    [{ bolt: entry('10', '0', '1') }, '', 'Bolt: quantities exceed the outstanding balance of 10.'],
    [{ bolt: entry('1.5') }, '', 'Bolt: receive whole items.'],
    [{ bolt: entry('0', '0', '0') }, '', 'Enter the quantities delivered or cancelled on this receipt.'],
    [{}, '', 'Enter the quantities delivered or cancelled on this receipt.'],
    [{ bolt: entry('1') }, 'n'.repeat(2001), 'Keep receipt notes within 2,000 characters.'],
  ])('refuses %j with notes of %#: %s', (entries, notes, message) => {
    expect(() => build_receipt_request(state, entries, notes)).toThrow(message);
  });

  it('takes the whole balance where binary fractions would not add up, and notes of 2,000 characters', () => {
    const tenths: ReceivingState = {
      ...state,
      lines: [{ ...state.lines[1], remaining: 0.3 }],
    };
    const request = build_receipt_request(tenths, { paint: entry('0.1', '0.2') }, 'n'.repeat(2000));
    expect(request.lines).toEqual([{ line_id: 'paint', quantity: 0.1, damaged: 0.2, cancelled: 0 }]);
  });
});

describe('quantity_thousandths', () => {
  it.each([
    ['', 0],
    [' 2 ', 2000],
    ['0.5', 500],
    ['1.25', 1250],
    ['3.001', 3001],
    ['1.', null],
    ['.5', null],
    ['1,5', null],
  ])('reads %j as %s', (text, value) => {
    expect(quantity_thousandths(text)).toBe(value);
  });
});

describe('the saved receipt', () => {
  const saved = {
    id: '6f1c2a4e-8d0b-4c7a-9e35-1b2c3d4e5f60',
    purchase_order_id: 'po_1',
    expected_version: 3,
    expected_order_updated_at: '2026-03-01T10:00:00.000Z',
    lines: [{ line_id: 'bolt', quantity: 2, damaged: 0, cancelled: 0 }],
    notes: '',
  };

  it('is kept under the user, the business and the order', () => {
    expect(receipt_key('user-a', 'ws_1', 'po_1')).toBe('ostrabel.receiving.user-a.ws_1.po_1');
  });

  it.each([
    ['not JSON', '{'],
    ['without an id', JSON.stringify({ ...saved, id: undefined })],
    ['of another order', JSON.stringify({ ...saved, purchase_order_id: 'po_2' })],
    ['without lines', JSON.stringify({ ...saved, lines: 'none' })],
    ['null', 'null'],
  ])('is unreadable when %s', (_case, text) => {
    expect(() => parse_saved_receipt(text, 'po_1')).toThrow(
      'The saved receipt could not be read. Keep browser data and contact support.',
    );
  });

  it('reads back as it was saved', () => {
    expect(parse_saved_receipt(JSON.stringify(saved), 'po_1')).toEqual(saved);
  });

  const answer = (id: string, status: string, order = 'po_1') => ({ receipt: { id, status }, order: { id: order } });

  it.each([
    ['a posted receipt', answer(saved.id, 'posted'), false, true],
    ['a cancelled answer to a send', answer(saved.id, 'cancelled'), false, false],
    ['a cancelled answer to a check', answer(saved.id, 'cancelled'), true, true],
    ['a posted answer to a check', answer(saved.id, 'posted'), true, true],
    ['a pending answer to a check', answer(saved.id, 'pending'), true, false],
    ['another receipt', answer('other', 'posted'), false, false],
    ['another order', answer(saved.id, 'posted', 'po_2'), true, false],
    ['no answer', null, true, false],
  ])('settles on %s: %s', (_case, reply, checking, settles) => {
    expect(receipt_confirmed(reply, saved, checking)).toBe(settles);
  });

  it('says what a confirmed answer did', () => {
    expect(receipt_outcome_message(answer(saved.id, 'posted'))).toBe(
      'Receipt confirmed. Usable quantities are in stock; damaged items did not increase sellable stock.',
    );
    expect(receipt_outcome_message(answer(saved.id, 'cancelled'))).toBe(
      'Pending request cancelled. It cannot add stock later. Review the current balances before creating another receipt.',
    );
  });
});

describe('line_balance_text', () => {
  it('names every balance of the line with its unit', () => {
    expect(line_balance_text({ ...state.lines[0], received: 6, damaged: 1, remaining: 4 })).toBe(
      'Ordered 10 · usable received 6 · damaged 1 · cancelled 0 · 4 each outstanding',
    );
  });
});

describe('the order as shown', () => {
  const with_order = (data: Record<string, unknown>, remaining = [10, 2.5, 0]): ReceivingState => ({
    ...state,
    order: { ...state.order, data_json: JSON.stringify(data) },
    lines: state.lines.map((line, index) => ({ ...line, remaining: remaining[index] })),
  });

  it.each([
    [
      'an order with a balance',
      { number: 'PO-1', received_at: '2026-03-02' },
      [10, 2.5, 0],
      'PO-1 · Outstanding quantities shown below',
    ],
    ['a settled order not marked received', { number: 'PO-1' }, [0, 0, 0], 'PO-1 · Outstanding quantities shown below'],
    ['a settled, received order', { number: 'PO-1', received_at: '2026-03-02' }, [0, 0, 0], 'PO-1 · Order closed'],
    [
      'an order without a number',
      { number: '  ' },
      [10, 2.5, 0],
      'Purchase order · Outstanding quantities shown below',
    ],
  ])('heads %s', (_case, data, remaining, heading) => {
    expect(order_heading(with_order(data, remaining))).toBe(heading);
  });

  it.each([
    [
      'a line with its supplier terms',
      [{ id: 'paint', supplier_code: 'SW-9', pack_size: '4', purchase_unit: 'case' }],
      'Supplier code: SW-9 · 4 stock units per case. Receive quantities in liter below.',
    ],
    [
      'a line without them',
      [{ id: 'paint' }],
      'Supplier code: — · 1 stock units per each. Receive quantities in liter below.',
    ],
    ['a line not among the items', [{ id: 'other', supplier_code: 'X' }], ''],
  ])('describes %s', (_case, items, text) => {
    const shown = with_order({ number: 'PO-1', line_items_json: JSON.stringify(items) });
    expect(supplier_line_text(shown, shown.lines[1])).toBe(text);
  });

  it('names a receipt line by its item, or by its id when the order no longer has it', () => {
    expect(receipt_line_text({ line_id: 'bolt', quantity: 6, damaged: 1, cancelled: 0 }, state.lines)).toBe(
      'Bolt: 6 usable · 1 damaged · 0 cancelled',
    );
    expect(receipt_line_text({ line_id: 'gone', quantity: 0, damaged: 0, cancelled: 2.5 }, state.lines)).toBe(
      'gone: 0 usable · 0 damaged · 2.5 cancelled',
    );
  });
});
