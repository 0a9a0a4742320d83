// The CSV import of the invoices page in a browser: a 3-row file lands as one batch in the
// browser's record store, and a file whose last row repeats a number stores nothing.
import { afterAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { closeWebHarness, openWebPage } from '../support/web_page';

afterAll(closeWebHarness);

async function stored_invoices(page: Page): Promise<Record<string, string>[]> {
  return page.evaluate(() =>
    (JSON.parse(localStorage.getItem('lindenvale.records') ?? '[]') as { module_id: string; data_json: string }[])
      .filter((row) => row.module_id === 'invoices')
      .map((row) => JSON.parse(row.data_json) as Record<string, string>),
  );
}

const HEADER = 'number,customer,amount,due_date,status,tax_rate';

describe('invoice CSV import in a browser', () => {
  it('stores a valid file as one batch and nothing of a file that repeats a number', async () => {
    const { page, errors, close } = await openWebPage('/#page=dashboard');
    await page.getByLabel('Business name').fill('Bloom Hair Studio');
    await page.getByLabel('Business type').selectOption('Hair Salon');
    await page.getByRole('button', { name: 'Open my workspace' }).click();
    await page.getByRole('navigation', { name: 'Ostrabel navigation' }).waitFor();
    const workspace = /workspace=([^&]+)/.exec(await page.evaluate(() => window.location.hash))![1];
    await page.evaluate((ws) => {
      window.location.hash = `#page=invoices&workspace=${ws}`;
    }, workspace);
    await page.getByRole('heading', { level: 1, name: 'Invoices' }).waitFor();

    const choose = (name: string, text: string) =>
      page.getByLabel('Import CSV').setInputFiles({ name, mimeType: 'text/csv', buffer: Buffer.from(text) });
    await choose(
      'three.csv',
      `${HEADER}\nINV-A,Ana,100,2026-02-01,Sent,8.25\nINV-B,Bo,"$1,250.00",,Sent,\nINV-C,Cy,40,,Draft,`,
    );
    await page.getByText('Imported 3 validated records as one batch.').waitFor();
    await page.getByRole('cell', { name: 'INV-C', exact: true }).waitFor();
    const by_number = (rows: Record<string, string>[]) => rows.sort((a, b) => a.number.localeCompare(b.number));
    await expect
      .poll(async () => by_number(await stored_invoices(page)))
      .toMatchObject([
        { number: 'INV-A', total: '108.25' },
        { number: 'INV-B', total: '1250.00' },
        { number: 'INV-C', total: '40.00' },
      ]);

    await choose('repeat.csv', `${HEADER}\nINV-D,Di,5,,Sent,\nINV-B,Ed,6,,Sent,`);
    await page.getByText('Import failed: Duplicate document number: INV-B. No records were imported.').waitFor();
    expect(await stored_invoices(page)).toHaveLength(3);
    expect(errors).toEqual([]);
    await close();
  });
});
