// Records of a business with years of history, for the benchmarks of its big lists.
import type { RecordData } from '../src/data/types';

/** The i-th invoice, of one of 10,000 customers. */
export function invoice(i: number): RecordData {
  const amount = (120 + (i % 880)).toFixed(2);
  return {
    number: `INV-${String(i + 1).padStart(6, '0')}`,
    customer: `Customer ${i % 10_000}`,
    amount,
    due_date: new Date(Date.UTC(2021, 0, 1) + i * 7_200_000).toISOString().slice(0, 10),
    status: i % 9 === 0 ? 'Overdue' : 'Paid',
    paid: i % 9 === 0 ? '0.00' : amount,
    notes: 'Net 30. Thank you for your business.',
  };
}

/** The i-th stock movement, of one of 400 parts. */
export function stock_movement(i: number): RecordData {
  const part = i % 400;
  return {
    date: new Date(Date.UTC(2021, 0, 1) + i * 3_000_000).toISOString(),
    sku: `PART-${String(part).padStart(4, '0')}`,
    item: `Part ${part}`,
    inventory_id: `rec_part_${part}`,
    type: i % 4 === 0 ? 'receipt' : 'usage',
    quantity: i % 4 === 0 ? '10' : '-1',
    balance_after: String(20 + (i % 37)),
    location: 'Main van',
    reference: `JOB-${i}`,
    source_id: `src_${i}`,
  };
}
