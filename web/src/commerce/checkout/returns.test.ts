import { describe, expect, it } from 'vitest';
import { already_returned, remaining_quantity, return_refund_minor, type SaleLine, type SaleReturn } from './returns';

const line = (inventory_id: string, quantity: number, total_minor: number): SaleLine => ({
  inventory_id,
  item: inventory_id,
  size: '',
  color: '',
  sku: '',
  barcode: '',
  unit: 'each',
  quantity,
  subtotal_minor: total_minor,
  total_minor,
});

const back = (id: string, status: string, inventory_id: string, quantity: number): SaleReturn => ({
  id,
  sale_id: 's',
  status,
  amount_minor: 0,
  lines: [{ inventory_id, quantity }],
});

describe('returns of a sale', () => {
  const lines = [line('a', 3, 1000), line('b', 1, 500)];

  it('refunds each unit of three as its exact share', () => {
    const first = return_refund_minor(lines, [], [{ inventory_id: 'a', quantity: 1, restock: true }]);
    const second = return_refund_minor(
      lines,
      [back('r1', 'succeeded', 'a', 1)],
      [{ inventory_id: 'a', quantity: 1, restock: true }],
    );
    const third = return_refund_minor(
      lines,
      [back('r1', 'succeeded', 'a', 1), back('r2', 'pending', 'a', 1)],
      [{ inventory_id: 'a', quantity: 1, restock: false }],
    );
    expect([first, second, third]).toEqual([333, 334, 333]);
  });

  it('does not count failed returns as returned', () => {
    const returns = [back('r1', 'failed', 'a', 2), back('r2', 'succeeded', 'a', 1)];
    expect(already_returned(returns, 'a')).toBe(1);
    expect(remaining_quantity(lines[0], returns)).toBe(2);
  });

  it('never leaves less than nothing to return', () => {
    expect(remaining_quantity(lines[1], [back('r1', 'succeeded', 'b', 2)])).toBe(0);
  });

  it('adds up the lines of one request', () => {
    const refund = return_refund_minor(
      lines,
      [],
      [
        { inventory_id: 'a', quantity: 3, restock: true },
        { inventory_id: 'b', quantity: 1, restock: true },
      ],
    );
    expect(refund).toBe(1500);
  });
});
