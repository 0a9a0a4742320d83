// Bringing records into a shared business in Chromium against the hosted backend stand-in: 200
// products from a workbook and 200 from a CSV file, a batch reversed while the other names the
// record edited since, a connection to the providers' stand-in that syncs, and a lead posted
// from a web site on another origin. The connection and the lead form each start in a fresh
// browser, as the owner coming back to them later would.
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { startHostedBackend, type HostedBackend } from '../support/hosted_backend';
import { build_xlsx } from '../../src/import/spreadsheet/test_support/xlsx_fixtures';
import { sign_in_with_password } from '../support/hosted_sign_in';

const PASSWORD = 'owner password 1';
const BUSINESS = { id: 'ws_corner', name: 'Corner Store', industry: 'Retail Store' };
const HEADERS = ['item', 'sku', 'barcode', 'unit', 'on_hand', 'price', 'cost'];

let hosted: HostedBackend;
let site: Server | null = null;

beforeAll(async () => {
  hosted = await startHostedBackend();
  await hosted.control('POST', 'reset');
  await hosted.control('POST', 'seed', {
    users: [{ email: 'owner@example.test', password: PASSWORD }],
    businesses: [{ ...BUSINESS, owner: 'owner@example.test', members: [], records: [] }],
  });
});

afterAll(async () => {
  await new Promise<void>((done) => (site ? site.close(() => done()) : done()));
  await hosted?.stop();
});

const product_rows = (prefix: string) =>
  Array.from({ length: 200 }, (_, i) => [
    `${prefix} item ${i + 1}`,
    `${prefix}-${String(i + 1).padStart(4, '0')}`,
    `${prefix === 'XL' ? '10' : '20'}${String(i + 1).padStart(10, '0')}`,
    'each',
    String((i % 7) + 1),
    '9.50',
    '4.25',
  ]);

const sign_in = (page: Page) => sign_in_with_password(page, 'owner@example.test', PASSWORD);

async function open_switch_center(page: Page) {
  const sidebar = page.getByRole('navigation', { name: 'Ostrabel navigation' });
  await sidebar.getByRole('button', { name: 'Switch Center', exact: true }).click();
  await page.getByRole('heading', { level: 1, name: 'Switch Center' }).waitFor();
}

/** Waits for `step`; when it fails, the error says what the page showed. */
async function saying_what_showed(page: Page, step: Promise<unknown>) {
  await step.catch(async (error: Error) => {
    const shown = await page
      .locator('body')
      .innerText({ timeout: 5_000 })
      .catch(() => '(nothing)');
    throw new Error(`${error.message}\nThe page showed:\n${shown.slice(0, 4000)}`);
  });
}

/** Imports one file of products through the wizard and closes it once the server confirmed every row. */
async function import_products(page: Page, file: { name: string; mimeType: string; buffer: Buffer }) {
  await page.getByRole('button', { name: 'Import or resume products' }).click();
  const dialog = page.getByRole('dialog');
  const another = dialog.getByRole('button', { name: 'Start another import' });
  await saying_what_showed(
    page,
    another.or(dialog.getByText('Choose Excel or CSV')).first().waitFor({ timeout: 60_000 }),
  );
  if (await another.isVisible()) await another.click();
  await dialog.locator('input[type="file"]').setInputFiles(file);
  await dialog.getByRole('button', { name: 'Review rows' }).click();
  await dialog.getByRole('button', { name: 'Import 200 products' }).click();
  await dialog.getByText('200 imported · 0 skipped · 0 rejected during review').waitFor({ timeout: 60_000 });
  await dialog.locator('.form-actions').getByRole('button', { name: 'Close', exact: true }).click();
}

const server_count = async (prefix: string) =>
  Number(
    (
      await hosted.sql<{ n: string }>(
        `SELECT count(*) AS n FROM public.module_records WHERE workspace_id = $1 AND module_id = 'inventory' AND data_json::jsonb ->> 'sku' LIKE $2`,
        [BUSINESS.id, `${prefix}-%`],
      )
    )[0].n,
  );

describe('records brought into a shared business', () => {
  it('imports, corrects an import, connects an app and takes a lead from the web site', async () => {
    const { page, errors, close } = await hosted.openPage('/?view=signin');
    await sign_in(page);
    await open_switch_center(page);

    const workbook = build_xlsx([{ name: 'Products', rows: [HEADERS, ...product_rows('XL')] }]);
    await import_products(page, {
      name: 'stock.xlsx',
      mimeType: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
      buffer: Buffer.from(workbook),
    });
    const csv = [HEADERS, ...product_rows('CS')].map((row) => row.join(',')).join('\r\n');
    await import_products(page, { name: 'stock.csv', mimeType: 'text/csv', buffer: Buffer.from(csv) });
    expect([await server_count('XL'), await server_count('CS')]).toEqual([200, 200]);

    // One product of the CSV batch changes after the import.
    await hosted.sql(
      `UPDATE public.module_records SET data_json = (data_json::jsonb || '{"price":"12.00"}')::text, updated_at = now()
       WHERE workspace_id = $1 AND data_json::jsonb ->> 'sku' = 'CS-0007'`,
      [BUSINESS.id],
    );

    await page.getByRole('button', { name: 'Import or resume products' }).click();
    const dialog = page.getByRole('dialog');
    const panel = dialog.getByRole('region', { name: 'Correct an import' });
    await saying_what_showed(page, panel.getByRole('button', { name: 'Review saved imports / corrections' }).click());
    const batches = panel.getByLabel('Import batch');
    // The saved batches arrive from the server after the press.
    await batches.locator('option').nth(2).waitFor({ state: 'attached', timeout: 60_000 });
    const options = (await batches.locator('option').allTextContents()).slice(1);
    expect(options).toHaveLength(2);

    // The CSV batch (the newer one) is blocked and names the edited record.
    await batches.selectOption({ index: 1 });
    await panel.getByRole('button', { name: 'Check records and activity' }).click();
    await panel.getByText('This batch needs a reviewed correction. Automatic reversal is blocked.').waitFor();
    const flagged = panel.locator('li').filter({ hasText: 'Review required' });
    await expect.poll(() => flagged.allTextContents()).toEqual([expect.stringContaining('CS item 7')]);

    // The workbook batch is unused: it is reversed.
    await batches.selectOption({ index: 2 });
    await panel.getByRole('button', { name: 'Check records and activity' }).click();
    await panel.getByText('Every record in this batch is currently eligible for reversal.').waitFor();
    await panel.getByLabel('Reason and reviewed correction plan').fill('Imported the workbook by mistake');
    await panel.getByLabel(/I reviewed every record/).check();
    await panel.getByRole('button', { name: 'Reverse this unused batch' }).click();
    await panel.getByText('This batch has already been reversed.').waitFor();
    expect([await server_count('XL'), await server_count('CS')]).toEqual([0, 200]);
    await dialog.locator('.form-actions').getByRole('button', { name: 'Close', exact: true }).click();
    expect(errors).toEqual([]);
    await close();

    // A connection to the providers' stand-in, approved there, then synced.
    const second = await hosted.openPage('/?view=signin');
    const page2 = second.page;
    await sign_in(page2);
    await open_switch_center(page2);
    await page2.getByRole('button', { name: 'Company & connections' }).first().click();
    await page2.getByRole('button', { name: 'Connect another app' }).waitFor();
    await page2.getByRole('button', { name: 'Connect another app' }).click();
    const connections = page2.getByRole('region', { name: 'Available connections' });
    await connections.getByRole('button', { name: 'Connect Google Calendar' }).click();
    await page2.locator('#approve').click();
    await page2.waitForURL(/view=businesses/);
    await page2.getByRole('button', { name: 'Connect another app' }).click();
    const calendar = page2.getByRole('article', { name: 'Google Calendar' });
    await calendar.getByText('Connected · first sync pending').waitFor();
    await calendar.getByRole('button', { name: 'Sync now' }).click();
    await calendar.getByText('Synced', { exact: true }).waitFor();

    expect(second.errors).toEqual([]);
    await second.close();

    // The lead form's key and script, used by a page on another origin.
    const third = await hosted.openPage('/?view=signin');
    const page3 = third.page;
    await sign_in(page3);
    await open_switch_center(page3);
    await page3.getByRole('button', { name: 'Company & connections' }).first().click();
    await page3.getByText('Business website and advanced lead-form setup (optional)').click();
    await page3.getByRole('button', { name: 'Create lead-form key' }).click();
    const snippet = await page3.getByLabel('Website integration snippet').inputValue();
    const form_page =
      '<!doctype html><html><body><form id="lead"><input name="name" value="Dana Whitfield">' +
      '<input name="email" value="dana@example.test"><input name="message" value="Quote for shelving"></form>' +
      `${snippet}</body></html>`;
    site = createServer((_request, response) => {
      response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
      response.end(form_page);
    });
    await new Promise<void>((done) => site!.listen(0, '127.0.0.1', () => done()));
    const other = await page3.context().newPage();
    await other.goto(`http://127.0.0.1:${(site.address() as AddressInfo).port}/`);
    await other.evaluate(async () => {
      const send = (window as unknown as { sendLeadToOstraBel: (form: HTMLFormElement) => Promise<unknown> })
        .sendLeadToOstraBel;
      await send(document.getElementById('lead') as HTMLFormElement);
    });
    await other.close();
    const leads = await hosted.sql<{ data_json: string }>(
      `SELECT data_json FROM public.module_records WHERE workspace_id = $1 AND module_id = 'leads'`,
      [BUSINESS.id],
    );
    expect(leads.map((lead) => (JSON.parse(lead.data_json) as Record<string, string>).contact_name)).toContain(
      'Dana Whitfield',
    );

    expect(third.errors).toEqual([]);
    await third.close();
  });
});
