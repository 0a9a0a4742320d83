// The books sheet and the reports page in the desktop program, checked in lindenvale.db and the
// download folder: a paid invoice and an expense synced into the books once however often
// "Sync from Ostrabel" is pressed, a typed description saved on leaving its cell, the report
// figures of an overdue invoice, and both report downloads (the CSV read back as CSV).
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { parse_csv } from '../../src/finance/books/parse_csv';
import { stored_rows } from './database_file';
import { startDesktop, waitFor, type Desktop } from './harness';
import { button, page_driver } from './page_driver';
import { call_store, load_store } from './store_in_page';

const SHOTS = process.env.OSTRABEL_SCREENSHOT_DIR;

describe('books and reports on the desktop', () => {
  let app: Desktop;
  let workspace = '';
  beforeAll(async () => {
    app = await startDesktop();
  });
  afterAll(async () => {
    await app?.close();
  });

  const { find, click, type, shows, open_first_business } = page_driver(() => app);

  const stored = (module_id: string) => stored_rows(app.dataDir, module_id).map((row) => row.data);
  async function open_page(page: string, heading: string) {
    await app.execute(`window.location.hash = '#page=${page}&workspace=${workspace}'`);
    await find(`//*[self::h1 or self::h2][normalize-space()="${heading}"]`);
  }
  // The file once it is whole: the host may show it in the folder before its last line is in.
  function downloaded(name: string, last_line: string): Promise<string> {
    return waitFor(`the file ${name}`, 60_000, async () => {
      try {
        const text = readFileSync(join(app.downloadDir, name), 'utf8');
        return text.endsWith(last_line) ? text : undefined;
      } catch {
        return undefined;
      }
    });
  }

  it('syncs a paid invoice and an expense into the books once', async () => {
    workspace = await open_first_business('Bright Pipes', 'Plumber');
    await load_store(app);
    const overdue = new Date(Date.now() - 5 * 86_400_000).toISOString().slice(0, 10);
    await call_store(app, 'create_module_record', workspace, 'invoices', {
      number: 'INV-1',
      customer: 'Ana',
      total: '250',
      paid: '250',
      last_payment_date: '2026-03-02',
      status: 'Paid',
    });
    await call_store(app, 'create_module_record', workspace, 'invoices', {
      number: 'INV-2',
      customer: 'Bo',
      total: '100',
      status: 'Sent',
      due_date: overdue,
    });
    await call_store(app, 'create_module_record', workspace, 'expenses', {
      description: 'Pipe fittings',
      amount: '40',
    });

    await open_page('expenses', 'Books');
    await click(button('Sync from Ostrabel'));
    await shows('Bookkeeping sync complete: 2 added, 0 refreshed, 0 stale source rows removed.');
    await click(button('Sync from Ostrabel'));
    await shows('Bookkeeping sync complete: 0 added, 2 refreshed, 0 stale source rows removed.');
    const books = stored('bookkeeping');
    expect(books).toHaveLength(2);
    expect(books.find((row) => row.type === 'Income')).toMatchObject({
      date: '2026-03-02',
      amount: '250.00',
      payment_method: 'Ostrabel invoice',
      cleared: 'Yes',
    });

    await type('//input[@aria-label="Memo, row 1"]', 'Checked with the bank');
    await click('//input[@aria-label="Search the ledger"]');
    await waitFor(
      'the memo saved',
      60_000,
      async () => stored('bookkeeping').some((row) => row.memo === 'Checked with the bank') || undefined,
    );
  });

  it('shows the overdue invoice in the reports and downloads both files', async () => {
    await open_page('reports', 'Reports');
    await shows('Collect $100.00 across 1 overdue invoice.');
    if (SHOTS) await app.screenshot(`${SHOTS}/desktop-reports.png`);
    await click(button('Download report CSV'));
    const date = new Date().toISOString().slice(0, 10);
    const rows = parse_csv(
      await downloaded(
        `bright-pipes-report-${date}.csv`,
        'Operational report only; not tax, accounting, payroll, legal, or compliance advice."',
      ),
    );
    expect(rows[0]).toEqual(['Ostrabel Business Report']);
    expect(rows).toContainEqual(['Overdue receivables', '100', 'USD']);
    expect(rows).toContainEqual(['Recorded paid amount - all time', '250', 'USD']);
    expect(rows).toContainEqual(['1-30 days overdue', '100', 'USD']);
    await click(button('Download owner summary'));
    const summary = await downloaded(
      `bright-pipes-owner-summary-${date}.txt`,
      'It is not tax, accounting, payroll, legal, or compliance advice.',
    );
    expect(summary).toContain('- Collect USD 100.00 across 1 overdue invoice.');
  });
});
