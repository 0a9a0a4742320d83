// A business with five years of history, for the benchmarks of the owner's pages: 10,000
// contacts, 20,000 invoices with their lines and 30,000 payments in their ledgers, 50,000 stock
// movements, 20,000 appointments, 5,000 work orders and 10,000 tasks, with the leads, quotes,
// deals, expenses, parts and purchase orders of such a business. The history ends at the moment
// given, so that today's figures (overdue invoices, tasks due, upcoming work) are those of a
// business in its fifth year. Records are written straight into a database file.
// A scale below 1 writes a smaller business of the same five years: every count times the scale
// (one tenth: 12,360 records), the same mix of statuses, and every link (a visit's work order, a
// work order's parts and invoice) to a record of that business. Its ids differ from the full
// business's, so both can share one database file.
// bench/seed_five_year.sh writes it into a database file of its own; the benchmarks that need
// such a business call that script.
import Database from 'better-sqlite3';
import { LOCAL_SCHEMA_STATEMENTS } from '../src/data/store/schema';
import type { RecordData } from '../src/data/types';
import { stock_movement } from './business_history';
import { customer } from './module_records';

export const FIVE_YEAR_COUNTS = {
  contacts: 10_000,
  invoices: 20_000,
  'stock-movements': 50_000,
  calendar: 20_000,
  'work-orders': 5_000,
  tasks: 10_000,
  inventory: 400,
  leads: 1_500,
  quotes: 2_500,
  pipeline: 600,
  expenses: 3_000,
  'purchase-orders': 600,
} as const;

/** Payments recorded in the invoices' ledgers. */
export const FIVE_YEAR_PAYMENTS = 30_000;

export type FiveYearCounts = { -readonly [module_id in keyof typeof FIVE_YEAR_COUNTS]: number };

/** Why a scale is refused: the seed writes a business of at most the full five-year size. */
export const SCALE_REFUSED = 'The scale must be a number above 0 and at most 1.';

/** The records of each module in a business `scale` times the five-year one (at least one each). */
export function five_year_counts(scale = 1): FiveYearCounts {
  if (!(Number.isFinite(scale) && scale > 0 && scale <= 1)) throw new Error(SCALE_REFUSED);
  const counts = {} as FiveYearCounts;
  for (const [module_id, count] of Object.entries(FIVE_YEAR_COUNTS))
    counts[module_id as keyof FiveYearCounts] = Math.max(1, Math.round(count * scale));
  return counts;
}

/** The first part of every record id of a business at `scale`: "rec_" at the full size. */
export function five_year_id_prefix(scale = 1): string {
  return scale === 1 ? 'rec_' : `rec_x${String(scale).replace('.', '_')}_`;
}

// What the generators need to know of the business they write into.
interface Shape {
  counts: FiveYearCounts;
  id: (kind: string, i: number) => string;
}

// `count` of `of` records of the full business, in a business of `scaled` such records.
function share(count: number, of: number, scaled: number): number {
  return Math.max(1, Math.round((scaled * count) / of));
}

const DAY = 86_400_000;
const SPAN = 5 * 365 * DAY;

function pad(n: number, width: number): string {
  return String(n).padStart(width, '0');
}

function local_day(moment: number): string {
  const d = new Date(moment);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1, 2)}-${pad(d.getDate(), 2)}`;
}

/** The moment of the i-th of `count` records spread over the five years up to `end`. */
function spread(i: number, count: number, end: number): number {
  return end - SPAN + Math.floor(((i + 1) * SPAN) / count);
}

function money(cents: number): string {
  return (cents / 100).toFixed(2);
}

function invoice(shape: Shape, i: number, created: number, now: number): RecordData {
  const lines = [0, 1, 2].map((line) => {
    const quantity = 1 + ((i + line) % 3);
    const rate = 4_500 + ((i * 37 + line * 101) % 20_000);
    return {
      id: `line_${line}`,
      description: ['Service call', 'Parts and materials', 'Labor, per hour'][line],
      quantity: String(quantity),
      rate: money(rate),
      amount: money(quantity * rate),
    };
  });
  const subtotal = lines.reduce((sum, line) => sum + Math.round(Number(line.amount) * 100), 0);
  const tax = Math.round(subtotal * 0.07);
  const total = subtotal + tax;
  const due = created + 30 * DAY;
  // Invoices still running: those not yet due, a few unpaid and partly paid ones of the last
  // year or so, and a rare old one never collected.
  let status = 'Paid';
  if (due > now) status = i % 10 === 0 ? 'Draft' : 'Sent';
  else if (i % 97 === 0 || (now - due < 400 * DAY && i % 11 === 0)) status = 'Overdue';
  else if (now - due < 400 * DAY && i % 13 === 0) status = 'Partial';
  const payments: RecordData[] = [];
  let paid = 0;
  if (status === 'Paid' || status === 'Partial') {
    // A deposit and the rest on every second paid invoice, and on every one of the business's
    // first nine months or so: 30,000 payments in all.
    const deposit = i % 2 === 0 || i < share(3_120, FIVE_YEAR_COUNTS.invoices, shape.counts.invoices);
    const parts = status === 'Partial' ? [Math.round(total / 2)] : deposit ? [Math.round(total / 3), 0] : [total];
    if (parts.length === 2) parts[1] = total - parts[0];
    parts.forEach((amount, n) => {
      const at = created + (10 + n * 12) * DAY;
      paid += amount;
      payments.push({
        id: `pay_${i}_${n}`,
        kind: 'payment',
        amount: money(amount),
        date: local_day(at),
        method: ['Card', 'Check', 'ACH'][(i + n) % 3],
        reference: `REF-${i}-${n}`,
        note: '',
        recorded_at: new Date(at).toISOString(),
      });
    });
  }
  return {
    number: `INV-${pad(i + 1, 6)}`,
    customer: `Customer ${i % shape.counts.contacts}`,
    customer_email: `customer${i % shape.counts.contacts}@example.com`,
    status,
    created: local_day(created),
    due_date: local_day(due),
    line_items_json: JSON.stringify(lines),
    subtotal: money(subtotal),
    tax: money(tax),
    total: money(total),
    amount: money(total),
    paid: money(paid),
    balance: money(total - paid),
    payment_history: JSON.stringify(payments),
    ...(payments.length > 0 ? { last_payment_date: String(payments[payments.length - 1].date) } : {}),
    notes: 'Net 30. Thank you for your business.',
  };
}

function appointment(shape: Shape, i: number, now: number): RecordData {
  // Most lie in the past; the last 600 (of 20,000) in the coming 30 days.
  const upcoming = share(600, FIVE_YEAR_COUNTS.calendar, shape.counts.calendar);
  const past_count = shape.counts.calendar - upcoming;
  const at = i < past_count ? spread(i, past_count, now - DAY) : now + (i - past_count) * (30 / upcoming) * DAY;
  const past = at < now;
  return {
    event: `Service visit ${i}`,
    date: local_day(at),
    start_time: `${pad(8 + (i % 9), 2)}:00`,
    customer: `Customer ${(i * 7) % shape.counts.contacts}`,
    service_address: `${i % 900} Linden Road, Vale`,
    crew: ['North crew', 'South crew', 'Van 3'][i % 3],
    status: past ? 'Completed' : 'Scheduled',
    ...(i % 4 === 0 ? { work_order_id: shape.id('wo', Math.floor(i / 4) % shape.counts['work-orders']) } : {}),
  };
}

function work_order(shape: Shape, i: number, now: number): RecordData {
  // The last 120 (of 5,000) still open, scheduled over the 30 days around today.
  const open_count = share(120, FIVE_YEAR_COUNTS['work-orders'], shape.counts['work-orders']);
  const closed_count = shape.counts['work-orders'] - open_count;
  const open = i >= closed_count;
  const scheduled = open
    ? now + (i - (closed_count + open_count / 2)) * (30 / open_count) * DAY
    : spread(i, closed_count, now - 2 * DAY);
  const lines = [0, 1].map((line) => ({
    id: `l${line}`,
    inventory_id: shape.id('part', (i * 3 + line * 17) % shape.counts.inventory),
    quantity: String(1 + ((i + line) % 3)),
  }));
  return {
    number: `WO-${pad(i + 1, 5)}`,
    job: `Repair for Customer ${(i * 3) % shape.counts.contacts}`,
    technician: open && i % 6 === 0 ? '' : ['Sam', 'Alex', 'Jo'][i % 3],
    scheduled: new Date(scheduled).toISOString(),
    status: open ? (i % 9 === 0 ? 'Waiting on parts' : 'Scheduled') : 'Completed',
    inventory_lines_json: JSON.stringify(lines),
    ...(open ? {} : { inventory_consumed_at: new Date(scheduled + 4 * 3_600_000).toISOString() }),
    ...(open && i % 4 === 0 ? { inventory_reserved_at: new Date(now - DAY).toISOString() } : {}),
    ...(open || i % 25 === 0 ? {} : { invoice_id: shape.id('invoice', i % shape.counts.invoices) }),
    parts_cost: money(2_000 + (i % 50) * 100),
    parts_price: money(3_500 + (i % 50) * 150),
    notes: 'Customer will leave the side gate open.',
  };
}

function task(shape: Shape, i: number, now: number): RecordData {
  const due = spread(i, shape.counts.tasks, now + 20 * DAY);
  const recent = now - due < 30 * DAY;
  return {
    task: `Follow up with Customer ${(i * 11) % shape.counts.contacts}`,
    related_to: `INV-${pad((i * 2) % shape.counts.invoices, 6)}`,
    due_date: local_day(due),
    priority: ['Low', 'Medium', 'High', 'Urgent'][i % 4],
    status: recent && i % 3 !== 0 ? 'To Do' : 'Done',
    assigned_to: ['Sam', 'Alex', 'Jo'][i % 3],
  };
}

function part(i: number): RecordData {
  return {
    sku: `PART-${pad(i, 4)}`,
    item: `Part ${i}`,
    category: ['Fittings', 'Valves', 'Pipe', 'Heaters'][i % 4],
    unit: 'each',
    on_hand: String(i % 23),
    reserved: String(i % 4),
    reorder_point: '5',
    cost: money(300 + (i % 70) * 40),
    price: money(600 + (i % 70) * 70),
    supplier: `Supplier ${i % 12}`,
    location: `Bin ${i % 40}`,
  };
}

// The i-th stock movement, of one of the business's parts.
function movement(shape: Shape, i: number): RecordData {
  const part = i % shape.counts.inventory;
  return {
    ...stock_movement(i),
    sku: `PART-${pad(part, 4)}`,
    item: `Part ${part}`,
    inventory_id: shape.id('part', part),
  };
}

const SMALL: Record<string, (shape: Shape, i: number, at: number, now: number) => RecordData> = {
  leads: ({ counts }, i, at, now) => ({
    lead: `Water heater request ${i}`,
    contact_name: `Customer ${(i * 13) % counts.contacts}`,
    phone: `555-${pad(i, 6)}`,
    source: ['Website', 'Referral', 'Phone'][i % 3],
    stage: now - at < 60 * DAY ? ['New', 'Contacted', 'Qualified'][i % 3] : i % 2 ? 'Won' : 'Lost',
    value: money(50_000 + (i % 40) * 2_500),
    next_follow_up: local_day(at + 5 * DAY),
  }),
  quotes: ({ counts }, i, at, now) => ({
    number: `Q-${pad(i + 1, 5)}`,
    customer: `Customer ${(i * 17) % counts.contacts}`,
    amount: money(40_000 + (i % 60) * 1_000),
    status: now - at < 14 * DAY ? 'Sent' : ['Accepted', 'Declined', 'Expired', 'Accepted'][i % 4],
    created: local_day(at),
  }),
  pipeline: ({ counts }, i, at, now) => ({
    record: `Boiler replacement ${i}`,
    contact: `Customer ${(i * 19) % counts.contacts}`,
    stage: now - at < 90 * DAY ? ['Proposal', 'Negotiation'][i % 2] : i % 3 ? 'Won' : 'Lost',
    value: money(300_000 + (i % 30) * 10_000),
    owner: 'Owner',
  }),
  expenses: (_shape, i, at) => ({
    vendor: `Supplier ${i % 12}`,
    category: ['Fuel', 'Repairs & Maintenance', 'Office Supplies', 'Insurance'][i % 4],
    amount: money(2_000 + (i % 80) * 500),
    date: local_day(at),
    description: `Expense ${i}`,
  }),
  'purchase-orders': (shape, i, at, now) => {
    const open = now - at < 20 * DAY;
    const lines = [0, 1, 2].map((line) => ({
      inventory_id: shape.id('part', (i * 5 + line * 31) % shape.counts.inventory),
      quantity: String(5 + line),
    }));
    return {
      number: `PO-${pad(i + 1, 5)}`,
      vendor: `Supplier ${i % 12}`,
      status: open ? 'Ordered' : 'Received',
      ordered_date: local_day(at),
      expected_date: local_day(at + 10 * DAY),
      line_items_json: JSON.stringify(lines),
      total: money(20_000 + (i % 50) * 1_000),
      ...(open ? {} : { received_at: new Date(at + 9 * DAY).toISOString() }),
    };
  },
};

interface Row {
  id: string;
  module_id: string;
  data: RecordData;
  at: number;
}

/**
 * Every record of the business (`scale` times the five-year one), its moment of creation (and
 * last change) with it.
 */
export function five_year_rows(now: number, scale = 1): Row[] {
  const counts = five_year_counts(scale);
  const prefix = five_year_id_prefix(scale);
  const shape: Shape = { counts, id: (kind, i) => `${prefix}${kind}_${i}` };
  const rows: Row[] = [];
  const add = (module_id: keyof FiveYearCounts, kind: string, data: (i: number, at: number) => RecordData) => {
    const count = counts[module_id];
    for (let i = 0; i < count; i += 1) {
      const at = spread(i, count, now - 60_000);
      rows.push({ id: shape.id(kind, i), module_id, data: data(i, at), at });
    }
  };
  add('contacts', 'contact', (i) => customer(i));
  add('invoices', 'invoice', (i, at) => invoice(shape, i, at, now));
  add('stock-movements', 'movement', (i) => movement(shape, i));
  add('calendar', 'visit', (i) => appointment(shape, i, now));
  add('work-orders', 'wo', (i) => work_order(shape, i, now));
  add('tasks', 'task', (i) => task(shape, i, now));
  add('inventory', 'part', (i) => part(i));
  for (const [module_id, data] of Object.entries(SMALL))
    add(module_id as keyof FiveYearCounts, module_id.replace('-', '_'), (i, at) => data(shape, i, at, now));
  return rows;
}

/** What was written: the records, and the payments in the invoices' ledgers. */
export interface FiveYearSeed {
  records: number;
  payments: number;
}

/** How many records and ledger payments `rows` hold. */
export function count_five_year_rows(rows: readonly Row[]): FiveYearSeed {
  let payments = 0;
  for (const row of rows)
    if (row.module_id === 'invoices') payments += (JSON.parse(String(row.data.payment_history)) as unknown[]).length;
  return { records: rows.length, payments };
}

/**
 * Writes the five years of `workspace_id` (`scale` times the full business) into the database
 * file at `path` in one transaction: the tables first when the file has none, and the business
 * itself when it is not there yet.
 */
export function seed_five_year_file(path: string, workspace_id: string, now: number, scale = 1): FiveYearSeed {
  const rows = five_year_rows(now, scale);
  const db = new Database(path);
  try {
    for (const statement of LOCAL_SCHEMA_STATEMENTS) db.exec(statement);
    const business = db.prepare(
      'INSERT OR IGNORE INTO workspaces (id, name, industry, created_at) VALUES (?, ?, ?, ?)',
    );
    const insert = db.prepare(
      'INSERT INTO module_records (id, workspace_id, module_id, data_json, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)',
    );
    db.transaction(() => {
      business.run(workspace_id, 'Northside Electric', 'Plumber', new Date(now - SPAN).toISOString());
      for (const row of rows) {
        const at = new Date(row.at).toISOString();
        insert.run(row.id, workspace_id, row.module_id, JSON.stringify(row.data), at, at);
      }
    })();
    return count_five_year_rows(rows);
  } finally {
    db.close();
  }
}
