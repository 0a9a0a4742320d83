// A work order in the desktop program: its part reserved on the work-orders page, then walked
// by the technician through all eleven steps; lindenvale.db shows the part used, the order
// Closed and one Draft invoice made from it.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { seed_business, stored_data } from './database_file';
import { startDesktop, type Desktop } from './harness';
import { button, field, page_driver, text_area } from './page_driver';

const SHOTS = process.env.OSTRABEL_SCREENSHOT_DIR;
const WORKSPACE = 'ws_8c0f3b21-5d6e-4a7f-9b10-2c3d4e5f6a7b';
const ITEM = 'rec_item_valve';
const ORDER = 'rec_work_order_1';

function seed(data_dir: string): void {
  const lines = [
    { id: 'line-1', inventory_id: ITEM, sku: 'VAL-1', item: 'Valve', quantity: 2, unit_cost: 4.1, unit_price: 9 },
  ];
  seed_business(data_dir, {
    id: WORKSPACE,
    name: 'Northside Plumbing',
    industry: 'Plumber',
    records: [
      {
        id: ITEM,
        module: 'inventory',
        data: { sku: 'VAL-1', item: 'Valve', on_hand: '5', reserved: '0', cost: '4.10', price: '9' },
      },
      {
        id: ORDER,
        module: 'work-orders',
        data: {
          number: 'WO-20260301-090000',
          customer: 'Ada Park',
          technician: 'Dana',
          scheduled: '2026-03-01T09:00',
          status: 'Scheduled',
          priority: 'Normal',
          problem_complaint: 'Leaking valve',
          inventory_lines_json: JSON.stringify(lines),
          parts_cost: '8.20',
          parts_price: '18.00',
        },
      },
    ],
  });
}

const option = (label: string, value: string) => `${field(label)}/option[@value="${value}"]`;

describe('work orders and the technician workflow on the desktop', () => {
  let app: Desktop;
  let data_dir: string;
  beforeAll(async () => {
    data_dir = mkdtempSync(join(tmpdir(), 'ostrabel-work-orders-'));
    seed(data_dir);
    app = await startDesktop({ dataDir: data_dir });
  });
  afterAll(async () => {
    await app?.close();
    rmSync(data_dir, { recursive: true, force: true });
  });

  const { find, click, type, shows } = page_driver(() => app);

  const rows = (module: string) => stored_data(data_dir, module);

  // What each step needs typed or chosen before it is marked.
  const STEPS: [string, () => Promise<void>][] = [
    ['Mark Created', async () => undefined],
    ['Mark Dispatched', async () => undefined],
    ['Mark En Route', async () => undefined],
    ['Mark Arrived', () => type(field('Equipment location'), 'Basement')],
    [
      'Mark Inspected',
      async () => {
        await type(text_area('Condition upon arrival'), 'Dripping');
        await type(text_area("Customer's description"), 'Water under the boiler');
      },
    ],
    [
      'Mark Diagnosed',
      async () => {
        await type(text_area('Tests performed'), 'Pressure test');
        await type(text_area('What was found'), 'Worn seal');
        await type(field('Root cause'), 'Wear');
      },
    ],
    ['Mark Repaired', () => type(text_area('Work performed'), 'Replaced the valve')],
    [
      'Mark Tested',
      async () => {
        await type(field('Equipment tested'), 'Boiler');
        await type(text_area('Test results'), 'Holds pressure');
        await click(option('Original problem', 'Resolved'));
      },
    ],
    [
      'Mark Customer Sign-Off',
      async () => {
        await type(text_area('Explanation given to customer'), 'Explained the repair');
        await click(option('Customer confirms status', 'Accepted'));
      },
    ],
    ['Mark Completed', () => click(option('Final equipment status', 'Operational'))],
    ['Close & send to billing', () => type(text_area('Final technician notes'), 'All good')],
  ];

  it('reserves the part, walks the eleven steps and leaves a Closed order with one Draft invoice', async () => {
    await app.execute(`window.location.hash = '#page=work-orders&workspace=${WORKSPACE}'`);
    const row = '//tr[td[normalize-space()="WO-20260301-090000"]]';
    await find(`${row}[.//span[normalize-space()="Unreserved"]]`);
    await click(`${row}${button('Reserve parts')}`);
    await find(`${row}[.//span[normalize-space()="Reserved"]]`);
    await expect.poll(() => rows('inventory')[0]).toMatchObject({ on_hand: '5', reserved: '2' });

    await click(`${row}${button('Open service')}`);
    await shows('ACTIVE TECHNICIAN JOB');
    for (const [index, [mark, fill]] of STEPS.entries()) {
      await shows(`STEP ${index + 1} OF 11`);
      await fill();
      await click(button(mark));
      if (index < STEPS.length - 1) await shows(`STEP ${index + 2} OF 11`);
    }
    await shows('WO-20260301-090000 · Closed');
    await shows('100%');
    if (SHOTS) await app.screenshot(`${SHOTS}/desktop-technician-closed.png`);

    // The file is read once it holds the closed order: the page may show it before its save ends.
    await expect.poll(() => rows('work-orders')[0]).toMatchObject({ status: 'Closed', service_stage: 'closed' });
    await expect.poll(() => rows('inventory')[0]).toMatchObject({ on_hand: '3', reserved: '0' });
    await expect.poll(() => rows('invoices')).toHaveLength(1);
    const [order] = rows('work-orders');
    const invoices = rows('invoices');
    expect(invoices).toHaveLength(1);
    expect(invoices[0]).toMatchObject({ status: 'Draft', source_work_order_id: ORDER });
    expect(order?.invoice_id).not.toBe('');

    await find(`${row}[.//span[normalize-space()="Consumed"]]`);
    await shows('Finished work orders');
  });
});
