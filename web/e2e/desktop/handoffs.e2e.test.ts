// The hand-offs of a business day in the desktop program, checked in lindenvale.db: an
// accepted quote becomes one won deal and one job, saving it again adds nothing, and a
// finished work order gets one draft invoice.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import Database from 'better-sqlite3';
import { join } from 'node:path';
import { startDesktop, type Desktop } from './harness';
import { button, field, page_driver, text_area } from './page_driver';

interface StoredRow {
  module_id: string;
  id: string;
  data: Record<string, string>;
}

describe('hand-offs on the desktop', () => {
  let app: Desktop;
  beforeAll(async () => {
    app = await startDesktop();
  });
  afterAll(async () => {
    await app?.close();
  });

  const { find, click, type, shows, shows_exactly, no_dialog, open_first_business } = page_driver(() => app);

  async function save_form(values: Record<string, string>) {
    for (const [label, value] of Object.entries(values)) {
      if (label === 'Status' && value === 'Accepted') await click(`${field(label)}/option[@value="Accepted"]`);
      else await type(field(label), value);
    }
    await click(button('Save record'));
    await no_dialog();
  }
  async function open_page(workspace: string, page: string, title: string) {
    await app.execute(`window.location.hash = '#page=${page}&workspace=${workspace}'`);
    await find(`//h1[normalize-space()="${title}"]`);
  }
  function stored(): StoredRow[] {
    const db = new Database(join(app.dataDir, 'lindenvale.db'), { readonly: true, fileMustExist: true });
    try {
      return (
        db.prepare('SELECT module_id, id, data_json FROM module_records').all() as {
          module_id: string;
          id: string;
          data_json: string;
        }[]
      ).map((row) => ({
        module_id: row.module_id,
        id: row.id,
        data: JSON.parse(row.data_json) as Record<string, string>,
      }));
    } finally {
      db.close();
    }
  }
  const of_module = (rows: StoredRow[], module_id: string) => rows.filter((row) => row.module_id === module_id);

  it('hands an accepted quote on once and bills the finished work order', async () => {
    const workspace = await open_first_business('Northside Plumbing', 'Plumber');

    await open_page(workspace, 'quotes', 'Quotes / Estimates');
    await click(button('+ New record'));
    await click(button('+ Add item'));
    await save_form({
      Number: 'Q-100',
      Customer: 'Ada Lovelace',
      Description: 'Water heater',
      Rate: '450',
      Status: 'Accepted',
    });
    await shows_exactly('1 record');
    await click(`//tr[td[normalize-space()="Q-100"]]${button('Edit')}`);
    await save_form({ Rate: '475' });
    // A saved record opens again once its follow-up has finished: after this, nothing more is handed on.
    await click(`//tr[td[normalize-space()="Q-100"]]${button('Edit')}`);
    await click(button('Cancel'));
    await no_dialog();

    await expect.poll(() => of_module(stored(), 'quotes')[0]?.data).toMatchObject({ amount: '475.00' });
    let rows = stored();
    const [quote] = of_module(rows, 'quotes');
    const deals = of_module(rows, 'pipeline');
    const jobs = of_module(rows, 'jobs');
    expect(quote.data).toMatchObject({ amount: '475.00', total: '475.00' });
    expect(deals).toHaveLength(1);
    expect(jobs).toHaveLength(1);
    expect(deals[0].data).toMatchObject({ stage: 'Won', source_quote_id: quote.id, operations_id: jobs[0].id });
    expect(jobs[0].data).toMatchObject({ customer: 'Ada Lovelace', source_quote_id: quote.id });
    expect(quote.data).toMatchObject({ pipeline_id: deals[0].id, operations_id: jobs[0].id });

    await open_page(workspace, 'work-orders', 'Work Orders');
    await click(`(${button('+ New work order')})[1]`);
    await type(field('Work order #'), 'WO-1');
    await click(`${field('Job')}/option[@value="${jobs[0].id}"]`);
    // The date-and-time control takes its value as the page would set it.
    await app.execute(
      `const input = document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
       Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, '2026-03-01T09:00');
       input.dispatchEvent(new Event('input', { bubbles: true }));`,
      [field('Scheduled')],
    );
    await type(text_area('Problem / complaint'), 'Water heater');
    await click(`${field('Status')}/option[normalize-space()="Completed"]`);
    await click(button('Save work order'));
    await no_dialog();
    await click(`//tr[td[normalize-space()="WO-1"]]${button('Edit')}`);
    await type(text_area('Instructions / notes'), 'Valve replaced');
    await click(button('Save work order'));
    await no_dialog();
    // The work order opens again once the follow-up of its second save has finished, so that the
    // records read below are what both saves left: one invoice, not one more for the second save.
    await click(`//tr[td[normalize-space()="WO-1"]]${button('Edit')}`);
    await click(`//*[@role="dialog"]${button('Cancel')}`);
    await no_dialog();

    await expect.poll(() => of_module(stored(), 'work-orders')[0]?.data).toMatchObject({ notes: 'Valve replaced' });
    rows = stored();
    const invoices = of_module(rows, 'invoices');
    const [order] = of_module(rows, 'work-orders');
    expect(invoices).toHaveLength(1);
    expect(invoices[0].data).toMatchObject({
      status: 'Draft',
      customer: 'Ada Lovelace',
      source_work_order_id: order.id,
      source_job_id: jobs[0].id,
    });
    expect(order.data.invoice_id).toBe(invoices[0].id);
    await open_page(workspace, 'invoices', 'Invoices');
    await shows(invoices[0].data.number);
  });
});
