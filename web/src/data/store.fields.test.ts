// Reads of a few fields of many records, on both back ends (the desktop back end through the
// fake desktop host's SQLite, the browser back end on localStorage), over one table of records
// with odd data: text that is not JSON, JSON that is not an object, numbers, booleans, objects
// and nulls where texts belong, statuses with white space and other letters, moments of another
// form, and amounts that are not plain decimals. Invoices read through the index of their
// figures, quotes through their data: both must answer the same.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { BACK_ENDS, desktop_host, each_test_on, store_records } from '../test/both_back_ends';
import type { ModuleRecord } from './types';
import {
  create_workspace,
  page_record_values,
  plain_decimal_hundredths,
  read_record_fields,
  summarize_records,
  type RecordFields,
} from './store';

// id, created_at, updated_at, data_json (the data as stored, odd text included).
const ROWS: [string, string, string, string][] = [
  [
    'rec_a',
    '2026-03-10T09:00:00.000Z',
    '2026-03-10T09:00:00.000Z',
    '{"status":"Paid","customer":"Ann","total":"10.50","paid":"10.50","number":"INV-1"}',
  ],
  [
    'rec_b',
    '2026-03-09T09:00:00.000Z',
    '2026-03-11T09:00:00.000Z',
    '{"status":" sent\\u00a0","customer":"Ann","total":"20","paid":"5","number":7}',
  ],
  [
    'rec_c',
    '2026-02-01T09:00:00.000Z',
    '2026-03-08T09:00:00.000Z',
    '{"status":"VOID","customer":"Bob","total":"$30","amount":"30"}',
  ],
  ['rec_d', '2026-03-10T09:00:00.000Z', '2026-03-07T09:00:00.000Z', '{oops'],
  ['rec_e', 'yesterday', '2026-03-06T09:00:00.000Z', '[1,2]'],
  [
    'rec_f',
    '2026-01-01T00:00:00.000Z',
    '2026-03-05T09:00:00.000Z',
    '{"status":{"x":1},"customer":null,"total":true,"paid":"[3]"}',
  ],
  [
    'rec_g',
    '2026-03-10 09:00:00',
    '2026-03-05T09:00:00.000Z',
    '{"status":"Dönë","customer":"  ","total":"0012.5","paid":"12.50"}',
  ],
  [
    'rec_h',
    '2026-03-12T00:00:00.000Z',
    '2026-03-04T09:00:00.000Z',
    '{"status":"PAID\\t","total":"1.005","paid":"2","customer":"Cy"}',
  ],
  [
    'rec_i',
    '2026-03-01T00:00:00.000Z',
    '2026-03-03T09:00:00.000Z',
    '{"customer":"Cy","amount":"  ","subtotal":"7.5","paid":""}',
  ],
];

const row = (id: string) => {
  const found = ROWS.find((entry) => entry[0] === id);
  if (!found) throw new Error(id);
  return { id, created_at: found[1], updated_at: found[2] };
};

// The rows above, in another business and another module as well (which no read may answer).
async function seed(module_id: string): Promise<string> {
  const ws = (await create_workspace('B', 'Plumbing')).id;
  const other = (await create_workspace('C', 'Plumbing')).id;
  const rows: ModuleRecord[] = [];
  for (const [id, created_at, updated_at, data_json] of ROWS) {
    rows.push({ id, workspace_id: ws, module_id, data_json, created_at, updated_at });
    rows.push({ id: `${id}_other`, workspace_id: other, module_id, data_json, created_at, updated_at });
    rows.push({ id: `${id}_tasks`, workspace_id: ws, module_id: 'tasks', data_json, created_at, updated_at });
  }
  await store_records(rows);
  return ws;
}

const ids = (rows: readonly RecordFields[]) => rows.map((r) => r.id);

// A long read: more records than the desktop decodes in one step, and than one slice of an answer
// read column-wise holds.
const LONG_READ_COUNT = 1300;
const LONG_READ_FIELDS = ['status', 'customer', 'number', 'total', 'paid'];
// A text with what a reply must escape: quotes, a backslash, control characters, a line
// separator, accents and a character outside the basic plane.
const ESCAPED_TEXT = 'Quote "q" \\ back\nline\t\u0001\u2028 é 🙂';

// Record i of the long read: its data as stored, and what a read of LONG_READ_FIELDS answers of it.
function long_read_record(i: number): {
  id: string;
  updated_at: string;
  data_json: string;
  data: Record<string, string | number | boolean> | null;
} {
  const id = `rec_${String(i).padStart(4, '0')}`;
  // Three records share each moment, in an order other than their ids'.
  const updated_at = new Date(
    Date.UTC(2026, 0, 1) + Math.floor(((i * 37) % LONG_READ_COUNT) / 3) * 60_000,
  ).toISOString();
  const kinds: [string, Record<string, string | number | boolean> | null][] = [
    [
      JSON.stringify({ status: 'Sent', customer: `C ${i}`, number: i, total: '12.50' }),
      { status: 'Sent', customer: `C ${i}`, number: i, total: '12.50' },
    ],
    [
      JSON.stringify({ status: null, customer: ESCAPED_TEXT, total: 0.1, paid: true }),
      { customer: ESCAPED_TEXT, total: 0.1, paid: true },
    ],
    [
      JSON.stringify({ customer: { name: 'Ann' }, number: [1, 2], total: -3, paid: false, other: 'x' }),
      { total: -3, paid: false },
    ],
    [`{oops ${i}`, null],
    [`[${i}]`, null],
    ['{"status":"","number":1e21,"total":9007199254740993}', { status: '', number: 1e21, total: 9007199254740992 }],
    ['{}', {}],
    ['"just text"', null],
  ];
  const [data_json, data] = kinds[i % kinds.length];
  return { id, updated_at, data_json, data };
}

describe.each(BACK_ENDS)('%s back end', (backend) => {
  afterEach(() => {
    vi.restoreAllMocks();
  });
  each_test_on(backend);

  describe.each(['invoices', 'quotes'])('%s', (module_id) => {
    it('reads the fields asked for as stored, newest change first, nothing for data that is not an object', async () => {
      const ws = await seed(module_id);
      expect(await read_record_fields(ws, module_id, ['status', 'customer', 'total'])).toEqual([
        { ...row('rec_b'), data: { status: ' sent\u00a0', customer: 'Ann', total: '20' } },
        { ...row('rec_a'), data: { status: 'Paid', customer: 'Ann', total: '10.50' } },
        { ...row('rec_c'), data: { status: 'VOID', customer: 'Bob', total: '$30' } },
        { ...row('rec_d'), data: null },
        { ...row('rec_e'), data: null },
        // Equal changes: the larger id first.
        { ...row('rec_g'), data: { status: 'Dönë', customer: '  ', total: '0012.5' } },
        { ...row('rec_f'), data: { total: true } },
        { ...row('rec_h'), data: { status: 'PAID\t', total: '1.005', customer: 'Cy' } },
        { ...row('rec_i'), data: { customer: 'Cy' } },
      ]);
      expect((await read_record_fields(ws, module_id, ['number'])).slice(0, 2).map((r) => r.data)).toEqual([
        { number: 7 },
        { number: 'INV-1' },
      ]);
      expect(ids(await read_record_fields(ws, module_id, ['customer'], {}, 3))).toEqual(['rec_b', 'rec_a', 'rec_c']);
    });

    it('reads a long list of records, each as stored, in order, when the work is cut at every step', async () => {
      const ws = (await create_workspace('Many', 'Plumbing')).id;
      const other = (await create_workspace('Other', 'Plumbing')).id;
      const records = Array.from({ length: LONG_READ_COUNT }, (_, i) => long_read_record(i));
      await store_records([
        ...records.map(({ id, data_json, updated_at }) => ({
          id,
          workspace_id: ws,
          module_id,
          data_json,
          created_at: '2026-01-01T00:00:00.000Z',
          updated_at,
        })),
        ...records.slice(0, 5).map(({ id, data_json, updated_at }) => ({
          id: `${id}_other`,
          workspace_id: other,
          module_id,
          data_json,
          created_at: '2026-01-01T00:00:00.000Z',
          updated_at,
        })),
      ]);
      const expected = records
        .map(({ id, updated_at, data }) => ({ id, created_at: '2026-01-01T00:00:00.000Z', updated_at, data }))
        .sort((a, b) =>
          a.updated_at !== b.updated_at ? (a.updated_at < b.updated_at ? 1 : -1) : a.id < b.id ? 1 : -1,
        );
      // Each step takes a slice of its own: the clock of the slices moves on a second when read.
      let clock = 0;
      vi.spyOn(performance, 'now').mockImplementation(() => (clock += 1_000));
      const read = await read_record_fields(ws, module_id, LONG_READ_FIELDS);
      expect(read).toEqual(expected);
      // A JSON number past 2^53 reads as the page's own number of it; no field asked is left undefined.
      expect(read.find((r) => r.id === 'rec_0005')?.data).toEqual({
        status: '',
        number: 1e21,
        total: 9007199254740992,
      });
      expect(read.every((r) => r.data === null || Object.values(r.data).every((value) => value !== undefined))).toBe(
        true,
      );
      // A limit and a narrowing cut a long read as they do a short one.
      expect(await read_record_fields(ws, module_id, LONG_READ_FIELDS, {}, 600)).toEqual(expected.slice(0, 600));
      expect(await read_record_fields(ws, module_id, LONG_READ_FIELDS, { status_not_in: ['sent'] }, 1000)).toEqual(
        expected.filter((r) => r.data?.status !== 'Sent').slice(0, 1000),
      );
      expect(await read_record_fields(other, module_id, LONG_READ_FIELDS)).toHaveLength(5);
    });

    it.each([
      ['statuses', { status_not_in: ['paid', 'void'] }, ['rec_b', 'rec_d', 'rec_e', 'rec_g', 'rec_f', 'rec_i']],
      ['creation', { created_since: '2026-03-09T12:00:00.000Z' }, ['rec_a', 'rec_d', 'rec_e', 'rec_g', 'rec_h']],
      [
        'settled amounts',
        { settled: { paid: 'paid', owed: ['total', 'amount', 'subtotal'] } },
        ['rec_b', 'rec_c', 'rec_d', 'rec_e', 'rec_f', 'rec_h', 'rec_i'],
      ],
      [
        'all three',
        {
          status_not_in: ['void'],
          created_since: '2026-03-09T12:00:00.000Z',
          settled: { paid: 'paid', owed: ['total', 'amount', 'subtotal'] },
        },
        ['rec_d', 'rec_e', 'rec_h'],
      ],
    ])('leaves out by %s only what the rule names', async (_label, narrowing, expected) => {
      const ws = await seed(module_id);
      expect(ids(await read_record_fields(ws, module_id, ['customer'], narrowing))).toEqual(expected);
    });

    it('counts and sums plain records by group and answers the others with the fields named', async () => {
      const ws = await seed(module_id);
      const summary = await summarize_records(
        ws,
        module_id,
        { group_by: ['customer'], filled: ['paid'], sums: [['total', 'amount', 'subtotal'], ['paid']] },
        { status_not_in: ['void'] },
      );
      expect(summary.groups).toEqual([
        { values: ['  '], filled: [true], count: 1, sums: [1250, 1250] },
        { values: ['Ann'], filled: [true], count: 2, sums: [3050, 1550] },
        { values: ['Cy'], filled: [false], count: 1, sums: [750, 0] },
        // JSON that is not an object holds none of the fields.
        { values: [null], filled: [false], count: 1, sums: [0, 0] },
      ]);
      expect(summary.others).toEqual([
        { ...row('rec_d'), data: null },
        { ...row('rec_f'), data: { total: true, paid: '[3]' } },
        { ...row('rec_h'), data: { customer: 'Cy', total: '1.005', paid: '2' } },
      ]);
    });

    it('adds up by group how much one sum exceeds another, record by record, where it does', async () => {
      const ws = await seed(module_id);
      const summary = await summarize_records(ws, module_id, {
        group_by: ['customer'],
        sums: [['total', 'amount', 'subtotal'], ['paid']],
        excess: { of: 0, over: 1 },
      });
      // Ann: 10.50 paid in full, 20 with 5 paid; "  ": 12.50 paid in full; Cy: 7.50 with nothing paid.
      expect(summary.groups).toEqual([
        { values: ['  '], filled: [], count: 1, sums: [1250, 1250], excess: 0 },
        { values: ['Ann'], filled: [], count: 2, sums: [3050, 1550], excess: 1500 },
        { values: ['Cy'], filled: [], count: 1, sums: [750, 0], excess: 750 },
        { values: [null], filled: [], count: 1, sums: [0, 0], excess: 0 },
      ]);
      expect(ids(summary.others)).toEqual(['rec_c', 'rec_d', 'rec_f', 'rec_h']);
    });

    it('adds no excess where the paid sum is the larger', async () => {
      const ws = (await create_workspace('B', 'Plumbing')).id;
      const amounts: [string, string][] = [
        ['10', '25'],
        ['10', '4.5'],
        ['', '3'],
        ['7', ''],
      ];
      await store_records(
        amounts.map(([total, paid], i) => ({
          id: `rec_${i}`,
          workspace_id: ws,
          module_id,
          data_json: JSON.stringify({ total, paid }),
          created_at: '2026-01-01T00:00:00.000Z',
          updated_at: `2026-01-01T00:00:0${i}.000Z`,
        })),
      );
      const summary = await summarize_records(ws, module_id, {
        sums: [['total'], ['paid']],
        excess: { of: 0, over: 1 },
      });
      expect(summary.groups).toEqual([{ values: [], filled: [], count: 4, sums: [2700, 3250], excess: 1250 }]);
    });

    it('sums only the records a narrowing by status and creation keeps', async () => {
      const ws = await seed(module_id);
      const summary = await summarize_records(
        ws,
        module_id,
        { group_by: ['customer'], sums: [['total', 'amount', 'subtotal']] },
        { status_not_in: ['void'], created_since: '2026-03-09T12:00:00.000Z' },
      );
      expect(summary.groups).toEqual([
        { values: ['  '], filled: [], count: 1, sums: [1250] },
        { values: ['Ann'], filled: [], count: 1, sums: [1050] },
        { values: [null], filled: [], count: 1, sums: [0] },
      ]);
      expect(ids(summary.others)).toEqual(['rec_d', 'rec_h']);
    });

    it('adds up plain decimals only, to the cent, and leaves every other amount to the caller', async () => {
      const ws = (await create_workspace('B', 'Plumbing')).id;
      const plain = ['0', '7', '0012.5', '10.05', '9999999999.99', '  '];
      const odd = ['12345678901', '1.005', '12.', '.5', '-5', ' 5', '1,000', '1.2.3', '5e2', 'NaN'];
      const amounts = [...plain, ...odd];
      const rows: ModuleRecord[] = amounts.map((total, i) => ({
        id: `rec_${String(i).padStart(2, '0')}`,
        workspace_id: ws,
        module_id,
        data_json: JSON.stringify({ total }),
        created_at: '2026-01-01T00:00:00.000Z',
        updated_at: `2026-01-01T00:00:${String(i).padStart(2, '0')}.000Z`,
      }));
      await store_records(rows);
      const summary = await summarize_records(ws, module_id, { sums: [['total']] });
      expect(summary.groups).toEqual([
        { values: [], filled: [], count: plain.length, sums: [999999999999 + 700 + 1250 + 1005] },
      ]);
      expect(summary.others.map((other) => other.data?.total).sort()).toEqual([...odd].sort());
    });

    it('answers many groups in the order of their values when the work is cut at every step', async () => {
      const ws = (await create_workspace('Many', 'Plumbing')).id;
      const customers = Array.from({ length: 150 }, (_, i) => `Customer ${String(i).padStart(3, '0')}`);
      const data = [
        ...customers.flatMap((customer, i) => [
          { customer, status: 'Sent', total: `${i}.25` },
          { customer, status: 'Paid', total: '1' },
        ]),
        { status: 'Paid', total: '2' },
        { customer: 'Zed', status: 'Sent', total: 'lots' },
      ];
      await store_records(
        data.map((fields, i) => ({
          id: `rec_${String(i).padStart(3, '0')}`,
          workspace_id: ws,
          module_id,
          data_json: JSON.stringify(fields),
          created_at: '2026-01-01T00:00:00.000Z',
          updated_at: `2026-01-0${1 + (i % 9)}T00:00:00.000Z`,
        })),
      );
      // Each step takes a slice of its own: the clock of the slices moves on a second when read.
      let clock = 0;
      vi.spyOn(performance, 'now').mockImplementation(() => (clock += 1_000));
      const summary = await summarize_records(ws, module_id, {
        group_by: ['customer', 'status'],
        sums: [['total']],
        newest: true,
      });
      const moment = (i: number) => `2026-01-0${1 + (i % 9)}T00:00:00.000Z`;
      const group = (values: (string | null)[], i: number, hundredths: number) => ({
        values,
        filled: [],
        count: 1,
        sums: [hundredths],
        newest: { updated_at: moment(i), id: `rec_${String(i).padStart(3, '0')}` },
      });
      expect(summary.groups).toEqual([
        ...customers.flatMap((customer, i) => [
          group([customer, 'Paid'], 2 * i + 1, 100),
          group([customer, 'Sent'], 2 * i, i * 100 + 25),
        ]),
        group([null, 'Paid'], 300, 200),
      ]);
      expect(ids(summary.others)).toEqual(['rec_301']);
    });

    it('counts every record of the module without groups or sums', async () => {
      const ws = await seed(module_id);
      const summary = await summarize_records(ws, module_id, {});
      // The record whose data is not JSON is left to the caller.
      expect(summary.groups).toEqual([{ values: [], filled: [], count: 8, sums: [] }]);
      expect(ids(summary.others)).toEqual(['rec_d']);
    });

    // Invoice values by customer: Ann's two spellings are one customer when trimmed, Bob and Cy
    // tie at the cut, blank and missing customers are none.
    const BY_CUSTOMER: [string | null, string][] = [
      [' Ann', '40'],
      ['Ann\u00a0', '60'],
      ['Bob', '90'],
      ['Cy', '90'],
      ['Dee', '50'],
      ['  ', '5'],
      [null, '3'],
      ['Unlinked customer', '1'],
      ['Eve', '10'],
    ];
    async function seed_customers(extra: Record<string, unknown>[] = []): Promise<string> {
      const ws = (await create_workspace('B', 'Plumbing')).id;
      const data = [...BY_CUSTOMER.map(([customer, total]) => (customer === null ? { total } : { customer, total }))];
      await store_records(
        [...data, ...extra].map((fields, i) => ({
          id: `rec_${String(i).padStart(2, '0')}`,
          workspace_id: ws,
          module_id,
          data_json: JSON.stringify(fields),
          created_at: '2026-01-01T00:00:00.000Z',
          updated_at: `2026-01-01T00:00:${String(i).padStart(2, '0')}.000Z`,
        })),
      );
      return ws;
    }
    const top_request = (count: number) => ({
      group_by: ['customer'],
      sums: [['total']],
      trimmed: true,
      top: { count, keep: ['Unlinked customer'] },
    });

    it('answers only the groups with the largest sums, ties at the cut and the groups kept, and totals of all', async () => {
      const ws = await seed_customers();
      const summary = await summarize_records(ws, module_id, top_request(2));
      expect(summary.groups).toEqual([
        { values: ['Ann'], filled: [], count: 2, sums: [10000] },
        { values: ['Bob'], filled: [], count: 1, sums: [9000] },
        { values: ['Cy'], filled: [], count: 1, sums: [9000] },
        { values: ['Unlinked customer'], filled: [], count: 1, sums: [100] },
        { values: [null], filled: [], count: 2, sums: [800] },
      ]);
      expect(summary.totals).toEqual({ count: 9, sums: [34900] });
      expect(summary.others).toEqual([]);
      // The cut one further takes in Dee; none at all keeps only the groups named.
      expect((await summarize_records(ws, module_id, top_request(4))).groups.map((g) => g.values[0])).toEqual([
        'Ann',
        'Bob',
        'Cy',
        'Dee',
        'Unlinked customer',
        null,
      ]);
      expect((await summarize_records(ws, module_id, top_request(0))).groups.map((g) => g.values[0])).toEqual([
        'Unlinked customer',
        null,
      ]);
    });

    it('answers every group when a record is left to the caller, and no totals without a top', async () => {
      const ws = await seed_customers([{ customer: 'Zed', total: '1,000' }]);
      const summary = await summarize_records(ws, module_id, top_request(1));
      expect(summary.groups.map((group) => group.values[0])).toEqual([
        'Ann',
        'Bob',
        'Cy',
        'Dee',
        'Eve',
        'Unlinked customer',
        null,
      ]);
      expect(summary.totals).toEqual({ count: 9, sums: [34900] });
      expect(summary.others.map((other) => other.data)).toEqual([{ customer: 'Zed', total: '1,000' }]);
      const untrimmed = await summarize_records(ws, module_id, { group_by: ['customer'], sums: [['total']] });
      expect(untrimmed.totals).toBeUndefined();
      expect(untrimmed.groups.map((group) => group.values[0])).toEqual([
        '  ',
        ' Ann',
        'Ann\u00a0',
        'Bob',
        'Cy',
        'Dee',
        'Eve',
        'Unlinked customer',
        null,
      ]);
    });

    // The largest plain amount 9,010 times: past 2^53 hundredths in all, within them per half.
    const LARGEST = '9999999999.99';
    const MANY_LARGEST = 9010;
    async function seed_largest(): Promise<string> {
      const ws = (await create_workspace('Large', 'Plumbing')).id;
      await store_records(
        Array.from({ length: MANY_LARGEST }, (_, i) => ({
          id: `rec_${String(i).padStart(4, '0')}`,
          workspace_id: ws,
          module_id,
          data_json: JSON.stringify({ customer: i % 2 === 0 ? 'Ann' : 'Bob', total: LARGEST, paid: '0.01' }),
          created_at: '2026-01-01T00:00:00.000Z',
          updated_at: '2026-01-02T00:00:00.000Z',
        })),
      );
      return ws;
    }

    it('answers a sum past 2^53 hundredths exactly, and sums within them as numbers', async () => {
      const ws = await seed_largest();
      const whole = await summarize_records(ws, module_id, {
        sums: [['total'], ['paid'], ['amount']],
        excess: { of: 0, over: 1 },
      });
      expect(whole.groups).toEqual([
        {
          values: [],
          filled: [],
          count: MANY_LARGEST,
          sums: [9009999999990990n, 9010, 0],
          excess: 9009999999981980n,
        },
      ]);
      const halves = await summarize_records(ws, module_id, { group_by: ['customer'], sums: [['total']] });
      expect(halves.groups).toEqual([
        { values: ['Ann'], filled: [], count: 4505, sums: [4504999999995495] },
        { values: ['Bob'], filled: [], count: 4505, sums: [4504999999995495] },
      ]);
      // Tied at the top; their totals past 2^53.
      const top = await summarize_records(ws, module_id, top_request(1));
      expect(top.groups.map((group) => [group.values[0], group.sums[0]])).toEqual([
        ['Ann', 4504999999995495],
        ['Bob', 4504999999995495],
      ]);
      expect(top.totals).toEqual({ count: MANY_LARGEST, sums: [9009999999990990n] });
    });

    it('answers more groups than the desktop answers in one slice, in the order of their values', async () => {
      const ws = (await create_workspace('Many', 'Plumbing')).id;
      const count = 1100;
      // Zero, whole and cent amounts; a group with no value; names whose order differs from SQL's.
      const customer = (i: number) => (i === 0 ? null : i % 3 === 0 ? `é ${i}` : `C ${String(i).padStart(4, '0')}`);
      await store_records(
        Array.from({ length: count }, (_, i) => ({
          id: `rec_${String(i).padStart(4, '0')}`,
          workspace_id: ws,
          module_id,
          data_json: JSON.stringify({ ...(i === 0 ? {} : { customer: customer(i) }), total: `${i % 5}.0${i % 10}` }),
          created_at: '2026-01-01T00:00:00.000Z',
          updated_at: `2026-01-01T00:${String(Math.floor(i / 60) % 60).padStart(2, '0')}:${String(i % 60).padStart(2, '0')}.000Z`,
        })),
      );
      const summary = await summarize_records(ws, module_id, {
        group_by: ['customer'],
        sums: [['total']],
        newest: true,
      });
      const expected = Array.from({ length: count }, (_, i) => ({
        values: [customer(i)],
        filled: [],
        count: 1,
        sums: [(i % 5) * 100 + (i % 10)],
        newest: {
          updated_at: `2026-01-01T00:${String(Math.floor(i / 60) % 60).padStart(2, '0')}:${String(i % 60).padStart(2, '0')}.000Z`,
          id: `rec_${String(i).padStart(4, '0')}`,
        },
      }));
      const key = (group: { values: (string | null)[] }) => JSON.stringify([group.values, []]);
      expected.sort((a, b) => (key(a) < key(b) ? -1 : key(a) > key(b) ? 1 : 0));
      expect(summary.groups).toEqual(expected);
      expect(summary.groups.at(-1)?.values).toEqual([null]);
    });

    it('reads every record once, a page at a time, with the values of the fields asked in their order', async () => {
      const ws = await seed(module_id);
      const fields = ['customer', 'status', 'total', 'number', 'customer'];
      const first = await page_record_values(ws, module_id, fields, null, 4);
      const second = await page_record_values(ws, module_id, fields, first.next, 4);
      const last = await page_record_values(ws, module_id, fields, second.next, 4);
      expect([first, second].map((page) => page.rows.length)).toEqual([4, 4]);
      expect(last.next).toBeNull();
      const read = [...first.rows, ...second.rows, ...last.rows].sort((a, b) => (a.id < b.id ? -1 : 1));
      expect(read).toEqual([
        { id: 'rec_a', values: ['Ann', 'Paid', '10.50', 'INV-1', 'Ann'] },
        { id: 'rec_b', values: ['Ann', ' sent\u00a0', '20', 7, 'Ann'] },
        { id: 'rec_c', values: ['Bob', 'VOID', '$30', null, 'Bob'] },
        // Not JSON, and JSON that is not an object.
        { id: 'rec_d', values: null },
        { id: 'rec_e', values: null },
        // An object, a null and a list are no values; a boolean is one.
        { id: 'rec_f', values: [null, null, true, null, null] },
        { id: 'rec_g', values: ['  ', 'Dönë', '0012.5', null, '  '] },
        { id: 'rec_h', values: ['Cy', 'PAID\t', '1.005', null, 'Cy'] },
        { id: 'rec_i', values: ['Cy', null, null, null, 'Cy'] },
      ]);
      // A page exactly as long as what is left ends the reading too.
      const whole = await page_record_values(ws, module_id, ['customer'], null, 9);
      expect([whole.rows.length, whole.next]).toEqual([9, null]);
    });

    it("reads a record's values of a page when they are first asked for, and once", async () => {
      const ws = await seed(module_id);
      const page = await page_record_values(ws, module_id, ['customer', 'status'], null, 9);
      const parse = vi.spyOn(JSON, 'parse');
      try {
        const [a] = page.rows.filter((row) => row.id === 'rec_a');
        // On the desktop, the page's answer held each record's list unread until now.
        const reads_before = parse.mock.calls.length;
        expect(a.values).toEqual(['Ann', 'Paid']);
        expect(parse.mock.calls.length - reads_before).toBe(backend === 'desktop' ? 1 : 0);
        expect(a.values).toBe(a.values);
        expect(parse.mock.calls.length - reads_before).toBe(backend === 'desktop' ? 1 : 0);
      } finally {
        parse.mockRestore();
      }
    });
  });

  // Appointments counted by day (read through the index of their days on the desktop), beside the
  // same records in a module without such an index: days as stored, odd values left to the caller.
  const DAYS: [string, string][] = [
    ['rec_01', '{"date":"2026-03-10","title":"Boiler"}'],
    ['rec_02', '{"date":"2026-03-10"}'],
    ['rec_03', '{"date":" 2026-03-11 "}'],
    ['rec_04', '{"date":""}'],
    ['rec_05', '{"date":"caf\\u00e9 \\"\\u2028"}'],
    ['rec_06', '{"date":null}'],
    ['rec_07', '{"title":"No day"}'],
    ['rec_08', '[1,2]'],
    ['rec_09', '{"date":"[soon]"}'],
    ['rec_10', '{"date":{"d":1}}'],
    ['rec_11', '{"date":20260310}'],
    ['rec_12', '{"date":true}'],
    ['rec_13', '{oops'],
  ];

  it.each(['calendar', 'jobs'])(
    'counts the %s records by day as stored and answers the odd ones',
    async (module_id) => {
      const ws = (await create_workspace('B', 'Plumbing')).id;
      const other = (await create_workspace('C', 'Plumbing')).id;
      const rows: ModuleRecord[] = DAYS.flatMap(([id, data_json], i) => {
        const times = {
          created_at: '2026-01-01T00:00:00.000Z',
          updated_at: `2026-01-01T00:00:${String(i).padStart(2, '0')}.000Z`,
        };
        return [
          { id, workspace_id: ws, module_id, data_json, ...times },
          { id: `${id}_other`, workspace_id: other, module_id, data_json, ...times },
          { id: `${id}_tasks`, workspace_id: ws, module_id: 'tasks', data_json, ...times },
        ];
      });
      await store_records(rows);
      const summary = await summarize_records(ws, module_id, { group_by: ['date'] });
      expect(summary.groups).toEqual([
        { values: [' 2026-03-11 '], filled: [], count: 1, sums: [] },
        { values: [''], filled: [], count: 1, sums: [] },
        { values: ['2026-03-10'], filled: [], count: 2, sums: [] },
        { values: ['caf\u00e9 "\u2028'], filled: [], count: 1, sums: [] },
        // No day, and JSON that is not an object.
        { values: [null], filled: [], count: 3, sums: [] },
      ]);
      expect(summary.others.map((r) => [r.id, r.data])).toEqual([
        ['rec_13', null],
        ['rec_12', { date: true }],
        ['rec_11', { date: 20260310 }],
        ['rec_10', {}],
        ['rec_09', { date: '[soon]' }],
      ]);
    },
  );

  it('refuses a field that is not a plain name before reading anything', async () => {
    const ws = (await create_workspace('B', 'Plumbing')).id;
    const calls = desktop_host()?.calls.length ?? 0;
    await expect(read_record_fields(ws, 'jobs', ["x') --"])).rejects.toThrow("Not a field name: x') --");
    await expect(summarize_records(ws, 'jobs', { sums: [['a.b']] })).rejects.toThrow('Not a field name: a.b');
    await expect(page_record_values(ws, 'jobs', ['$'], null, 5)).rejects.toThrow('Not a field name: $');
    expect(desktop_host()?.calls.length ?? 0).toBe(calls);
  });

  it.each([
    ['a sum it does not ask for', { of: 0, over: 2 }],
    ['a negative place', { of: -1, over: 0 }],
    ['a place that is not a whole number', { of: 0.5, over: 1 }],
  ])('refuses an excess naming %s before reading anything', async (_case, excess) => {
    const ws = (await create_workspace('B', 'Plumbing')).id;
    const calls = desktop_host()?.calls.length ?? 0;
    await expect(summarize_records(ws, 'jobs', { sums: [['total'], ['paid']], excess })).rejects.toThrow(
      'The excess of a summary compares two of its own sums.',
    );
    expect(desktop_host()?.calls.length ?? 0).toBe(calls);
  });
});

describe('plain decimals', () => {
  it.each([
    ['0', 0n],
    ['7', 700n],
    ['0012.5', 1250n],
    ['10.05', 1005n],
    ['9999999999.99', 999999999999n],
    ['12345678901', null],
    ['1.005', null],
    ['12.', null],
    ['.5', null],
    ['-5', null],
    [' 5', null],
    ['1,000', null],
    ['1.2.3', null],
    ['', null],
  ])('%s reads as %s hundredths', (text, expected) => {
    expect(plain_decimal_hundredths(text)).toBe(expected);
  });
});
