// The reports' figures, files and reminder drafts, in a time zone with clock changes and at a
// fixed moment.
import { describe, expect, it } from 'vitest';
import type { ModuleRecord, RecordData } from '../../data/types';
import { in_time_zone, local } from '../../test/time_zone';
import { parse_csv } from '../books/parse_csv';
import {
  COPY_BLOCKED_MESSAGE,
  NOT_OVERDUE_MESSAGE,
  collection_message_draft,
  copy_draft,
  email_clipboard_text,
} from './collection_message';
import { days_overdue, receivables_aging_rows } from './receivables_aging';
import { business_report_csv_rows, owner_summary_text, report_file_name, type ReportInput } from './report_files';
import {
  build_report,
  build_report_model,
  readings_of_records,
  report_of_readings,
  report_steps,
  type ReportRecords,
} from './report_model';
import { ITEMS_PER_STEP, finish_in_turns } from '../../data/work_in_turns';

in_time_zone();

const NOW = () => local(2026, 3, 31, 10, 0);
let next_id = 0;

function record(module_id: string, data: RecordData, created_at = '2026-03-20T12:00:00.000Z'): ModuleRecord {
  next_id += 1;
  return {
    id: `rec_${module_id}_${next_id}`,
    workspace_id: 'ws',
    module_id,
    data_json: JSON.stringify(data),
    created_at,
    updated_at: created_at,
  };
}
const invoice = (data: RecordData, created_at?: string) => record('invoices', data, created_at);

describe('receivables aging', () => {
  it.each<[string, RecordData, { bucket: string; daysOverdue: number; balance: bigint } | null]>([
    ['due yesterday', { due_date: '2026-03-30', total: '50' }, { bucket: 'days1to30', daysOverdue: 1, balance: 5000n }],
    [
      'due 31 days ago',
      { due_date: '2026-02-28', total: '50' },
      { bucket: 'days31to60', daysOverdue: 31, balance: 5000n },
    ],
    ['no due date', { total: '50' }, { bucket: 'current', daysOverdue: 0, balance: 5000n }],
    ['due today', { due_date: '2026-03-31T00:00', total: '50' }, { bucket: 'current', daysOverdue: 0, balance: 5000n }],
    [
      'a blank balance: total less paid',
      { balance: ' ', total: '100', paid: '40' },
      { bucket: 'current', daysOverdue: 0, balance: 6000n },
    ],
    ['a stored balance', { balance: '$1,000.5', total: '10' }, { bucket: 'current', daysOverdue: 0, balance: 100050n }],
    ['a draft', { status: 'Draft', total: '50', due_date: '2026-01-01' }, null],
    ['paid', { status: ' paid ', total: '50' }, null],
    ['nothing left', { total: '50', paid: '60' }, null],
    ['not a real date', { due_date: '2026-02-30', total: '5' }, { bucket: 'current', daysOverdue: 0, balance: 500n }],
  ])('%s', (_name, data, expected) => {
    const rows = receivables_aging_rows([invoice(data)], NOW());
    if (expected === null) expect(rows).toEqual([]);
    else expect(rows[0]).toMatchObject(expected);
  });

  it('counts calendar days across a clock change', () => {
    // 1 to 31 March in New York holds the spring clock change: 30 days, not 29.
    expect(days_overdue('2026-03-01', NOW())).toBe(30);
    expect(days_overdue('2025-12-31', local(2026, 1, 1, 0, 5))).toBe(1);
  });

  it('orders by age, then due date, then balance, then number', () => {
    const rows = receivables_aging_rows(
      [
        invoice({ number: 'B', total: '10' }),
        invoice({ number: 'A', total: '10' }),
        invoice({ number: 'C', total: '90' }),
        invoice({ number: 'D', total: '10', due_date: '2026-04-02' }),
        invoice({ number: 'E', total: '10', due_date: '2026-01-02' }),
      ],
      NOW(),
    );
    expect(rows.map((row) => row.invoiceNumber)).toEqual(['E', 'D', 'C', 'A', 'B']);
    expect(rows[0]).toMatchObject({ customer: 'Unlinked customer', status: 'Open', bucket: 'days61to90' });
  });
});

describe('build_report_model', () => {
  const records: ReportRecords = {
    contacts: [record('contacts', {}), record('contacts', {})],
    tasks: [
      record('tasks', { status: 'Open', due_date: '2026-03-30' }),
      record('tasks', { status: 'Open', due_date: 'soon' }),
      record('tasks', { status: 'Done', due_date: '2026-01-01' }),
    ],
    pipeline: [
      record('pipeline', { stage: 'Proposal', value: '1000' }),
      record('pipeline', { status: 'Won', value: '500' }),
      record('pipeline', { stage: 'Lost', amount: '9' }),
      record('pipeline', { amount: '250.5' }),
    ],
    quotes: [
      record('quotes', { status: 'Accepted', total: '100' }),
      record('quotes', { status: 'Declined', amount: '50' }),
      record('quotes', { status: 'Sent', subtotal: '25' }),
      record('quotes', { status: 'Accepted', total: '999' }, '2026-01-01T00:00:00.000Z'),
    ],
    invoices: [
      invoice({ customer: 'Bo', total: '300', paid: '100', due_date: '2026-03-30', status: 'Partial' }),
      invoice({ customer: 'Ana', total: '300', paid: '300', status: 'Paid' }),
      invoice({ customer: 'Cy', total: '80', status: 'Draft', due_date: '2026-04-01' }),
      invoice({ customer: 'Cy', total: '70', status: 'Void' }),
      invoice({ total: '40', status: 'Sent', due_date: '2026-04-05' }, '2025-12-01T00:00:00.000Z'),
    ],
    expenses: [
      record('expenses', { amount: '20', date: '2026-03-15' }),
      record('expenses', { amount: '5' }),
      record('expenses', { amount: '700', date: '2026-01-15' }, '2026-03-30T00:00:00.000Z'),
    ],
    'work-orders': [
      record('work-orders', { status: 'Completed', parts_cost: '40', parts_price: '65.5', invoice_id: 'rec_i' }),
      record('work-orders', { status: 'Closed', parts_cost: '10' }),
      record('work-orders', { status: 'Scheduled', inventory_consumed_at: '2026-03-01T00:00:00Z', parts_price: '5' }),
      record('work-orders', { status: 'Scheduled', parts_cost: '99' }),
    ],
  };

  it('computes the owner figures', () => {
    const model = build_report_model(records, NOW());
    expect(model).toMatchObject({
      contacts: 2,
      openTasks: 2,
      overdueTasks: 1,
      activeDeals: 2,
      activePipelineValue: 1250.5,
      quotesCreated30d: 3,
      decidedQuotes30d: 2,
      acceptedQuotes30d: 1,
      quoteWinRate30d: 50,
      quoteValue30d: 175,
      invoicesCreated30d: 4,
      invoiceValue30d: 680,
      lifetimeInvoiceValue: 720,
      paidAmount: 400,
      outstandingReceivables: 240,
      overdueReceivables: 200,
      overdueInvoiceCount: 1,
      dueNext7d: 40,
      dueNext7dCount: 1,
      expenses30d: 25,
      expenseCount30d: 2,
      receivablesAging: { current: 40, days1to30: 200, days31to60: 0, days61to90: 0, days90plus: 0 },
      homeServices: {
        completedWorkOrders: 3,
        completedWithoutInvoice: 2,
        partsCost: 50,
        billableParts: 70.5,
        partsGrossMargin: 20.5,
      },
    });
    expect(model.topCustomers).toEqual([
      { customer: 'Ana', invoiceCount: 1, invoiceValue: 300, outstanding: 0 },
      { customer: 'Bo', invoiceCount: 1, invoiceValue: 300, outstanding: 200 },
      { customer: 'Cy', invoiceCount: 1, invoiceValue: 80, outstanding: 0 },
      { customer: 'Unlinked customer', invoiceCount: 1, invoiceValue: 40, outstanding: 40 },
    ]);
  });

  it('has no win rate when nothing was decided, and zeros for an empty business', () => {
    const model = build_report_model({}, NOW());
    expect(model.quoteWinRate30d).toBeNull();
    expect(model.homeServices).toEqual({
      completedWorkOrders: 0,
      completedWithoutInvoice: 0,
      partsCost: 0,
      billableParts: 0,
      partsGrossMargin: 0,
    });
  });

  it('sums money in cents', () => {
    const many = Array.from({ length: 10 }, () => invoice({ total: '0.1', status: 'Paid', paid: '0.1' }));
    expect(build_report_model({ invoices: many }, NOW())).toMatchObject({ lifetimeInvoiceValue: 1, paidAmount: 1 });
  });
});

describe('report files', () => {
  const input = (records: ReportRecords): ReportInput => {
    const { model, aging } = build_report(records, NOW());
    return {
      businessName: 'Ana, Hair & Co',
      currency: 'USD',
      generated: new Date('2026-03-31T14:00:00.000Z'),
      model,
      aging,
    };
  };

  it('writes the report CSV with shortest numbers and the work-order section for every business', () => {
    const text = business_report_csv_rows(
      input({ invoices: [invoice({ number: '=INV-1', customer: 'Bo', total: '1234.50', due_date: '2026-03-30' })] }),
    );
    expect(text.endsWith('\n')).toBe(false);
    const rows = parse_csv(text);
    const lines = text.split('\n');
    expect(lines.slice(0, 5)).toEqual([
      'Ostrabel Business Report',
      'Business,"Ana, Hair & Co"',
      'Generated,2026-03-31T14:00:00.000Z',
      'Currency,USD',
      '',
    ]);
    expect(rows).toContainEqual(['Quote win rate - trailing 30 days', '', 'percent']);
    expect(rows).toContainEqual(['Outstanding receivables', '1234.5', 'USD']);
    expect(rows).toContainEqual(['1-30 days overdue', '1234.5', 'USD']);
    expect(rows).toContainEqual(["'=INV-1", 'Bo', 'Open', '2026-03-30', '1', '1234.5', 'USD']);
    expect(rows).toContainEqual(['Completed work orders', '0', 'count']);
    expect(rows).toContainEqual(['Parts gross margin', '0', 'USD']);
    expect(rows.at(-1)).toEqual([
      'Notice',
      'Operational report only; not tax, accounting, payroll, legal, or compliance advice.',
    ]);
  });

  it('writes the owner summary with its priorities', () => {
    const quiet = owner_summary_text(input({}));
    expect(quiet).toContain(
      'PRIORITIES\n- No urgent collection, overdue-task, or completed-work billing gap is currently recorded.\n',
    );
    expect(quiet).toContain('- Quote win rate, trailing 30 days: Not enough decided quotes.');
    expect(quiet).toContain('TOP CUSTOMERS\n- No invoice history recorded yet.');
    const busy = owner_summary_text(
      input({
        invoices: [invoice({ customer: 'Bo', total: '250', due_date: '2026-03-01' })],
        tasks: [record('tasks', { due_date: '2026-03-01' })],
        'work-orders': [record('work-orders', { status: 'completed' })],
      }),
    );
    expect(busy).toContain(
      'PRIORITIES\n- Collect USD 250.00 across 1 overdue invoice.\n- Resolve 1 overdue task.\n' +
        '- Review 1 completed work order without an invoice link.\n',
    );
    expect(busy).toContain('- Bo: USD 250.00 billed; USD 250.00 outstanding.');
    const yen = owner_summary_text({ ...input({ invoices: [invoice({ total: '1500' })] }), currency: 'JPY' });
    expect(yen).toContain('- Outstanding receivables: JPY 1500.');
  });

  it.each([
    ['Ana, Hair & Co', 'report', 'csv', 'ana-hair-co-report-2026-03-31.csv'],
    ['  Café  ', 'owner-summary', 'txt', 'caf-owner-summary-2026-03-31.txt'],
    ['日本', 'report', 'csv', 'business-report-2026-03-31.csv'],
  ] as const)('file name of %j', (name, kind, extension, expected) => {
    // 21:00 in New York on the 30th is already the 31st in UTC.
    expect(report_file_name(name, kind, extension, local(2026, 3, 30, 21, 0))).toBe(expected);
  });
});

describe('collection reminder drafts', () => {
  const overdue = (data: RecordData, now: Date) => days_overdue(String(data.due_date ?? ''), now) > 0;
  const data = { number: 'INV-7', customer: ' Ana ', total: '250', due_date: '2026-03-01' };

  it('drafts the subject, e-mail and text message', () => {
    const draft = collection_message_draft(data, 'Bright Pipes', NOW(), 'USD', overdue);
    expect(draft.subject).toBe('Payment reminder: INV-7 · $250.00 due');
    expect(draft.ageText).toBe('30 days overdue');
    expect(draft.emailBody.split('\n')[0]).toBe('Hi Ana,');
    expect(draft.emailBody).toContain(
      'This is a friendly reminder from Bright Pipes that invoice INV-7 has an outstanding balance of $250.00. It was due on 3/1/2026 and is 30 days overdue.',
    );
    expect(draft.emailBody.endsWith('Thank you,\nBright Pipes')).toBe(true);
    expect(draft.textMessage).toBe(
      "Hi Ana, this is Bright Pipes. Friendly reminder: invoice INV-7 has $250.00 outstanding and was due 3/1/2026. If you've already paid, please disregard. Please contact us with any questions.",
    );
    expect(email_clipboard_text(draft.subject, 'Body')).toBe('Subject: Payment reminder: INV-7 · $250.00 due\n\nBody');
  });

  it('refuses an invoice that is not overdue', () => {
    expect(() =>
      collection_message_draft({ ...data, due_date: '2026-04-30' }, 'Bright Pipes', NOW(), 'USD', overdue),
    ).toThrow(NOT_OVERDUE_MESSAGE);
  });

  it('says when the device refuses the clipboard', async () => {
    expect(await copy_draft('Email draft', 'x', async () => undefined)).toBe(
      'Email draft copied. Review it in your email or messaging app before sending.',
    );
    expect(await copy_draft('Text message draft', 'x', () => Promise.reject(new Error('NotAllowedError')))).toBe(
      COPY_BLOCKED_MESSAGE,
    );
  });
});

// The report worked out a slice at a time is the report worked out at once, for a business
// without records, one of a record per module and one of many records alike (ties in values,
// balances and due dates, more than one slice of each module).
const MANY = 2 * ITEMS_PER_STEP + 3;

const alike = (count: number, module_id: string, data: RecordData) =>
  Array.from({ length: count }, () => record(module_id, data));

function business(count: number): ReportRecords {
  return {
    contacts: alike(count, 'contacts', { name: 'Ada' }),
    tasks: alike(count, 'tasks', { status: 'To Do', due_date: '2026-03-01' }),
    pipeline: alike(count, 'pipeline', { stage: 'Proposal', value: '75' }),
    quotes: [
      ...alike(count, 'quotes', { status: 'Accepted', total: '20' }),
      ...alike(count, 'quotes', { status: 'Declined', total: '20' }),
    ],
    invoices: [
      ...alike(count, 'invoices', { status: 'Sent', customer: 'Bea', total: '100', due_date: '2026-01-15' }),
      ...alike(count, 'invoices', { status: 'Sent', customer: 'Cal', total: '100', due_date: '2026-04-03' }),
      ...alike(count, 'invoices', { status: 'Paid', customer: 'Bea', total: '100', paid: '100' }),
    ],
    expenses: alike(count, 'expenses', { date: '2026-03-15', amount: '12.50' }),
    'work-orders': alike(count, 'work-orders', { status: 'Completed', parts_cost: '5', parts_price: '9' }),
  };
}

const BUSINESSES: [string, ReportRecords][] = [
  ['without records', {}],
  ['with one record per module', business(1)],
  ['of many records alike', business(MANY)],
];

describe('the report worked out in turns', () => {
  it.each(BUSINESSES)('of a business %s is the report worked out at once', async (_name, records) => {
    const readings = readings_of_records(records);
    const at_once = report_of_readings(readings, NOW());
    expect(await finish_in_turns(report_steps(readings, NOW()), 0)).toEqual(at_once);
  });

  it('compares figures the fixture reaches', () => {
    const records = business(MANY);
    const { model, aging } = report_of_readings(readings_of_records(records), NOW());
    expect(model).toMatchObject({
      openTasks: MANY,
      overdueTasks: MANY,
      overdueInvoiceCount: MANY,
      dueNext7dCount: MANY,
    });
    expect(model.quoteWinRate30d).toBe(50);
    expect(model.topCustomers.map((customer) => customer.customer)).toEqual(['Bea', 'Cal']);
    // Tied rows keep their stored order.
    const first_overdue = (records.invoices ?? []).slice(0, 3).map((invoice) => invoice.id);
    expect(aging.slice(0, 3).map((row) => row.recordId)).toEqual(first_overdue);
  });

  it('keeps tied aging rows in their stored order across every run of the ordering', async () => {
    // The overdue invoices all tie, then the current ones: each group spans several runs of
    // the ordering, which is cut between runs and while merging them.
    const records = business(MANY);
    const open = (records.invoices ?? []).slice(0, 2 * MANY).map((invoice) => invoice.id);
    const { aging } = await finish_in_turns(report_steps(readings_of_records(records), NOW()), 0);
    expect(aging.map((row) => row.recordId)).toEqual(open);
  });
});
