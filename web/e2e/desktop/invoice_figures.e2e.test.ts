// The invoices page's figures in the desktop program, over a business whose invoices the store
// adds up in more groups than the SQL service answers in one slice, and whose amounts add up past
// 2^53 cents: the summary cards and the top customers show the exact totals.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { seed_business, type SeededRecord } from './database_file';
import { startDesktop, waitFor, type Desktop } from './harness';

const WORKSPACE = 'ws_3e9a1c57-6b2d-4f80-a4c3-9d1e7b5f2a60';
const SMALL = 1000;
const LARGE = 9010;

// A thousand customers with one invoice each (0.25 paid of each), and two customers sharing
// 9,010 invoices of 9,999,999,999.00 with nothing paid.
function invoices(): SeededRecord[] {
  const records: SeededRecord[] = [];
  for (let i = 0; i < SMALL; i += 1) {
    const customer = `Customer ${String(i).padStart(4, '0')}`;
    records.push({
      id: `rec_small_${String(i).padStart(4, '0')}`,
      module: 'invoices',
      data: { number: `INV-${i}`, customer, total: `${i}.25`, paid: '0.25', status: 'Sent' },
    });
  }
  for (let i = 0; i < LARGE; i += 1) {
    const north = i % 2 === 0;
    records.push({
      id: `rec_large_${north ? 'n' : 's'}_${String(i).padStart(4, '0')}`,
      module: 'invoices',
      data: {
        number: `BIG-${i}`,
        customer: north ? 'North Yard' : 'South Yard',
        total: '9999999999.00',
        status: 'Sent',
      },
    });
  }
  return records;
}

// The texts of the page's summary cards and top customer cards once the figures have been read.
const FIGURES = `
  const cards = [...document.querySelectorAll('.financial-summary > *')].map((card) => card.innerText.replace(/\\s+/g, ' ').trim());
  if (cards.length === 0 || cards.some((card) => card.includes('…'))) return null;
  // The top customers are below the list, drawn once they come into view.
  const section = document.querySelector('.financial-customers');
  if (section === null) return null;
  section.scrollIntoView({ block: 'nearest' });
  const customers = [...document.querySelectorAll('.financial-customer')].map((card) => card.innerText.replace(/\\s+/g, ' ').trim());
  if (customers.some((customer) => customer === '')) return null;
  return { cards, customers };`;

describe('the invoices figures on the desktop', () => {
  let app: Desktop;
  let data_dir = '';
  beforeAll(async () => {
    data_dir = mkdtempSync(join(tmpdir(), 'ostrabel-invoice-figures-'));
    seed_business(data_dir, {
      id: WORKSPACE,
      name: 'Quarry Supplies',
      industry: 'General Business',
      records: invoices(),
    });
    app = await startDesktop({ dataDir: data_dir });
  });
  afterAll(async () => {
    await app?.close();
    if (data_dir) rmSync(data_dir, { recursive: true, force: true });
  });

  it('shows the exact totals of every invoice and the customers with the largest sums', async () => {
    await app.execute(`window.location.hash = '#page=invoices&workspace=${WORKSPACE}'`);
    const figures = await waitFor(
      'the invoice figures',
      120_000,
      async () => (await app.execute<{ cards: string[]; customers: string[] } | null>(FIGURES)) ?? undefined,
    );
    expect(figures.cards).toEqual([
      'Total invoiced $90,100,000,490,740.00',
      'Paid $250.00',
      'Outstanding $90,100,000,490,490.00',
      'Records 10010',
    ]);
    // The two large customers tie: the one whose newest invoice is listed first (the larger id) leads.
    expect(figures.customers).toEqual([
      'South Yard 4505 records $45,049,999,995,495.00 $0.00 outstanding',
      'North Yard 4505 records $45,049,999,995,495.00 $0.00 outstanding',
      'Customer 0999 1 record $999.25 $0.00 outstanding',
      'Customer 0998 1 record $998.25 $0.00 outstanding',
      'Customer 0997 1 record $997.25 $0.00 outstanding',
      'Customer 0996 1 record $996.25 $0.00 outstanding',
    ]);
  });
});
