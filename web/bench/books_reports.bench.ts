// @vitest-environment jsdom
// The owner's reports and the books sync over a large business, on the SQL service stand-in of
// the page tests: `build_report_model` over 8 modules of 20,000 records each, beside listing
// them from the store; and `sync_bookkeeping` of 5,000 paid invoices and 5,000 expenses, the
// first time (every row written) and again (nothing changed, nothing written). Figures are
// printed, never asserted.
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { bench, describe } from 'vitest';
import { install_fake_desktop_host } from '../src/test/fake_desktop_host';
import { create_local_schema, create_workspace } from '../src/data/store';
import type { RecordData } from '../src/data/types';
import { sync_bookkeeping, type BookkeepingSyncResult } from '../src/finance/books/sync_bookkeeping';
import { read_report_readings } from '../src/finance/reports/load_report';
import { REPORT_MODULES, report_of_readings, type ReportReadings } from '../src/finance/reports/report_model';
import { bench_options, once, record_time, timed } from './timing';
import { seed_records } from './module_records';

const PER_MODULE = 20_000;
const SOURCES = 5_000;
const NOW = new Date(Date.UTC(2026, 0, 10));
const REPORT = `reports: ${REPORT_MODULES.length} modules of ${PER_MODULE.toLocaleString('en-US')} records`;
const SYNC = `books: sync of ${SOURCES.toLocaleString('en-US')} invoices and ${SOURCES.toLocaleString('en-US')} expenses`;

function report_record(module_id: string, i: number): RecordData {
  const day = `2026-01-${String((i % 28) + 1).padStart(2, '0')}`;
  return {
    number: `${module_id.toUpperCase()}-${i}`,
    customer: `Customer ${i % 400}`,
    status: ['Draft', 'Sent', 'Partial', 'Paid', 'Open', 'Done', 'Completed', 'Won'][i % 8],
    total: `${(i % 900) + 100}.00`,
    paid: i % 3 === 0 ? `${(i % 900) + 100}.00` : '25.00',
    value: `${i % 5000}`,
    amount: `${(i % 300) + 1}.50`,
    date: day,
    due_date: day,
    parts_cost: '12.00',
    parts_price: '20.00',
  };
}

// A database of its own in a new temporary folder, so a run never reads the records of another.
function fresh_database(): string {
  return join(mkdtempSync(join(tmpdir(), 'ostrabel-books-bench-')), 'lindenvale.db');
}

const reports_setup = once(async () => {
  const host = install_fake_desktop_host({ path: fresh_database() });
  await create_local_schema();
  const workspace = await create_workspace('Bright Pipes', 'Plumber');
  for (const module_id of REPORT_MODULES)
    seed_records(host.database(), workspace.id, module_id, PER_MODULE, (i) => report_record(module_id, i));
  return workspace;
});

describe(REPORT, () => {
  bench(
    'read what the report counts, then build the model',
    async () => {
      const workspace = await reports_setup();
      let readings: ReportReadings | null = null;
      await timed(REPORT, 'read from the store', async () => {
        readings = await read_report_readings(workspace.id, NOW);
      });
      const read = readings as unknown as ReportReadings;
      record_time(REPORT, 'report_of_readings', () => report_of_readings(read, NOW));
    },
    bench_options(5, REPORT),
  );
});

let last: BookkeepingSyncResult | null = null;
let first: BookkeepingSyncResult | null = null;
let runs = 0;
const sync_setup = once(async () => {
  const host = install_fake_desktop_host({ path: fresh_database() });
  await create_local_schema();
  const workspace = await create_workspace('Bright Books', 'Plumber');
  seed_records(host.database(), workspace.id, 'invoices', SOURCES, (i) => ({
    number: `INV-${i}`,
    customer: `Customer ${i}`,
    paid: `${(i % 900) + 100}.00`,
    last_payment_date: '2026-01-05',
    status: 'Paid',
  }));
  seed_records(host.database(), workspace.id, 'expenses', SOURCES, (i) => ({
    description: `Supplies ${i}`,
    amount: `${(i % 200) + 1}.25`,
    date: '2026-01-06',
    status: 'Paid',
  }));
  return workspace;
});

describe(SYNC, () => {
  bench(
    'first sync, then a sync with nothing changed',
    async () => {
      const workspace = await sync_setup();
      const side = runs === 0 ? 'first sync' : 'sync again';
      runs += 1;
      await timed(SYNC, side, async () => {
        last = await sync_bookkeeping(workspace.id, NOW);
      });
      first ??= last;
    },
    bench_options(3, SYNC, async () => {
      console.log(`[figures] ${SYNC}: first ${JSON.stringify(first)}, again ${JSON.stringify(last)}`);
    }),
  );
});
