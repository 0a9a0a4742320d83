// The collections desk read from the store shows what the desk of every invoice shows: on both
// back ends, with invoices marked paid that still owe money, drafts and void ones with a
// balance, amounts in other forms and as numbers, and payment history far down the list.
import { describe, expect, it } from 'vitest';
import { BACK_ENDS, each_test_on, store_records } from '../../test/both_back_ends';
import { create_workspace, list_module_records } from '../../data/store';
import type { ModuleRecord } from '../../data/types';
import { collections_desk, collections_view, read_collections_desk } from './collections';

const NOW = () => new Date(Date.UTC(2026, 2, 31, 15));

const history = (amount: string) => JSON.stringify([{ id: `p_${amount}`, kind: 'payment', amount }]);

// Invoices that owe money (or look as if they might), each one with its own due day.
const OWING: Record<string, unknown>[] = [
  { status: 'Paid', total: '100', paid: '40' },
  { status: 'Sent', total: '$1,200.50', paid: '0' },
  { status: 'Draft', total: '90' },
  { status: ' VOID', total: '90' },
  { status: 'Sent', total: 250 },
  { status: 'Sent', total: '0' },
  { status: 'Partial', amount: '80', paid: '79.99' },
  { status: 'Overdue', subtotal: 'EUR 45,00' },
  { status: 'sent', total: '1.005', paid: '1' },
  { status: 'Sent', total: '70', paid: '70', payment_history: history('70') },
  { status: '', total: '12', paid: 'abc' },
];

async function seed(owing: number, settled: number): Promise<string> {
  const ws = (await create_workspace('Bright Pipes', 'Plumber')).id;
  const rows: ModuleRecord[] = [];
  const add = (data: Record<string, unknown> | string) => {
    const i = rows.length;
    rows.push({
      id: `rec_${String(i).padStart(4, '0')}`,
      workspace_id: ws,
      module_id: 'invoices',
      data_json: typeof data === 'string' ? data : JSON.stringify(data),
      created_at: '2026-01-01T00:00:00.000Z',
      updated_at: new Date(NOW().getTime() - i * 60_000).toISOString(),
    });
  };
  for (let i = 0; i < owing; i += 1) {
    add({
      number: `INV-${i}`,
      due_date: ['2026-03-01', '2026-04-15', '', '2026-03-30'][i % 4],
      ...OWING[i % OWING.length],
    });
  }
  // Settled invoices without history, then some with history further down the list.
  for (let i = 0; i < settled; i += 1) add({ number: `S-${i}`, status: 'Paid', total: '10', paid: '10' });
  for (let i = 0; i < 30; i += 1) {
    add({ number: `H-${i}`, status: 'Paid', total: '10', paid: '10', payment_history: history(`1${i}`) });
  }
  add('{not json');
  await store_records(rows);
  return ws;
}

describe.each(BACK_ENDS)('%s back end', (backend) => {
  each_test_on(backend);

  it.each([
    ['more owing invoices than the desk shows', 30, 5],
    ['a few owing invoices, history after many settled ones', 4, 120],
    ['no owing invoice', 0, 3],
  ])('shows the desk of every invoice: %s', async (_label, owing, settled) => {
    const ws = await seed(owing, settled);
    const expected = collections_desk(collections_view(await list_module_records(ws, 'invoices'), NOW()));
    expect(await read_collections_desk(ws, NOW())).toEqual(expected);
    expect(expected.shown).toHaveLength(10);
    expect(expected.more).toBe(true);
  });

  it('orders owing invoices across every point where the ordering may be cut, ties in their stored order', async () => {
    // 197 owing invoices. The desk's first ones are overdue since the same day; the four of the
    // largest balance (every 44th from INV-40), then the five of the next (every 44th from
    // INV-12), each lie in different runs of 64 of the ordering.
    const ws = await seed(197, 5);
    const desk = await read_collections_desk(ws, NOW());
    expect(desk.shown.map((entry) => entry.data.number)).toEqual([
      ...['INV-40', 'INV-84', 'INV-128', 'INV-172'],
      ...['INV-12', 'INV-56', 'INV-100', 'INV-144', 'INV-188'],
      'INV-0',
    ]);
    expect(desk.collectableCount).toBe(
      collections_view(await list_module_records(ws, 'invoices'), NOW()).collectable.length,
    );
  });
});
