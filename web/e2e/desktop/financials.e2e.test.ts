// Quotes and invoices in the desktop program, checked in lindenvale.db: a quote built from two
// items with tax, converted once however often it is pressed; the invoices exported to the
// download folder; a 3-row file imported as one batch, and a file whose last row repeats a
// number storing nothing; the converted quote kept when its deletion is asked for.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { stored_rows } from './database_file';
import { startDesktop, waitFor, type Desktop } from './harness';
import { button, field, page_driver } from './page_driver';

// Hands a file to the page's "Import CSV" input, as choosing it in the file dialog does.
const CHOOSE_FILE = `
  const input = document.querySelector('input[type=file][accept=".csv,text/csv"]');
  const transfer = new DataTransfer();
  transfer.items.add(new File([arguments[0]], arguments[1], { type: 'text/csv' }));
  input.files = transfer.files;
  input.dispatchEvent(new Event('change', { bubbles: true }));`;

describe('quotes and invoices on the desktop', () => {
  let app: Desktop;
  let workspace = '';
  beforeAll(async () => {
    app = await startDesktop();
  });
  afterAll(async () => {
    await app?.close();
  });

  const { find, click, type, shows, shows_exactly, no_dialog, open_first_business } = page_driver(() => app);

  const stored = (module_id: string) => stored_rows(app.dataDir, module_id);
  async function open_page(page: string, title: string) {
    await app.execute(`window.location.hash = '#page=${page}&workspace=${workspace}'`);
    await find(`//h1[normalize-space()="${title}"]`);
  }
  const row_button = (cell: string, name: string) => `//tr[td[normalize-space()="${cell}"]]${button(name)}`;

  it('builds a quote from two taxed items and converts it into one draft invoice', async () => {
    workspace = await open_first_business('Bloom Hair Studio', 'Hair Salon');

    await open_page('quotes', 'Quotes / Estimates');
    await click(button('+ New record'));
    await type(field('Number'), 'Q-1');
    await type(field('Customer'), 'Ana Ruiz');
    await click(`${field('Status')}/option[@value="Accepted"]`);
    for (const [index, [description, rate]] of [
      ['Cut and style', '45'],
      ['Color gloss', '30'],
    ].entries()) {
      await click(button('+ Add item'));
      await type(`(${field('Description')})[${index + 1}]`, description);
      await type(`(${field('Rate')})[${index + 1}]`, rate);
    }
    await type(field('Tax rate (%)'), '8.25');
    await shows('$81.19');
    await click(button('Save record'));
    await no_dialog();
    await shows_exactly('1 record');
    expect(stored('quotes')[0].data).toMatchObject({ subtotal: '75.00', tax: '6.19', total: '81.19' });

    await click(row_button('Q-1', 'Convert to invoice'));
    await shows('was prepared from Q-1. Review the due date, then send it when ready.');
    await click(row_button('Q-1', 'Invoice linked'));
    await shows('is already linked to this quote. Ostrabel did not create a duplicate.');
    const invoices = stored('invoices');
    expect(invoices).toHaveLength(1);
    expect(invoices[0].data).toMatchObject({
      status: 'Draft',
      total: '81.19',
      source_quote_id: stored('quotes')[0].id,
    });
    expect(stored('quotes')[0].data.invoice_id).toBe(invoices[0].id);
  });

  it('exports the invoices to the download folder', async () => {
    await open_page('invoices', 'Invoices');
    await shows_exactly('1 record');
    await click(button('Export CSV'));
    await shows('Exported 1 record.');
    const name = `bloom-hair-studio-invoices-${new Date().toISOString().slice(0, 10)}.csv`;
    const text = await waitFor('the exported file', 60_000, async () => {
      try {
        return readFileSync(join(app.downloadDir, name), 'utf8');
      } catch {
        return undefined;
      }
    });
    const lines = text.split('\n');
    expect(lines[0]).toBe(
      'number,customer,amount,due_date,status,paid,contact_id,subtotal,tax_rate,tax,total,balance,line_items',
    );
    expect(lines).toHaveLength(2);
    expect(lines[1]).toMatch(
      /^INV-\d{8}-[0-9A-Z]{8},Ana Ruiz,75\.00,,Draft,0\.00,,75\.00,8\.25,6\.19,81\.19,81\.19,"\[/,
    );
  });

  it('imports a 3-row file as one batch, and stores nothing of a file that repeats a number', async () => {
    const header = 'number,customer,amount,due_date,status,tax_rate';
    await app.execute(CHOOSE_FILE, [
      `${header}\nINV-A,Ana,100,2026-02-01,Sent,8.25\nINV-B,Bo,"$1,250.00",,Sent,\nINV-C,Cy,40,,Draft,`,
      'three.csv',
    ]);
    await shows('Imported 3 validated records as one batch.');
    await shows_exactly('4 records');
    const imported = stored('invoices').slice(1);
    expect(imported.map((row) => row.data)).toMatchObject([
      { number: 'INV-A', tax: '8.25', total: '108.25', balance: '108.25' },
      { number: 'INV-B', subtotal: '1250.00', total: '1250.00' },
      { number: 'INV-C', total: '40.00', status: 'Draft' },
    ]);

    await app.execute(CHOOSE_FILE, [
      `${header}\nINV-D,Di,5,,Sent,\nINV-E,Ed,6,,Sent,\ninv-a,Fay,7,,Sent,`,
      'repeat.csv',
    ]);
    await shows('Import failed: Duplicate document number: inv-a. No records were imported.');
    expect(stored('invoices')).toHaveLength(4);
  });

  it('keeps the converted quote when its deletion is asked for', async () => {
    await open_page('quotes', 'Quotes / Estimates');
    await click(row_button('Q-1', 'Delete'));
    const said = await waitFor('the alert', 60_000, async () =>
      app.webdriver<string>('GET', '/alert/text').catch(() => undefined),
    );
    expect(said).toBe(
      'This quote has a linked invoice. Keep the quote so Ostrabel can preserve the financial history.',
    );
    await app.webdriver('POST', '/alert/accept', {});
    expect(stored('quotes')).toHaveLength(1);
  });
});
