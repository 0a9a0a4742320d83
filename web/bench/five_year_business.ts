// A business with five years of history, for the benchmarks of the owner's pages: 10,000
// contacts, 20,000 invoices with their lines and 30,000 payments in their ledgers, 50,000 stock
// movements, 20,000 appointments, 5,000 work orders and 10,000 tasks, with the leads, quotes,
// deals, expenses, parts and purchase orders of such a business. The history ends at the moment
// given, so that today's figures (overdue invoices, tasks due, upcoming work) are those of a
// business in its fifth year. Records are written straight into a database file.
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

function invoice(i: number, created: number, now: number): RecordData {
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
    const deposit = i % 2 === 0 || i < 3_120;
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
    customer: `Customer ${i % 10_000}`,
    customer_email: `customer${i % 10_000}@example.com`,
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

function appointment(i: number, now: number): RecordData {
  // Most lie in the past; the last 600 in the coming weeks.
  const at = i < 19_400 ? spread(i, 19_400, now - DAY) : now + (i - 19_400) * 0.05 * DAY;
  const past = at < now;
  return {
    event: `Service visit ${i}`,
    date: local_day(at),
    start_time: `${pad(8 + (i % 9), 2)}:00`,
    customer: `Customer ${(i * 7) % 10_000}`,
    service_address: `${i % 900} Linden Road, Vale`,
    crew: ['North crew', 'South crew', 'Van 3'][i % 3],
    status: past ? 'Completed' : 'Scheduled',
    ...(i % 4 === 0 ? { work_order_id: `rec_wo_${Math.floor(i / 4)}` } : {}),
  };
}

function work_order(i: number, now: number): RecordData {
  const open = i >= 4_880;
  const scheduled = open ? now + (i - 4_940) * 0.25 * DAY : spread(i, 4_880, now - 2 * DAY);
  const lines = [0, 1].map((line) => ({
    id: `l${line}`,
    inventory_id: `rec_part_${(i * 3 + line * 17) % 400}`,
    quantity: String(1 + ((i + line) % 3)),
  }));
  return {
    number: `WO-${pad(i + 1, 5)}`,
    job: `Repair for Customer ${(i * 3) % 10_000}`,
    technician: open && i % 6 === 0 ? '' : ['Sam', 'Alex', 'Jo'][i % 3],
    scheduled: new Date(scheduled).toISOString(),
    status: open ? (i % 9 === 0 ? 'Waiting on parts' : 'Scheduled') : 'Completed',
    inventory_lines_json: JSON.stringify(lines),
    ...(open ? {} : { inventory_consumed_at: new Date(scheduled + 4 * 3_600_000).toISOString() }),
    ...(open && i % 4 === 0 ? { inventory_reserved_at: new Date(now - DAY).toISOString() } : {}),
    ...(open || i % 25 === 0 ? {} : { invoice_id: `rec_invoice_${i}` }),
    parts_cost: money(2_000 + (i % 50) * 100),
    parts_price: money(3_500 + (i % 50) * 150),
    notes: 'Customer will leave the side gate open.',
  };
}

function task(i: number, now: number): RecordData {
  const due = spread(i, 10_000, now + 20 * DAY);
  const recent = now - due < 30 * DAY;
  return {
    task: `Follow up with Customer ${(i * 11) % 10_000}`,
    related_to: `INV-${pad((i * 2) % 20_000, 6)}`,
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

const SMALL: Record<string, (i: number, at: number, now: number) => RecordData> = {
  leads: (i, at, now) => ({
    lead: `Water heater request ${i}`,
    contact_name: `Customer ${(i * 13) % 10_000}`,
    phone: `555-${pad(i, 6)}`,
    source: ['Website', 'Referral', 'Phone'][i % 3],
    stage: now - at < 60 * DAY ? ['New', 'Contacted', 'Qualified'][i % 3] : i % 2 ? 'Won' : 'Lost',
    value: money(50_000 + (i % 40) * 2_500),
    next_follow_up: local_day(at + 5 * DAY),
  }),
  quotes: (i, at, now) => ({
    number: `Q-${pad(i + 1, 5)}`,
    customer: `Customer ${(i * 17) % 10_000}`,
    amount: money(40_000 + (i % 60) * 1_000),
    status: now - at < 14 * DAY ? 'Sent' : ['Accepted', 'Declined', 'Expired', 'Accepted'][i % 4],
    created: local_day(at),
  }),
  pipeline: (i, at, now) => ({
    record: `Boiler replacement ${i}`,
    contact: `Customer ${(i * 19) % 10_000}`,
    stage: now - at < 90 * DAY ? ['Proposal', 'Negotiation'][i % 2] : i % 3 ? 'Won' : 'Lost',
    value: money(300_000 + (i % 30) * 10_000),
    owner: 'Owner',
  }),
  expenses: (i, at) => ({
    vendor: `Supplier ${i % 12}`,
    category: ['Fuel', 'Repairs & Maintenance', 'Office Supplies', 'Insurance'][i % 4],
    amount: money(2_000 + (i % 80) * 500),
    date: local_day(at),
    description: `Expense ${i}`,
  }),
  'purchase-orders': (i, at, now) => {
    const open = now - at < 20 * DAY;
    const lines = [0, 1, 2].map((line) => ({
      inventory_id: `rec_part_${(i * 5 + line * 31) % 400}`,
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

/** Every record of the business, its moment of creation (and last change) with it. */
export function five_year_rows(now: number): Row[] {
  const rows: Row[] = [];
  const add = (
    module_id: string,
    count: number,
    id: (i: number) => string,
    data: (i: number, at: number) => RecordData,
  ) => {
    for (let i = 0; i < count; i += 1) {
      const at = spread(i, count, now - 60_000);
      rows.push({ id: id(i), module_id, data: data(i, at), at });
    }
  };
  add(
    'contacts',
    FIVE_YEAR_COUNTS.contacts,
    (i) => `rec_contact_${i}`,
    (i) => customer(i),
  );
  add(
    'invoices',
    FIVE_YEAR_COUNTS.invoices,
    (i) => `rec_invoice_${i}`,
    (i, at) => invoice(i, at, now),
  );
  add(
    'stock-movements',
    FIVE_YEAR_COUNTS['stock-movements'],
    (i) => `rec_movement_${i}`,
    (i) => stock_movement(i),
  );
  add(
    'calendar',
    FIVE_YEAR_COUNTS.calendar,
    (i) => `rec_visit_${i}`,
    (i) => appointment(i, now),
  );
  add(
    'work-orders',
    FIVE_YEAR_COUNTS['work-orders'],
    (i) => `rec_wo_${i}`,
    (i) => work_order(i, now),
  );
  add(
    'tasks',
    FIVE_YEAR_COUNTS.tasks,
    (i) => `rec_task_${i}`,
    (i) => task(i, now),
  );
  add(
    'inventory',
    FIVE_YEAR_COUNTS.inventory,
    (i) => `rec_part_${i}`,
    (i) => part(i),
  );
  for (const [module_id, data] of Object.entries(SMALL)) {
    const count = FIVE_YEAR_COUNTS[module_id as keyof typeof FIVE_YEAR_COUNTS];
    add(
      module_id,
      count,
      (i) => `rec_${module_id.replace('-', '_')}_${i}`,
      (i, at) => data(i, at, now),
    );
  }
  return rows;
}

/** What was written: the records, and the payments in the invoices' ledgers. */
export interface FiveYearSeed {
  records: number;
  payments: number;
}

/**
 * Writes the five years of `workspace_id` into the database file at `path` in one transaction:
 * the tables first when the file has none, and the business itself when it is not there yet.
 */
export function seed_five_year_file(path: string, workspace_id: string, now: number): FiveYearSeed {
  const db = new Database(path);
  try {
    for (const statement of LOCAL_SCHEMA_STATEMENTS) db.exec(statement);
    const rows = five_year_rows(now);
    const business = db.prepare(
      'INSERT OR IGNORE INTO workspaces (id, name, industry, created_at) VALUES (?, ?, ?, ?)',
    );
    const insert = db.prepare(
      'INSERT INTO module_records (id, workspace_id, module_id, data_json, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)',
    );
    let payments = 0;
    db.transaction(() => {
      business.run(workspace_id, 'Northside Electric', 'Plumber', new Date(now - SPAN).toISOString());
      for (const row of rows) {
        const at = new Date(row.at).toISOString();
        insert.run(row.id, workspace_id, row.module_id, JSON.stringify(row.data), at, at);
        if (row.module_id === 'invoices')
          payments += (JSON.parse(String(row.data.payment_history)) as unknown[]).length;
      }
    })();
    return { records: rows.length, payments };
  } finally {
    db.close();
  }
}
