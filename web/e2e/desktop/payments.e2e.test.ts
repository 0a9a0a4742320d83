// Invoice payments in the desktop program, checked in lindenvale.db: 40 then 60 on a Sent
// invoice of 100 (Partial, then Paid with its collection task completed), the 60 reversed with
// a reason that the printed customer statement leaves out; and payment options saved on the
// business page, then shown and copied on the invoices page; and a payment recorded from the
// collections panel of the reports page. Driven by automation, the program prints to a PDF file
// in the download folder instead of showing the print dialog.
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import Database from 'better-sqlite3';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { stored_rows } from './database_file';
import { openLocalWorkspace, startDesktop, type Desktop } from './harness';
import { button, field, page_driver } from './page_driver';

interface Finished {
  name: string;
  path: string;
  ok: boolean;
  error: string;
}

describe('invoice payments on the desktop', () => {
  let app: Desktop;
  let workspace = '';
  beforeAll(async () => {
    app = await startDesktop();
  });
  afterAll(async () => {
    await app?.close();
  });

  const { find, click, type, shows, no_dialog, open_first_business } = page_driver(() => app);

  const stored = (module_id: string) => stored_rows(app.dataDir, module_id);

  function write(module_id: string, data: Record<string, string>): string {
    const db = new Database(join(app.dataDir, 'lindenvale.db'), { fileMustExist: true });
    try {
      const id = `rec_${module_id}_${Math.random().toString(36).slice(2)}`;
      const at = new Date().toISOString();
      db.prepare('INSERT INTO module_records VALUES (?, ?, ?, ?, ?, ?)').run(
        id,
        workspace,
        module_id,
        JSON.stringify(data),
        at,
        at,
      );
      return id;
    } finally {
      db.close();
    }
  }

  async function open_page(page: string, title: string) {
    await app.execute(`window.location.hash = '#page=${page}&workspace=${workspace}'`);
    await find(`//h1[normalize-space()="${title}"]`);
  }
  const row_button = (cell: string, name: string) => `//tr[td[normalize-space()="${cell}"]]${button(name)}`;
  // The invoice's row sits below the fold in the table's own scroll box, and the dialog's ledger
  // entries in the dialog's: there WebKit's driver reports a button "not interactable" although it
  // is in view and on top once scrolled to. Scroll to it, check that nothing covers it, and press
  // it from the page.
  async function press(xpath: string) {
    await find(xpath);
    await app.execute(
      `const button = document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
       button.scrollIntoView({ block: 'center' });
       const box = button.getBoundingClientRect();
       if (document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2) !== button) throw new Error('covered');
       button.click();`,
      [xpath],
    );
  }
  const click_row_button = (cell: string, name: string) => press(row_button(cell, name));

  async function pay(label: string, amount: string) {
    await click_row_button('INV-100', label);
    await type(field('Payment amount'), amount);
    // The dialog's own button: the row behind it has one with the same words.
    await click(`//*[@role="dialog"]${button('Record payment')}`);
    await no_dialog();
  }

  it('records 40 then 60, completes the collection task, and reverses the 60', async () => {
    workspace = await open_first_business('Bloom Hair Studio', 'Hair Salon');
    const invoice_id = write('invoices', {
      number: 'INV-100',
      customer: 'Ana Ruiz',
      total: '100.00',
      status: 'Sent',
      due_date: '2020-01-15',
    });
    write('tasks', {
      task: 'Follow up on overdue invoice INV-100',
      status: 'Open',
      collection_task: 'true',
      source_invoice_id: invoice_id,
    });

    await open_page('invoices', 'Invoices');
    await pay('Record payment', '40');
    await shows('INV-100 updated: $40.00 paid, $60.00 remaining.');
    expect(stored('invoices')[0].data).toMatchObject({ status: 'Partial', paid: '40.00', balance: '60.00' });

    await pay('Record / history', '60');
    await shows('INV-100 updated: $100.00 paid, $0.00 remaining. 1 linked collection task completed.');
    expect(stored('invoices')[0].data.status).toBe('Paid');
    expect(stored('tasks')[0].data).toMatchObject({ status: 'Completed', collection_resolution: 'Invoice paid' });

    await click_row_button('INV-100', 'Payment history');
    await shows('2 active payments · 2 ledger entries');
    await press(`(${button('Reverse entry')})[1]`);
    await shows('Reverse $60.00 · ACH / bank transfer');
    await type('//textarea[@placeholder="Required: explain why this payment entry is being corrected"]', 'Keyed twice');
    await press(button('Confirm reversal'));
    await shows('INV-100 payment reversed: $40.00 remains recorded as paid and $60.00 is due.');
    const data = stored('invoices')[0].data;
    expect(data.status).toBe('Partial');
    expect((JSON.parse(data.payment_history) as { kind: string }[]).map((entry) => entry.kind)).toEqual([
      'payment',
      'payment',
      'reversal',
    ]);
  });

  it('prints the customer statement without the reversal reason', async () => {
    await click_row_button('INV-100', 'Record / history');
    await press(button('Open statement'));
    await find(button('Print / Save PDF'));
    const printed = await app.executeAsync<Finished>(
      `const done = arguments[arguments.length - 1];
       Promise.resolve(
         window.__OSTRABEL_HOST__.listen('desktop-download-finished', (payload) => {
           if (payload && payload.name === 'ostrabel-print.pdf') done(payload);
         }),
       ).then(() => setTimeout(() =>
         [...document.querySelectorAll('button')].find((b) => b.textContent === 'Print / Save PDF').click(), 0));`,
    );
    expect(printed.ok).toBe(true);
    const text = execFileSync('pdftotext', ['-layout', printed.path, '-'], { encoding: 'utf8' });
    const squeezed = text.replace(/\s+/g, '');
    for (const part of ['PaymentStatement', 'INV-100', 'PAYMENTACTIVITY', 'Paymentreversal·ACH/banktransfer']) {
      expect(squeezed).toContain(part);
    }
    expect(squeezed).not.toContain('Keyedtwice');
    expect(squeezed).not.toContain('Print/SavePDF');
    await press(button('Close'));
  });

  it('saves payment options on the business page, then shows and copies them on the invoices page', async () => {
    // One script sets the route and reloads, so the reload cannot land after the route is set.
    await app.execute(
      `document.activeElement?.blur(); window.location.hash = '#page=businesses&workspace=${workspace}'; window.location.reload();`,
    );
    await openLocalWorkspace(app);
    await find(
      '//h1[normalize-space()="Connect the tools you already use—or skip this step. Ostrabel works on its own."]',
    );
    await click('//label[normalize-space()="Accept Cash"]/input');
    await click(button('Save customer payment options'));
    await shows('Payment options saved on this device.');

    await open_page('invoices', 'Invoices');
    await click('//summary[normalize-space()="Payment options to share with customers"]');
    // The instructions stand in a read-only text box, whose text is not part of the page's text.
    await find('//textarea[contains(., "Cash: Arrange payment with the business.")]');
    await click(button('Copy payment instructions'));
    await shows('Instructions copied. Review them before sharing with your customer.');
  });

  it('records a payment from the collections panel of the reports page, completing the collection task', async () => {
    const invoice_id = write('invoices', {
      number: 'INV-200',
      customer: 'Bo Lind',
      total: '80.00',
      status: 'Sent',
      due_date: '2020-02-15',
    });
    write('tasks', {
      task: 'Follow up on overdue invoice INV-200',
      status: 'Open',
      collection_task: 'true',
      source_invoice_id: invoice_id,
    });
    await app.execute(`window.location.hash = '#page=reports&workspace=${workspace}'`);
    await press(`//section[@aria-label="Collections"]${row_button('INV-200', 'Record payment')}`);
    await type(field('Payment amount'), '80');
    await click(`//*[@role="dialog"]${button('Record payment')}`);
    await no_dialog();
    await shows('INV-200 updated: $80.00 paid, $0.00 remaining. 1 linked collection task completed.');
    expect(stored('invoices').find((row) => row.id === invoice_id)?.data).toMatchObject({
      status: 'Paid',
      paid: '80.00',
    });
    expect(stored('tasks').find((row) => row.data.source_invoice_id === invoice_id)?.data.status).toBe('Completed');
  });
});
