// @vitest-environment jsdom
// Invoice payments on the desktop back end (the page's store over the SQL service stand-in of the
// page tests, better-sqlite3 on a file, everything through JSON as through the bridge), in a
// business with 20,000 invoices and 20,000 tasks: recording one payment (its compare-and-swap
// write, the workflow engine, the invoice's collection task completed) beside one plain
// compare-and-swap update of an invoice, as a ratio; and opening the payment dialog of an invoice
// holding 1,000 ledger entries. Figures are printed, never asserted.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createElement } from 'react';
import { cleanup, render } from '@testing-library/react';
import { bench, describe } from 'vitest';
import { install_fake_desktop_host, type FakeDesktopHost } from '../src/test/fake_desktop_host';
import { create_local_schema, create_workspace, update_module_record } from '../src/data/store';
import type { ModuleRecord, RecordData } from '../src/data/types';
import { record_invoice_payment } from '../src/finance/payment_ledger/record_payment';
import { PaymentModal } from '../src/finance/payment_ledger/PaymentModal';
import { bench_options, once, record_time, timed } from './timing';
import { seed_records } from './module_records';

const INVOICES = 20_000;
const TASKS = 20_000;
const ENTRIES = 1_000;
const PAYMENT = 'record one payment beside one plain compare-and-swap update, 20,000 invoices and 20,000 tasks';
const DIALOG = `open the payment dialog of an invoice with ${ENTRIES.toLocaleString('en-US')} ledger entries`;

let host: FakeDesktopHost | null = null;
let folder = '';
process.on('exit', () => {
  host?.uninstall();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

const invoice = (i: number): RecordData => ({
  number: `INV-${i}`,
  customer: `Customer ${i % 500}`,
  status: 'Sent',
  total: '100.00',
  balance: '100.00',
  due_date: '2026-01-15',
});

const business = once(async () => {
  folder = mkdtempSync(join(tmpdir(), 'ostrabel-payments-bench-'));
  host = install_fake_desktop_host({ path: join(folder, 'lindenvale.db') });
  const db = host.database();
  await create_local_schema();
  const ws = (await create_workspace('Payments', 'Plumbing')).id;
  const invoices = seed_records(db, ws, 'invoices', INVOICES, invoice);
  seed_records(db, ws, 'tasks', TASKS, (i) => ({
    task: `Follow up on overdue invoice INV-${i}`,
    status: 'Open',
    priority: 'High',
    collection_task: 'true',
    source_invoice_id: invoices[i % INVOICES].id,
  }));
  return { ws, invoices, next: 0, db };
});

function current(db: FakeDesktopHost, id: string): ModuleRecord {
  return db.database().prepare('SELECT * FROM module_records WHERE id = ?').get(id) as ModuleRecord;
}

const long_history: RecordData = {
  number: 'INV-LONG',
  customer: 'Ada',
  status: 'Partial',
  total: '100000.00',
  paid: '10000.00',
  payment_history: JSON.stringify(
    Array.from({ length: ENTRIES }, (_, i) => ({
      id: `p${i}`,
      kind: 'payment',
      amount: '10.00',
      date: '2026-02-01',
      method: 'Cash',
      reference: `R-${i}`,
      note: '',
      recorded_at: '2026-02-01T09:00:00.000Z',
    })),
  ),
};

describe('invoice payments (desktop back end)', () => {
  for (const side of ['direct', 'store'] as const) {
    bench(
      side === 'store' ? 'record one payment' : 'one plain compare-and-swap update',
      async () => {
        const b = await business();
        const row = current(host as FakeDesktopHost, b.invoices[(b.next += 1)].id);
        if (side === 'direct') {
          const data = JSON.parse(row.data_json) as RecordData;
          await timed(PAYMENT, side, () =>
            update_module_record(row.id, { ...data, notes: `n${b.next}` }, row.data_json),
          );
        } else {
          await timed(PAYMENT, side, () =>
            record_invoice_payment(b.ws, row, {
              operationId: crypto.randomUUID(),
              amount: '100',
              date: '2026-03-01',
              method: 'Cash',
            }),
          );
        }
      },
      bench_options(20, side === 'store' ? PAYMENT : undefined),
    );
  }

  bench(
    DIALOG,
    () => {
      record_time(DIALOG, 'render', () => {
        render(
          createElement(PaymentModal, {
            invoice: long_history,
            currency: 'USD',
            onClose: () => undefined,
            onSave: async () => undefined,
            onReverse: async () => undefined,
          }),
        );
      });
      cleanup();
    },
    bench_options(10, DIALOG),
  );
});
