// The home and reports pages in the desktop program over a business with a long list of open
// invoices: every one of them counts in the home page's figures and in the reports' collections,
// and the paid ones in neither.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, it } from 'vitest';
import { seed_business, type SeededRecord } from './database_file';
import { startDesktop, type Desktop } from './harness';
import { page_driver } from './page_driver';

const WORKSPACE = 'ws_7c41d2e8-5a93-4b06-9f1e-2d8b6a4c3e71';
const OPEN = 1200;
const PAID = 300;

// 1,200 invoices of $10.00 each left to pay, due ten days ago, over thirty customers, and 300
// invoices paid in full; a few customers named with texts a reply must escape.
function invoices(): SeededRecord[] {
  const due = new Date(Date.now() - 10 * 86_400_000).toISOString().slice(0, 10);
  const records: SeededRecord[] = [];
  for (let i = 0; i < OPEN; i += 1) {
    records.push({
      id: `rec_open_${String(i).padStart(4, '0')}`,
      module: 'invoices',
      data: {
        number: `INV-${i}`,
        customer: i % 7 === 0 ? `Smith "\\" & Sons ${i % 30}` : `Customer ${i % 30}`,
        total: '10.00',
        balance: '10.00',
        status: 'Sent',
        due_date: due,
      },
    });
  }
  for (let i = 0; i < PAID; i += 1) {
    records.push({
      id: `rec_paid_${String(i).padStart(4, '0')}`,
      module: 'invoices',
      data: { number: `PAID-${i}`, customer: 'Paid Co', total: '5.00', paid: '5.00', status: 'Paid', due_date: due },
    });
  }
  return records;
}

describe('the owner pages of a business with many open invoices on the desktop', () => {
  let app: Desktop;
  let data_dir = '';
  beforeAll(async () => {
    data_dir = mkdtempSync(join(tmpdir(), 'ostrabel-long-lists-'));
    seed_business(data_dir, { id: WORKSPACE, name: 'Long Ledger', industry: 'General Business', records: invoices() });
    app = await startDesktop({ dataDir: data_dir });
  });
  afterAll(async () => {
    await app?.close();
    if (data_dir) rmSync(data_dir, { recursive: true, force: true });
  });

  const { shows, shows_exactly } = page_driver(() => app);

  it('counts every open invoice on the home page', async () => {
    await app.execute(`window.location.hash = '#page=dashboard&workspace=${WORKSPACE}'`);
    await shows_exactly('1200 overdue invoices');
    await shows_exactly('$12,000');
  });

  it('collects every overdue invoice in the reports', async () => {
    await app.execute(`window.location.hash = '#page=reports&workspace=${WORKSPACE}'`);
    await shows('Collect $12,000.00 across 1200 overdue invoices.');
  });
});
