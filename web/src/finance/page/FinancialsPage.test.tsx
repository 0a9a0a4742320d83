// The financial page as a user meets it, on the desktop back end (the fake host's database)
// with the real workflow engine.
import { describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { modules_for_industry } from '../../data/catalogue';
import type { ModuleDefinition } from '../../data/catalogue/types';
import type { Workspace } from '../../data/types';
import { set_open_record_handoff } from '../../records/open_record';
import { add_record, stored_records } from '../../test/workflow_fixtures';
import { FIRST_ROWS } from '../../shell/records/use_record_list';
import { PAGE_ROWS, READ_AHEAD_ROWS } from '../../shell/records/use_paged_record_list';
import type { FinancialModuleId } from '../documents/financial_modules';
import { FinancialsPage } from './FinancialsPage';
import { desktop_business_each_test } from '../../test/desktop_business';

const biz = desktop_business_each_test('Hair Salon');

function module_of(id: FinancialModuleId) {
  const found = modules_for_industry('Hair Salon').find((module) => module.id === id) as ModuleDefinition;
  return { ...found, id };
}

async function open_page(id: FinancialModuleId, workspace: Workspace = biz.workspace) {
  const user = userEvent.setup();
  render(<FinancialsPage workspace={workspace} module={module_of(id)} />);
  if (id === 'expenses') await user.click(screen.getByRole('tab', { name: 'Expense records' }));
  await waitFor(() => expect(screen.queryByText('Loading financial records…')).not.toBeInTheDocument());
  return user;
}

// A read of whole records of a module with no limit and nothing narrowing it: the module read whole.
const WHOLE_RECORDS = /^SELECT (rowid AS list_row, )?\* FROM module_records WHERE workspace_id = \? AND module_id = \?/;

/** The modules the page read whole (in the order asked), from the SQL it sent the host. */
function modules_read_whole(): unknown[] {
  return biz.host.calls
    .filter((call) => {
      const query = String(call.args.query);
      return WHOLE_RECORDS.test(query) && !query.includes(' LIMIT ') && !query.includes(' LIKE ');
    })
    .map((call) => (call.args.values as unknown[])[1]);
}

const row_of = (text: string) => screen.getByText(text).closest('tr') as HTMLElement;

// Writes `count` sent invoices, newest first, each for the customer `customer_of` names.
function seed_invoices(count: number, customer_of: (index: number) => string) {
  const insert = biz.db.prepare('INSERT INTO module_records VALUES (?, ?, ?, ?, ?, ?)');
  biz.db.transaction(() => {
    for (let i = 0; i < count; i += 1) {
      const at = new Date(Date.UTC(2026, 0, 1) - i * 1000).toISOString();
      const data = { number: `INV-${i}`, customer: customer_of(i), total: '2.50', status: 'Sent' };
      insert.run(`rec_inv_${i}`, biz.workspace_id, 'invoices', JSON.stringify(data), at, at);
    }
  })();
}

// How many of `count` invoices the list has read, a page at a time, newest first.
const rows_read = (count: number) =>
  biz.host.calls
    .filter((call) => /^SELECT rowid AS list_row, \*/.test(String(call.args.query)))
    .reduce((sum, call) => sum + Math.min(Number((call.args.values as unknown[]).at(-1)), count), 0);
const stored = (module_id: string) => stored_records(biz.db, module_id);

describe('quote documents', () => {
  it('shows live totals of two items at 8.25 % and stores them', async () => {
    const user = await open_page('quotes');
    await user.click(screen.getByRole('button', { name: '+ New record' }));
    const dialog = await screen.findByRole('dialog', { name: 'New Quote / Estimate' });
    const editor = within(dialog);
    expect(editor.getByText('No line items yet. Add a product or service.')).toBeInTheDocument();
    await user.type(editor.getByLabelText('Number'), 'Q-1');
    await user.type(editor.getByLabelText('Customer'), 'Ana Ruiz');
    await user.selectOptions(editor.getByLabelText('Status'), 'Accepted');
    for (const [description, rate] of [
      ['Cut and style', '45'],
      ['Color gloss', '30'],
    ]) {
      await user.click(editor.getByRole('button', { name: '+ Add item' }));
      const descriptions = editor.getAllByLabelText('Description');
      await user.type(descriptions[descriptions.length - 1], description);
      const rates = editor.getAllByLabelText('Rate');
      await user.type(rates[rates.length - 1], rate);
    }
    await user.type(editor.getByLabelText('Tax rate (%)'), '8.25');
    const totals = within(dialog.querySelector('.financial-live-totals') as HTMLElement);
    expect(totals.getByText('$75.00')).toBeInTheDocument();
    expect(totals.getByText('$6.19')).toBeInTheDocument();
    expect(totals.getByText('$81.19')).toBeInTheDocument();
    expect(editor.queryByLabelText('Amount')).not.toBeInTheDocument();
    await user.click(editor.getByRole('button', { name: 'Save record' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(stored('quotes')[0].data).toMatchObject({
      number: 'Q-1',
      status: 'Accepted',
      subtotal: '75.00',
      tax_rate: '8.25',
      tax: '6.19',
      total: '81.19',
    });
    // The row's Amount is what the customer owes, tax included.
    expect(within(row_of('Q-1')).getByText('$81.19')).toBeInTheDocument();
    expect(within(row_of('Q-1')).queryByText('$75.00')).not.toBeInTheDocument();
  });

  it('converts an accepted quote once, however often the button is pressed', async () => {
    await add_record(biz.workspace_id, 'quotes', { number: 'Q-7', customer: 'Bo', amount: '120', status: 'Accepted' });
    const user = await open_page('quotes');
    await user.click(within(row_of('Q-7')).getByRole('button', { name: 'Convert to invoice' }));
    const invoice = await waitFor(() => {
      expect(stored('invoices')).toHaveLength(1);
      return stored('invoices')[0].data.number;
    });
    expect(
      await screen.findByText(`${invoice} was prepared from Q-7. Review the due date, then send it when ready.`),
    ).toBeInTheDocument();
    await user.click(await within(row_of('Q-7')).findByRole('button', { name: 'Invoice linked' }));
    expect(
      await screen.findByText(`${invoice} is already linked to this quote. Ostrabel did not create a duplicate.`),
    ).toBeInTheDocument();
    expect(stored('invoices')).toHaveLength(1);
  });

  it('keeps a quote an invoice was prepared from, even without its own link', async () => {
    const quote = await add_record(biz.workspace_id, 'quotes', { number: 'Q-8', status: 'Accepted' });
    await add_record(biz.workspace_id, 'invoices', { number: 'INV-8', source_quote_id: quote.id });
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => undefined);
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(true);
    const user = await open_page('quotes');
    await user.click(within(row_of('Q-8')).getByRole('button', { name: 'Delete' }));
    await waitFor(() =>
      expect(alert).toHaveBeenCalledWith(
        'This quote has a linked invoice. Keep the quote so Ostrabel can preserve the financial history.',
      ),
    );
    expect(confirm).not.toHaveBeenCalled();
    expect(stored('quotes')).toHaveLength(1);
  });
});

describe('invoices', () => {
  it('leaves void and cancelled invoices out of the totals and shows money in the table', async () => {
    await add_record(biz.workspace_id, 'invoices', { number: 'A', total: '100', paid: '40', status: 'Partial' });
    await add_record(biz.workspace_id, 'invoices', { number: 'B', total: '50', paid: '', status: 'Draft' });
    await add_record(biz.workspace_id, 'invoices', { number: 'C', total: '900', paid: '', status: 'Void' });
    await add_record(biz.workspace_id, 'invoices', { number: 'D', total: '70', status: 'cancelled' });
    await open_page('invoices');
    const card = (label: string) => screen.getByText(label, { selector: '.stat-label' }).nextElementSibling;
    // The figures follow the table.
    await waitFor(() => expect(card('Total invoiced')).toHaveTextContent('$150.00'));
    expect(card('Paid')).toHaveTextContent('$40.00');
    expect(card('Outstanding')).toHaveTextContent('$110.00');
    expect(card('Records')).toHaveTextContent('4');
    expect(within(row_of('A')).getByText('$40.00')).toBeInTheDocument();
    expect(screen.getByText('Test business · USD · Local financial data')).toBeInTheDocument();
  });

  it('shows the top customers in a frame after the figures, with the rows their height is reckoned from', async () => {
    seed_invoices(7, (index) => `Customer ${index}`);
    // Which part of the page each change was made in, and the frames drawn, in order.
    const order: string[] = [];
    const note = (changes: MutationRecord[]) => {
      for (const change of changes) {
        const element = change.target instanceof Element ? change.target : change.target.parentElement;
        if (element?.closest('.financial-summary')) order.push('figures');
        for (const added of change.addedNodes)
          if (added instanceof Element && added.matches('.financial-customers')) order.push('customers');
      }
    };
    const observer = new MutationObserver(note);
    observer.observe(document.body, { childList: true, subtree: true, characterData: true });
    let drawing = true;
    const frame = () => {
      note(observer.takeRecords());
      order.push('frame');
      if (drawing) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    await open_page('invoices');
    const section = await screen.findByRole('region', { name: 'Top customer activity' });
    drawing = false;
    note(observer.takeRecords());
    observer.disconnect();
    const card = (label: string) => screen.getByText(label, { selector: '.stat-label' }).nextElementSibling;
    expect(card('Records')).toHaveTextContent('7');
    const figures = order.lastIndexOf('figures');
    expect(figures).toBeGreaterThanOrEqual(0);
    expect(order.indexOf('frame', figures)).toBeGreaterThan(figures);
    expect(order.indexOf('frame', figures)).toBeLessThan(order.indexOf('customers'));
    // Six customers: two rows of three cards, three of two, six of one; four lines a card.
    expect(within(section).getAllByRole('article')).toHaveLength(6);
    expect(section.style.getPropertyValue('--customer-rows-three')).toBe('2');
    expect(section.style.getPropertyValue('--customer-rows-two')).toBe('3');
    expect(section.style.getPropertyValue('--customer-rows-one')).toBe('6');
    expect(section.style.getPropertyValue('--customer-card-lines')).toBe('4');
    expect(within(section).getByText('Customer 0').parentElement).toHaveTextContent(
      'Customer 01 record$2.50$0.00 outstanding',
    );
  });

  it('refuses to delete an invoice whose stored copy has a payment the page has not seen', async () => {
    const invoice = await add_record(biz.workspace_id, 'invoices', { number: 'INV-5', total: '80', status: 'Sent' });
    const user = await open_page('invoices');
    biz.db
      .prepare('UPDATE module_records SET data_json = ? WHERE id = ?')
      .run(JSON.stringify({ number: 'INV-5', total: '80', paid: '20.00', status: 'Partial' }), invoice.id);
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => undefined);
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    await user.click(within(row_of('INV-5')).getByRole('button', { name: 'Delete' }));
    await waitFor(() =>
      expect(alert).toHaveBeenCalledWith(
        'This invoice has recorded payment history. Keep the invoice for the financial audit trail; correct or void it instead of deleting it.',
      ),
    );
    expect(stored('invoices')).toHaveLength(1);
  });

  it('keeps the editor open with the guard when an invoice with payments is moved to Draft', async () => {
    await add_record(biz.workspace_id, 'invoices', {
      number: 'INV-6',
      amount: '80',
      total: '80',
      paid: '20',
      status: 'Partial',
    });
    const user = await open_page('invoices');
    await user.click(within(row_of('INV-6')).getByRole('button', { name: 'Edit' }));
    const dialog = await screen.findByRole('dialog', { name: 'Edit Invoice' });
    expect(within(dialog).queryByLabelText('Paid')).not.toBeInTheDocument();
    await user.selectOptions(within(dialog).getByLabelText('Status'), 'Draft');
    await user.click(within(dialog).getByRole('button', { name: 'Save record' }));
    expect(
      await within(dialog).findByText(
        'This invoice has recorded payment history. Keep its status as Sent, Partial, Paid, or Overdue so the invoice and payment ledger stay consistent.',
      ),
    ).toBeInTheDocument();
    expect(stored('invoices')[0].data.status).toBe('Partial');
  });

  it('exports every record as CSV and says how many', async () => {
    for (const number of ['INV-1', 'INV-2', 'INV-3']) {
      await add_record(biz.workspace_id, 'invoices', {
        number,
        customer: number === 'INV-2' ? 'Lee, Kim' : 'Ann',
        total: '-5',
      });
    }
    const blobs: Blob[] = [];
    vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => {
      blobs.push(blob as Blob);
      return 'blob:csv';
    });
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => undefined);
    const names: string[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      names.push(this.download);
      biz.host.emit('desktop-download-finished', {
        name: this.download,
        path: `/tmp/${this.download}`,
        ok: true,
        error: '',
      });
    });
    const user = await open_page('invoices');
    await user.type(screen.getByPlaceholderText('Search invoices...'), 'INV-2');
    await user.click(screen.getByRole('button', { name: 'Export CSV' }));
    expect(await screen.findByText('Exported 3 records.')).toBeInTheDocument();
    const today = new Date().toISOString().slice(0, 10);
    expect(names).toEqual([`test-business-invoices-${today}.csv`]);
    expect(blobs[0].type).toBe('text/csv;charset=utf-8');
    const lines = (await blobs[0].text()).split('\n');
    expect(lines[0]).toBe(
      'number,customer,amount,due_date,status,paid,contact_id,subtotal,tax_rate,tax,total,balance,line_items',
    );
    expect(lines).toHaveLength(4);
    expect(lines).toContain('INV-2,"Lee, Kim",,,,,,,,,\'-5,,');
    expect(lines[3]).not.toBe('');
  });

  it('imports a file as one batch, and refuses one that repeats a number, storing nothing', async () => {
    await add_record(biz.workspace_id, 'invoices', { number: 'INV-1', total: '10' });
    await open_page('invoices');
    const input = screen.getByLabelText<HTMLInputElement>('Import CSV');
    const choose = (text: string) =>
      fireEvent.change(input, { target: { files: [new File([text], 'invoices.csv', { type: 'text/csv' })] } });
    choose('number,customer,amount\nINV-2,Ann,25');
    expect(await screen.findByText('Imported 1 validated record as one batch.')).toBeInTheDocument();
    expect(await screen.findByText('INV-2')).toBeInTheDocument();
    choose('number,customer,amount\nINV-3,Bo,5\nINV-2,Cy,5');
    expect(
      await screen.findByText('Import failed: Duplicate document number: INV-2. No records were imported.'),
    ).toBeInTheDocument();
    expect(stored('invoices').map((record) => record.data.number)).toEqual(['INV-1', 'INV-2']);
    expect(input.value).toBe('');
  });

  it('figures every invoice and opens a handed-over one beyond the rows read', async () => {
    const count = FIRST_ROWS + 5;
    const insert = biz.db.prepare('INSERT INTO module_records VALUES (?, ?, ?, ?, ?, ?)');
    biz.db.transaction(() => {
      for (let i = 0; i < count; i += 1) {
        const at = new Date(Date.UTC(2026, 0, 1) - i * 1000).toISOString();
        const data = { number: `INV-${i}`, total: '10', paid: '', status: 'Sent' };
        insert.run(`rec_inv_${i}`, biz.workspace_id, 'invoices', JSON.stringify(data), at, at);
      }
    })();
    set_open_record_handoff(biz.workspace_id, 'invoices', `rec_inv_${count - 1}`);
    await open_page('invoices');
    const dialog = await screen.findByRole('dialog');
    expect(within(dialog).getByLabelText('Invoice #')).toHaveValue(`INV-${count - 1}`);
    const card = (label: string) => screen.getByText(label, { selector: '.stat-label' }).nextElementSibling;
    await waitFor(() => expect(card('Records')).toHaveTextContent(String(count)));
    const total = (count * 10).toLocaleString('en-US', { minimumFractionDigits: 2 });
    expect(card('Total invoiced')).toHaveTextContent(`$${total}`);
    expect(document.querySelector('.records-footer span')).toHaveTextContent(`${count} records`);
  });

  it('shows an edit, a new invoice and a delete in place, listing neither invoices nor customers again', async () => {
    await add_record(biz.workspace_id, 'contacts', { name: 'Ana Ruiz' });
    await add_record(biz.workspace_id, 'invoices', { number: 'INV-1', total: '100', status: 'Sent' });
    await add_record(biz.workspace_id, 'invoices', { number: 'INV-2', amount: '50', total: '50', status: 'Sent' });
    const user = await open_page('invoices');
    const card = (label: string) => screen.getByText(label, { selector: '.stat-label' }).nextElementSibling;
    await waitFor(() => expect(card('Records')).toHaveTextContent('2'));
    // The figures are added up by the database once, on opening; each change then moves them.
    const sums_read = () => biz.host.calls.filter((call) => String(call.args.query).includes(' GROUP BY ')).length;
    const sums_on_opening = sums_read();
    expect(sums_on_opening).toBeGreaterThan(0);
    const numbers = () =>
      [...document.querySelectorAll('tr.record-row td:first-child')].map((cell) => cell.textContent);

    await user.click(within(row_of('INV-2')).getByRole('button', { name: 'Edit' }));
    let dialog = await screen.findByRole('dialog', { name: 'Edit Invoice' });
    await user.type(within(dialog).getByLabelText('Invoice #'), '-A');
    await user.click(within(dialog).getByRole('button', { name: 'Save record' }));
    await waitFor(() => expect(numbers()).toEqual(['INV-2-A', 'INV-1']));
    await waitFor(() => expect(card('Records')).toHaveTextContent('2'));

    await user.click(screen.getByRole('button', { name: '+ New record' }));
    dialog = await screen.findByRole('dialog', { name: 'New Invoice' });
    await user.type(within(dialog).getByLabelText('Invoice #'), 'INV-3');
    await user.click(within(dialog).getByRole('button', { name: 'Save record' }));
    await waitFor(() => expect(numbers()).toEqual(['INV-3', 'INV-2-A', 'INV-1']));
    await waitFor(() => expect(card('Records')).toHaveTextContent('3'));

    vi.spyOn(window, 'confirm').mockReturnValue(true);
    await user.click(within(row_of('INV-1')).getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(numbers()).toEqual(['INV-3', 'INV-2-A']));
    await waitFor(() => expect(card('Records')).toHaveTextContent('2'));
    expect(
      stored('invoices')
        .map((record) => record.data.number)
        .sort(),
    ).toEqual(['INV-2-A', 'INV-3']);
    expect(card('Total invoiced')).toHaveTextContent('$50.00');
    expect(sums_read()).toBe(sums_on_opening);
    expect(modules_read_whole()).toEqual([]);
  });

  it("takes a deleted invoice's row out and moves the count at once, while the customers are read again", async () => {
    // A second apart: of two invoices saved within one millisecond, the customer's figures take
    // the larger id as the newer, which may be the one kept, and then no read is needed.
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-03-10T10:00:00.000Z'));
    await add_record(biz.workspace_id, 'invoices', {
      number: 'INV-1',
      customer: 'Ana Ruiz',
      total: '100',
      balance: '100',
      status: 'Sent',
    });
    vi.setSystemTime(new Date('2026-03-10T10:00:01.000Z'));
    await add_record(biz.workspace_id, 'invoices', {
      number: 'INV-2',
      customer: 'Ana Ruiz',
      total: '50',
      balance: '50',
      status: 'Sent',
    });
    vi.useRealTimers();
    const user = await open_page('invoices');
    const card = (label: string) => screen.getByText(label, { selector: '.stat-label' }).nextElementSibling;
    const footer = () => document.querySelector('.records-footer span');
    const customer = () => screen.getByText('Ana Ruiz', { selector: '.financial-customer strong' }).parentElement;
    const numbers = () =>
      [...document.querySelectorAll('tr.record-row td:first-child')].map((cell) => cell.textContent);
    await waitFor(() => expect(customer()).toHaveTextContent('Ana Ruiz2 records$150.00$150.00 outstanding'));
    expect(footer()).toHaveTextContent('2 records');
    // The customer is labelled by the invoice listed first: without it, who buys most is read
    // again. That read is held here until the row and the count have been looked at.
    const bridge = window.__OSTRABEL_HOST__ as NonNullable<typeof window.__OSTRABEL_HOST__>;
    const invoke = bridge.invoke.bind(bridge);
    let release = () => {};
    const released = new Promise<void>((resolve) => {
      release = resolve;
    });
    let sums_asked = 0;
    vi.spyOn(bridge, 'invoke').mockImplementation(async (cmd, args) => {
      if (String(args?.query).includes(' GROUP BY ')) {
        sums_asked += 1;
        await released;
      }
      return invoke(cmd, args);
    });
    const [doomed, kept] = numbers();
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    await user.click(within(row_of(doomed)).getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(numbers()).toEqual([kept]));
    expect(footer()).toHaveTextContent('1 record');
    expect(card('Records')).toHaveTextContent('1');
    const left = doomed === 'INV-1' ? '$50.00' : '$100.00';
    expect(card('Total invoiced')).toHaveTextContent(left);
    await waitFor(() => expect(sums_asked).toBe(1));
    expect(customer()).toHaveTextContent('Ana Ruiz2 records$150.00$150.00 outstanding');
    // A new invoice saved meanwhile moves the count too.
    await user.click(screen.getByRole('button', { name: '+ New record' }));
    const dialog = await screen.findByRole('dialog', { name: 'New Invoice' });
    await user.type(within(dialog).getByLabelText('Invoice #'), 'INV-3');
    await user.click(within(dialog).getByRole('button', { name: 'Save record' }));
    await waitFor(() => expect(numbers()).toEqual(['INV-3', kept]));
    await waitFor(() => expect(footer()).toHaveTextContent('2 records'));
    expect(card('Records')).toHaveTextContent('2');
    release();
    await waitFor(() => expect(customer()).toHaveTextContent(`Ana Ruiz1 record${left}${left} outstanding`));
    expect(footer()).toHaveTextContent('2 records');
    expect(
      stored('invoices')
        .map((record) => record.data.number)
        .sort(),
    ).toEqual([kept, 'INV-3'].sort());
  });

  it('says why an invoice was not deleted and keeps its row and its count', async () => {
    await add_record(biz.workspace_id, 'invoices', { number: 'INV-7', total: '70', status: 'Sent' });
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    const user = await open_page('invoices');
    const card = (label: string) => screen.getByText(label, { selector: '.stat-label' }).nextElementSibling;
    await waitFor(() => expect(card('Records')).toHaveTextContent('1'));
    biz.db.exec(
      `CREATE TRIGGER no_delete BEFORE DELETE ON module_records BEGIN SELECT RAISE(ABORT, 'database is locked'); END`,
    );
    await user.click(within(row_of('INV-7')).getByRole('button', { name: 'Delete' }));
    expect(await screen.findByText(/^The record was not deleted: .*database is locked/)).toBeInTheDocument();
    expect(row_of('INV-7')).toBeInTheDocument();
    expect(card('Records')).toHaveTextContent('1');
    expect(document.querySelector('.records-footer span')).toHaveTextContent('1 record');
    expect(stored('invoices')).toHaveLength(1);
  });

  it('reads the invoices a page at a time as the table scrolls, and finds those not read yet', async () => {
    const count = 1_000;
    seed_invoices(count, (i) => (i === count - 1 ? 'Zora Oldest' : 'Ana'));
    const user = await open_page('invoices');
    const card = (label: string) => screen.getByText(label, { selector: '.stat-label' }).nextElementSibling;
    await waitFor(() => expect(card('Records')).toHaveTextContent(String(count)));
    expect(card('Total invoiced')).toHaveTextContent('$2,500.00');
    expect(document.querySelector('.records-footer span')).toHaveTextContent(`${count} records`);
    // The rows read: the first ones and those just past the view, newest first.
    const invoice_rows_read = () => rows_read(count);
    await waitFor(() => expect(invoice_rows_read()).toBeGreaterThan(0));
    const read_on_opening = invoice_rows_read();
    expect(read_on_opening).toBeLessThan(count);

    // A search finds an invoice among those not read, and only it.
    await user.type(screen.getByRole('searchbox', { name: 'Search invoices' }), 'zora');
    await waitFor(() => expect(document.querySelectorAll('tr.record-row')).toHaveLength(1));
    expect(row_of('INV-999')).toBeInTheDocument();
    expect(document.querySelector('.records-footer span')).toHaveTextContent('1 record');
    await user.clear(screen.getByRole('searchbox', { name: 'Search invoices' }));
    await waitFor(() => expect(document.querySelector('.records-footer span')).toHaveTextContent(`${count} records`));

    // Scrolled to the end of the rows read, the table reads on.
    const scroller = document.querySelector('.records-table-scroll') as HTMLElement;
    scroller.scrollTop = read_on_opening * 44;
    fireEvent.scroll(scroller);
    await waitFor(() => expect(invoice_rows_read()).toBeGreaterThan(read_on_opening));
    expect(modules_read_whole()).toEqual([]);
  });

  it('reads one page on opening, and the next once the rows in view come within the read-ahead of its end', async () => {
    const count = 1_000;
    seed_invoices(count, () => 'Ana');
    // The table's box 570 px high: 13 rows of 44 px in view (the last in part) and 8 drawn below.
    vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockImplementation(function (this: HTMLElement) {
      return this.classList.contains('records-table-scroll') ? 570 : 0;
    });
    const in_view_and_below = 13 + 8;
    await open_page('invoices');
    const card = (label: string) => screen.getByText(label, { selector: '.stat-label' }).nextElementSibling;
    await waitFor(() => expect(card('Records')).toHaveTextContent(String(count)));
    expect(rows_read(count)).toBe(FIRST_ROWS);
    const scroller = document.querySelector('.records-table-scroll') as HTMLElement;
    const scroll_to_row = (row: number) => {
      scroller.scrollTop = row * 44;
      fireEvent.scroll(scroller);
    };
    // The rows drawn reach the read-ahead's distance from the end of the rows read: nothing more is read.
    scroll_to_row(FIRST_ROWS - READ_AHEAD_ROWS - in_view_and_below);
    expect(rows_read(count)).toBe(FIRST_ROWS);
    // One row further, the next page is read.
    scroll_to_row(FIRST_ROWS - READ_AHEAD_ROWS - in_view_and_below + 1);
    await waitFor(() => expect(rows_read(count)).toBe(FIRST_ROWS + PAGE_ROWS));
    expect(modules_read_whole()).toEqual([]);
  });

  it('finds the customer to link among thousands by typing, shows only matches and saves its id', async () => {
    const insert = biz.db.prepare(
      'INSERT INTO module_records (id, workspace_id, module_id, data_json, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)',
    );
    biz.db.transaction(() => {
      for (let i = 0; i < 3_000; i += 1) {
        const at = new Date(Date.UTC(2026, 0, 1) + i * 1000).toISOString();
        insert.run(`rec_c${i}`, biz.workspace_id, 'contacts', JSON.stringify({ name: `Customer ${i}` }), at, at);
      }
    })();
    const user = await open_page('invoices');
    await user.click(screen.getByRole('button', { name: '+ New record' }));
    const dialog = within(await screen.findByRole('dialog', { name: 'New Invoice' }));
    const field = dialog.getByRole('combobox', { name: 'Linked customer' });
    await user.click(field);
    // A few of the customers are listed, never all of them.
    const offered = () => within(dialog.getByRole('listbox', { name: 'Customers' })).getAllByRole('option');
    await waitFor(() => expect(offered()).toHaveLength(50));
    expect(dialog.getByText('More customers match: type more of the name.')).toBeInTheDocument();
    await user.type(field, 'customer 2718');
    await waitFor(() => expect(offered().map((option) => option.textContent)).toEqual(['Customer 2718']));
    // Escape closes the list and leaves the dialog open; the arrow opens it again.
    await user.keyboard('{Escape}');
    expect(dialog.queryByRole('listbox')).not.toBeInTheDocument();
    expect(screen.getByRole('dialog', { name: 'New Invoice' })).toBeInTheDocument();
    await user.keyboard('{ArrowDown}{Enter}');
    expect(field).toHaveValue('Customer 2718');
    expect(dialog.getByLabelText('Customer')).toHaveValue('Customer 2718');
    await user.type(dialog.getByLabelText('Invoice #'), 'INV-77');
    await user.click(dialog.getByRole('button', { name: 'Save record' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(stored('invoices')[0].data).toMatchObject({
      number: 'INV-77',
      contact_id: 'rec_c2718',
      customer: 'Customer 2718',
    });

    // Opened again, the field shows the linked customer; the link can be taken away.
    await user.click(within(row_of('INV-77')).getByRole('button', { name: 'Edit' }));
    const edit = within(await screen.findByRole('dialog', { name: 'Edit Invoice' }));
    const linked = edit.getByRole('combobox', { name: 'Linked customer' });
    await waitFor(() => expect(linked).toHaveValue('Customer 2718'));
    await user.click(linked);
    await user.click(await edit.findByRole('option', { name: 'No linked customer' }));
    expect(linked).toHaveValue('');
    await user.click(edit.getByRole('button', { name: 'Save record' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(stored('invoices')[0].data).toMatchObject({ number: 'INV-77', contact_id: '', customer: 'Customer 2718' });
  });

  it('says when a linked invoice handed over by another screen is gone', async () => {
    set_open_record_handoff(biz.workspace_id, 'invoices', 'rec_gone');
    await open_page('invoices');
    expect(
      await screen.findByText('This linked invoice is unavailable. Refresh the business and try again.'),
    ).toBeInTheDocument();
  });
});

describe('expenses', () => {
  it('opens on the books spreadsheet and keeps the records in the second tab', async () => {
    await add_record(biz.workspace_id, 'expenses', { vendor: 'Supply Co', amount: '12.5' });
    render(<FinancialsPage workspace={biz.workspace} module={module_of('expenses')} />);
    const tabs = within(screen.getByRole('tablist', { name: 'Bookkeeping views' })).getAllByRole('tab');
    expect(tabs.map((tab) => [tab.textContent, tab.getAttribute('aria-selected')])).toEqual([
      ['Books spreadsheet', 'true'],
      ['Expense records', 'false'],
    ]);
    fireEvent.click(tabs[1]);
    expect(await screen.findByText('Supply Co')).toBeInTheDocument();
    await waitFor(() =>
      expect(screen.getByText('Total expenses', { selector: '.stat-label' }).nextElementSibling).toHaveTextContent(
        '$12.50',
      ),
    );
    expect(screen.queryByRole('button', { name: 'View / Download' })).not.toBeInTheDocument();
  });
});
