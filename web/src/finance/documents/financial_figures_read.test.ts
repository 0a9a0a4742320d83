// The figures above the financial table read from the store's sums, on both back ends, equal
// those worked out over every record listed (most recently updated first): amounts in odd forms
// (currency signs, commas, three decimals, signs, blanks, words, numbers where texts belong),
// statuses in other cases and with white space, customers linked, renamed, blank or tied on
// their sums, and data that is not JSON.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { BACK_ENDS, each_test_on, store_records } from '../../test/both_back_ends';
import {
  create_module_record,
  create_workspace,
  delete_module_record,
  get_module_record,
  list_module_records,
  update_module_record,
} from '../../data/store';
import type { ModuleRecord } from '../../data/types';
import { record_row_data } from '../../shell/records/record_rows';
import {
  follow_record_change,
  read_figure_tally,
  read_financial_figures,
  tallied_figures,
  tallied_summary,
  type FigureTally,
} from './financial_figures_read';
import { financial_summary, top_customer_activity } from './financial_summary';

type Data = Record<string, unknown> | string;

const moment = (n: number) => new Date(Date.UTC(2026, 0, 1) + n * 60_000).toISOString();

// Data, and the minute of the last update (equal minutes share an update time).
const INVOICES: [Data, number][] = [
  [{ customer: 'Ann', contact_id: 'c1', total: '100.00', paid: '40.00', balance: '60.00', status: 'Partial' }, 1],
  [{ customer: 'Ann Lee', contact_id: 'c1', total: '20', paid: '20', balance: '0', status: 'Paid' }, 9],
  [{ customer: 'Bob', total: '$1,250.50', paid: '0.00', balance: '1,250.50', status: 'Sent' }, 2],
  [{ customer: 'Cy', total: '80.00', paid: '10.00', balance: '70.00', status: 'VOID ' }, 3],
  [{ customer: 'Cy', total: '0.005', paid: '0', status: 'cancelled' }, 3],
  [{ customer: 'Di', amount: '60', total: '  ', paid: '', status: 'Overdue' }, 4],
  [{ customer: 'Di', amount: '', total: '', paid: '15.00', status: 'Sent' }, 5],
  [{ customer: 'Ed', total: '-30', paid: '5', status: 'Draft' }, 6],
  [{ customer: 'Ed', total: 'lots', paid: 'some', balance: 'n/a', status: 'Sent' }, 6],
  [{ customer: 'Flo', total: 45.5, paid: 0.5, balance: '45', status: 'Sent' }, 7],
  [{ customer: 'Gus', total: '60.00', paid: '70.00', status: 'Paid' }, 8],
  [{ customer: 'Hal', total: '60.00', paid: '60.00', status: 'Paid' }, 10],
  [{ customer: 'Ivy', total: '60.00', status: ' void' }, 11],
  [{ customer: ' ', total: '12.34', paid: '0.01', status: 'Sent' }, 12],
  [{ total: '7.10', paid: '7.1', status: 'Paid' }, 13],
  [{ contact_id: '', customer: '', total: '9999999999.99', paid: '0', status: 'Sent' }, 14],
  [{ customer: 'Jo', total: '1e3', paid: '0x10', status: 'Sent' }, 15],
  [{ customer: 'Kim', total: '0.1', paid: '0.2', status: ['Sent'], balance: '0' }, 16],
  [{ customer: 'Lu', total: '12345678901.5', paid: '.5', status: 'Sent' }, 17],
  [{ customer: 'Mo', contact_id: 'c2', total: '60.00', status: 'Sent' }, 18],
  [{ customer: 'Mo', contact_id: 'c2', total: '60.00', status: 'Sent' }, 18],
  ['{broken', 19],
  ['[1, 2]', 20],
  [{ customer: '{x}', total: '3', status: 'Sent' }, 21],
];

const QUOTES: [Data, number][] = [
  [{ customer: 'Ann', contact_id: 'c1', total: '1000', status: 'Accepted' }, 1],
  [{ customer: 'Bob', amount: '$250.75', status: 'accepted' }, 2],
  [{ customer: 'Bob', total: '250.75', status: 'Accepted ' }, 3],
  [{ customer: 'Cy', total: '1000.00', status: 'Accepted' }, 4],
  [{ customer: 'Di', subtotal: '40', status: 'Sent' }, 5],
];

const EXPENSES: [Data, number][] = [
  [{ vendor: 'Ace', amount: '12.40', status: 'Paid' }, 1],
  [{ vendor: 'Ace', amount: '$1,000', status: 'Pending' }, 2],
  [{ vendor: 'Bay', amount: '-4', status: 'Void' }, 3],
  [{ vendor: 'Bay', amount: 8 }, 4],
];

function rows(workspace_id: string, module_id: string, records: readonly [Data, number][]): ModuleRecord[] {
  return records.map(([data, minute], index) => ({
    id: `rec_${workspace_id}_${module_id}_${String(index).padStart(3, '0')}`,
    workspace_id,
    module_id,
    data_json: typeof data === 'string' ? data : JSON.stringify(data),
    created_at: moment(0),
    updated_at: moment(minute),
  }));
}

// Today's figures, worked out over every record as the list holds them: most recently updated
// first, then the larger id first.
async function figures_over_every_record(workspace_id: string, module_id: string) {
  const listed = (await list_module_records(workspace_id, module_id)).sort((a, b) =>
    a.updated_at !== b.updated_at ? (a.updated_at < b.updated_at ? 1 : -1) : a.id < b.id ? 1 : -1,
  );
  const data = listed.map((record) => record_row_data(record.data_json));
  return {
    summary: financial_summary(module_id, data),
    customers: module_id === 'expenses' ? [] : top_customer_activity(data),
  };
}

describe.each(BACK_ENDS)('the financial figures from the %s store', (back_end) => {
  each_test_on(back_end);

  it.each([
    ['invoices', INVOICES],
    ['quotes', QUOTES],
    ['expenses', EXPENSES],
  ] as const)('equal the figures over every %s record', async (module_id, records) => {
    const workspace = await create_workspace('Figures', 'General Business');
    const other = await create_workspace('Other', 'General Business');
    await store_records([...rows(workspace.id, module_id, records), ...rows(other.id, module_id, records.slice(0, 3))]);
    const expected = await figures_over_every_record(workspace.id, module_id);
    expect(await read_financial_figures(workspace.id, module_id)).toEqual(expected);
  });

  it('shows the invoice figures written out', async () => {
    const workspace = await create_workspace('Figures', 'General Business');
    await store_records(rows(workspace.id, 'invoices', INVOICES));
    const figures = await read_financial_figures(workspace.id, 'invoices');
    expect(figures.summary).toEqual({
      amount: 22345681610.03,
      paid: 244.31,
      outstanding: 22345681435.82,
      acceptedValue: 0,
      records: 24,
    });
    // Of the two customers tied at 120, the one with the record updated last comes first; a
    // contact renamed on its later invoice is shown by its later name.
    const shown = figures.customers.map(({ key, label, count, amount, balance }) => [
      key,
      label,
      count,
      amount,
      balance,
    ]);
    expect(shown).toEqual([
      ['Lu', 'Lu', 1, 12345678901.5, 0],
      ['unlinked', 'Unlinked customer', 4, 10000000007.09, 0],
      ['Bob', 'Bob', 1, 1250.5, 1250.5],
      ['Jo', 'Jo', 1, 1000, 0],
      ['c2', 'Mo', 2, 120, 0],
      ['c1', 'Ann Lee', 2, 120, 60],
    ]);
  });

  it('answers nothing but zeros for a module with no records', async () => {
    const workspace = await create_workspace('Empty', 'General Business');
    expect(await read_financial_figures(workspace.id, 'invoices')).toEqual({
      summary: { amount: 0, paid: 0, outstanding: 0, acceptedValue: 0, records: 0 },
      customers: [],
    });
  });
});

describe.each(BACK_ENDS)('the financial figures past 2^53 cents, on the %s store', (back_end) => {
  each_test_on(back_end);

  it("add up exactly while each customer's sums stay numbers", async () => {
    const workspace = await create_workspace('Large', 'General Business');
    const count = 9010;
    const records: [Data, number][] = Array.from({ length: count }, (_, i) => [
      { customer: i % 2 === 0 ? 'Ann' : 'Bob', total: '9999999999.99', paid: '0.01', status: 'Sent' },
      i % 50,
    ]);
    await store_records(rows(workspace.id, 'invoices', records));
    const tally = (await read_figure_tally(workspace.id, 'invoices')) as FigureTally;
    expect(tally.totals).toEqual({
      count,
      amount: 9009999999990990n,
      paid: 9010,
      outstanding: 9009999999981980n,
      accepted: 0,
    });
    expect([...tally.customers.values()].map(({ key, count, amount, paid }) => [key, count, amount, paid])).toEqual([
      ['Ann', 4505, 4504999999995495, 4505],
      ['Bob', 4505, 4504999999995495, 4505],
    ]);
    expect(tallied_figures(tally)).toEqual(await figures_over_every_record(workspace.id, 'invoices'));
    // Three records taken out (the oldest, which label no customer) bring the total back within
    // the safe integers: a number again.
    const oldest = (await list_module_records(workspace.id, 'invoices')).slice(-3);
    expect(oldest.map((record) => follow_record_change(tally, record, null))).toEqual([true, true, true]);
    expect(tally.totals.amount).toBe(9006999999990993);
  });
});

// Many customers, each with a linked invoice in two statuses under two names (the newer name
// labels it), so that a customer's groups lie far apart and the work is cut between them; some
// customers tie on their sums.
function many_customers(workspace_id: string, count: number): ModuleRecord[] {
  const records: [Data, number][] = [];
  for (let i = 0; i < count; i += 1) {
    const total = String(100 + (i % 7));
    records.push([{ customer: `Old ${i}`, contact_id: `c${i}`, total, paid: total, status: 'Paid' }, i]);
    records.push([{ customer: `New ${i}`, contact_id: `c${i}`, total: '25.50', paid: '5', status: 'Sent' }, count + i]);
  }
  return rows(workspace_id, 'invoices', records);
}

// Every step of the work takes a slice of its own: the clock the slices are timed by moves on a
// whole second each time it is read.
function cut_at_every_step(): void {
  let clock = 0;
  vi.spyOn(performance, 'now').mockImplementation(() => (clock += 1_000));
}

describe.each(BACK_ENDS)('the financial figures added up in slices, on the %s store', (back_end) => {
  each_test_on(back_end);
  afterEach(() => {
    vi.restoreAllMocks();
  });

  it("equal the figures over every record, a customer's groups in different slices", async () => {
    const workspace = await create_workspace('Figures', 'General Business');
    await store_records(many_customers(workspace.id, 300));
    const expected = await figures_over_every_record(workspace.id, 'invoices');
    cut_at_every_step();
    const figures = await read_financial_figures(workspace.id, 'invoices');
    expect(figures).toEqual(expected);
    expect(figures.customers.map((customer) => customer.label)).toEqual([
      'New 293',
      'New 286',
      'New 279',
      'New 272',
      'New 265',
      'New 258',
    ]);
  });

  it('answers nothing once the figures are no longer wanted while they are added up', async () => {
    const workspace = await create_workspace('Figures', 'General Business');
    await store_records(many_customers(workspace.id, 300));
    cut_at_every_step();
    let asked = 0;
    // Still wanted when the sums come, no longer at the next turn of the tally.
    expect(await read_figure_tally(workspace.id, 'invoices', () => (asked += 1) > 1)).toBeNull();
    expect(asked).toBe(2);
    // Wanted until the end: the same read answers.
    const tally = await read_figure_tally(workspace.id, 'invoices', () => false);
    expect(tallied_figures(tally as FigureTally).summary.records).toBe(600);
  });

  it('never answers the figures of one business for another read at the same time', async () => {
    const first = await create_workspace('First', 'General Business');
    const second = await create_workspace('Second', 'General Business');
    await store_records([...many_customers(first.id, 200), ...many_customers(second.id, 3)]);
    const expected = [
      await figures_over_every_record(first.id, 'invoices'),
      await figures_over_every_record(second.id, 'invoices'),
    ];
    cut_at_every_step();
    const read = await Promise.all([
      read_financial_figures(first.id, 'invoices'),
      read_financial_figures(second.id, 'invoices'),
    ]);
    expect(read).toEqual(expected);
    expect(read[1].summary.records).toBe(6);
  });
});

describe.each(BACK_ENDS)('the financial figures kept after a change, on the %s store', (back_end) => {
  each_test_on(back_end);

  type Change = (ws: string, id: (index: number) => string) => Promise<{ before: string | null; after: string | null }>;

  const edit =
    (index: number, data: Record<string, string>): Change =>
    async (ws, id) => {
      const stored = (await get_module_record(ws, 'invoices', id(index))) as ModuleRecord;
      await update_module_record(stored.id, { ...JSON.parse(stored.data_json), ...data }, stored.data_json);
      return { before: stored.id, after: stored.id };
    };

  // Each change, and whether the kept figures can follow it (else they are read again).
  const CHANGES: [string, Change, boolean][] = [
    ['a payment on an invoice', edit(0, { paid: '100.00', balance: '0.00', status: 'Paid' }), true],
    ['an invoice made void', edit(2, { status: 'Void' }), true],
    ['an amount no longer plain', edit(5, { total: '$1,000.10' }), true],
    ['an invoice moved to another customer', edit(9, { customer: 'Bob' }), true],
    ['the customer renamed on a linked invoice', edit(0, { customer: 'Ann Marie' }), true],
    [
      'a new invoice',
      async (ws) => {
        const created = await create_module_record(ws, 'invoices', {
          customer: 'Zed',
          total: '99999999999',
          status: 'Sent',
        });
        return { before: null, after: created.id };
      },
      true,
    ],
    [
      'a deleted invoice its customer is not labelled by',
      async (_ws, id) => {
        await delete_module_record(id(0));
        return { before: id(0), after: null };
      },
      true,
    ],
    [
      'a deleted invoice its customer is labelled by',
      async (_ws, id) => {
        await delete_module_record(id(1));
        return { before: id(1), after: null };
      },
      false,
    ],
  ];

  it.each(CHANGES)('follows %s', async (_name, change, followed) => {
    const workspace = await create_workspace('Figures', 'General Business');
    const records = rows(workspace.id, 'invoices', INVOICES);
    await store_records(records);
    const id = (index: number) => records[index].id;
    const tally = (await read_figure_tally(workspace.id, 'invoices')) as FigureTally;
    const kept = new Map(records.map((record) => [record.id, record]));
    const { before, after } = await change(workspace.id, id);
    const stored_after = after === null ? null : await get_module_record(workspace.id, 'invoices', after);
    expect(follow_record_change(tally, before === null ? null : (kept.get(before) ?? null), stored_after)).toBe(
      followed,
    );
    const read = await read_financial_figures(workspace.id, 'invoices');
    if (followed) expect(tallied_figures(tally)).toEqual(read);
    // The totals move even when the customers must be read again.
    expect(tallied_summary(tally)).toEqual(read.summary);
  });
});
