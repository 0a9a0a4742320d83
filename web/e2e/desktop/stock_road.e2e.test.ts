// Stock in the desktop program: an item added with its opening count, the planner's order for
// its supplier created and received, and the item's movements and count checked in lindenvale.db.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { seed_business, stored_data } from './database_file';
import { startDesktop, waitFor, type Desktop } from './harness';
import { button, field, page_driver } from './page_driver';

const SHOTS = process.env.OSTRABEL_SCREENSHOT_DIR;
const WORKSPACE = 'ws_3e1a9c52-7b4d-4f08-a6c1-5d2e8f9b0a17';

function seed(data_dir: string): void {
  seed_business(data_dir, {
    id: WORKSPACE,
    name: 'Northside Plumbing',
    industry: 'Plumber',
    records: [{ id: 'rec_vendor', module: 'vendors', data: { name: 'Harbor Supply' } }],
  });
}

describe('stock and purchasing on the desktop', () => {
  let app: Desktop;
  let data_dir: string;
  beforeAll(async () => {
    data_dir = mkdtempSync(join(tmpdir(), 'ostrabel-stock-'));
    seed(data_dir);
    app = await startDesktop({ dataDir: data_dir });
  });
  afterAll(async () => {
    await app?.close();
    rmSync(data_dir, { recursive: true, force: true });
  });

  const { find, click, type, shows, gone, no_dialog } = page_driver(() => app);

  const rows = (module: string) => stored_data(data_dir, module);

  async function accept_confirmation(text: string) {
    const asked = await waitFor(
      'the confirmation',
      60_000,
      async () => (await app.webdriver<string>('GET', '/alert/text').catch(() => undefined)) ?? undefined,
    );
    expect(asked).toBe(text);
    await app.webdriver('POST', '/alert/accept', {});
  }

  it('adds an item with opening stock, orders it from the planner and receives the order', async () => {
    await app.execute(`window.location.hash = '#page=inventory&workspace=${WORKSPACE}'`);
    await shows('No inventory yet');
    await click('//button[@data-tutorial-id="new-inventory"]');
    await type(field('Item name'), 'Copper pipe');
    await type(field('SKU'), 'CP-15');
    await type(field('Opening quantity'), '2');
    await type(field('Reorder point'), '5');
    await type(field('Unit cost (USD)'), '4.5');
    await click(`${field('Preferred supplier')}/option[@value="Harbor Supply"]`);
    await click(button('Save inventory item'));
    await no_dialog();
    await find('//tr[td[normalize-space()="Copper pipe"]][td[normalize-space()="Low stock"]]');
    if (SHOTS) await app.screenshot(`${SHOTS}/desktop-inventory.png`);

    await app.execute(`window.location.hash = '#page=purchase-orders&workspace=${WORKSPACE}'`);
    await shows('Review stock to reorder.');
    await click(button('Build PO · Harbor Supply'));
    await shows('Review planned purchase order');
    if (SHOTS) await app.screenshot(`${SHOTS}/desktop-planned-purchase-order.png`);
    await click(button('Create purchase order'));
    await no_dialog();
    await shows('Stock needs are covered.');
    const order = await waitFor('the stored purchase order', 60_000, async () => rows('purchase-orders')[0]);
    expect(rows('purchase-orders')).toHaveLength(1);
    expect(order).toMatchObject({ vendor: 'Harbor Supply', status: 'Ordered', total: '18.00' });

    await click(`//tr[td[normalize-space()="${order.number}"]]${button('Receive delivery')}`);
    await accept_confirmation(
      'Receive the full order into stock? Partial delivery and protected recovery require signing in to the website.',
    );
    await find(`//tr[td[normalize-space()="${order.number}"]][.//span[normalize-space()="Received"]]`);
    await gone('Receive delivery');
    if (SHOTS) await app.screenshot(`${SHOTS}/desktop-purchase-orders.png`);

    await expect.poll(() => rows('purchase-orders')[0]).toMatchObject({ status: 'Received' });
    // The planner bought the reorder point and one pack above the 2 available: 5 + 1 - 2 = 4.
    await expect.poll(() => rows('stock-movements')).toHaveLength(2);
    const movements = rows('stock-movements');
    expect(movements.map((movement) => [movement.type, movement.quantity, movement.reference])).toEqual([
      ['Correction +', '2', 'Opening stock'],
      ['Receive', '4', order.number],
    ]);
    const [item] = rows('inventory');
    expect(item).toMatchObject({ item: 'Copper pipe', on_hand: '6', reserved: '0', cost: '4.5' });
    expect(rows('purchase-orders')[0]).toMatchObject({ status: 'Received' });
  });
});
