// The bookkeeping sheet as a user meets it, on the desktop back end (the fake host's database).
import { describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { RECORD_CHANGED_MESSAGE, update_module_record } from '../../data/store';
import { add_record, stored_records } from '../../test/workflow_fixtures';
import { desktop_business_each_test } from '../../test/desktop_business';
import { BookkeepingSheet } from './BookkeepingSheet';

const business = desktop_business_each_test('Plumber');

const books = () => stored_records(business.db, 'bookkeeping');
const card = (label: string) => screen.getByText(label, { selector: '.stat-label' }).nextElementSibling;

async function open_sheet() {
  const user = userEvent.setup();
  render(<BookkeepingSheet workspace={business.workspace} />);
  await waitFor(() => expect(screen.queryByText('Loading bookkeeping rows…')).not.toBeInTheDocument());
  return user;
}

function insert_raw(id: string, data: Record<string, string>): void {
  const at = '2026-03-01T00:00:00.000Z';
  business.db
    .prepare(
      'INSERT INTO module_records (id, workspace_id, module_id, data_json, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)',
    )
    .run(id, business.workspace_id, 'bookkeeping', JSON.stringify(data), at, at);
}

describe('the books sheet', () => {
  it('syncs a paid invoice once and adds nothing the second time', async () => {
    await add_record(business.workspace_id, 'invoices', {
      number: 'INV-9',
      paid: '250',
      last_payment_date: '2026-03-02',
    });
    const user = await open_sheet();
    expect(screen.getByText('No bookkeeping rows yet.')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Sync from Ostrabel' }));
    expect(
      await screen.findByText(/^Bookkeeping sync complete: 1 added, 0 refreshed, 0 stale source rows removed\./),
    ).toBeInTheDocument();
    expect(screen.getByLabelText('Amount, row 1')).toHaveValue(250);
    expect(card('Income')).toHaveTextContent('$250.00');
    await user.click(screen.getByRole('button', { name: 'Sync from Ostrabel' }));
    expect(await screen.findByText(/^Bookkeeping sync complete: 0 added, 1 refreshed/)).toBeInTheDocument();
    expect(books()).toHaveLength(1);
    expect(screen.getByText('1 visible row · 1 total')).toBeInTheDocument();
  });

  it('saves a typed amount on leaving the cell; "-50" is kept and counts 0', async () => {
    const user = await open_sheet();
    await user.click(screen.getByRole('button', { name: '+ Add first row' }));
    const amount = await screen.findByLabelText('Amount, row 1');
    await user.type(amount, '-50');
    expect(books()[0].data.amount).toBe('');
    await user.tab();
    await waitFor(() => expect(books()[0].data.amount).toBe('-50'));
    expect(books()[0].data).toMatchObject({ type: 'Expense', category: 'Uncategorized', cleared: 'No' });
    expect(card('Expenses')).toHaveTextContent('$0.00');

    await user.type(screen.getByLabelText('Description, row 1'), 'Fuel');
    await user.clear(amount);
    await user.type(amount, '12.5');
    await user.tab();
    await waitFor(() => expect(books()[0].data).toMatchObject({ amount: '12.50', description: 'Fuel' }));
    expect(card('Expenses')).toHaveTextContent('$12.50');
  });

  it('saves a second cell left while the first cell of the row is being written, after it', async () => {
    await add_record(business.workspace_id, 'bookkeeping', { type: 'Expense', memo: 'first', amount: '' });
    await open_sheet();
    const memo = screen.getByLabelText('Memo, row 1');
    const amount = screen.getByLabelText('Amount, row 1');
    // Both cells are left before the first write has ended.
    fireEvent.change(memo, { target: { value: 'Fuel for van' } });
    fireEvent.blur(memo);
    fireEvent.change(amount, { target: { value: '42' } });
    fireEvent.blur(amount);
    await waitFor(() => expect(books()[0].data).toMatchObject({ memo: 'Fuel for van', amount: '42.00' }));
    expect(screen.queryByText(RECORD_CHANGED_MESSAGE)).not.toBeInTheDocument();
    expect(amount).toHaveValue(42);
    // A third edit after both writes compares with the text written last.
    fireEvent.change(memo, { target: { value: 'Fuel' } });
    fireEvent.blur(memo);
    await waitFor(() => expect(books()[0].data).toMatchObject({ memo: 'Fuel', amount: '42.00' }));
    expect(screen.queryByText(RECORD_CHANGED_MESSAGE)).not.toBeInTheDocument();
  });

  it('keeps the draft on screen when the row was changed elsewhere', async () => {
    const row = await add_record(business.workspace_id, 'bookkeeping', { type: 'Expense', memo: 'first' });
    const user = await open_sheet();
    await update_module_record(row.id, { type: 'Expense', memo: 'elsewhere' }, row.data_json);
    const memo = screen.getByLabelText('Memo, row 1');
    await user.clear(memo);
    await user.type(memo, 'mine');
    await user.tab();
    expect(await screen.findByText(RECORD_CHANGED_MESSAGE)).toBeInTheDocument();
    expect(memo).toHaveValue('mine');
    expect(books()[0].data.memo).toBe('elsewhere');
  });

  it('shows rows posted by sales as read-only text', async () => {
    insert_raw('rec_commerce_abc', { date: '2026-03-01', type: 'Income', amount: '9.00', memo: '' });
    await open_sheet();
    const row = screen.getByText('9.00').closest('tr') as HTMLElement;
    expect(within(row).queryByRole('textbox')).not.toBeInTheDocument();
    expect(within(row).getByText('Checkout receipt')).toBeInTheDocument();
    expect(within(row).queryByRole('button', { name: 'Delete' })).not.toBeInTheDocument();
    expect(within(row).getAllByText('—').length).toBeGreaterThan(0);
    expect(screen.getByText('9.00').closest('td')).toHaveAttribute('title', 'Posted by Sales & checkout');
  });

  it('filters by month and search text', async () => {
    await add_record(business.workspace_id, 'bookkeeping', {
      date: '2026-02-03',
      type: 'Income',
      amount: '10.00',
      party: 'Ana',
    });
    await add_record(business.workspace_id, 'bookkeeping', {
      date: '2026-03-04',
      type: 'Expense',
      amount: '4.00',
      party: 'Bo',
    });
    const user = await open_sheet();
    const months = screen.getByRole('combobox', { name: 'Month' });
    expect(
      within(months)
        .getAllByRole('option')
        .map((option) => option.textContent),
    ).toEqual(['All months', 'March 2026', 'February 2026']);
    await user.selectOptions(months, '2026-02');
    expect(screen.getByText('1 visible row · 2 total')).toBeInTheDocument();
    expect(card('Net')).toHaveTextContent('$10.00');
    await user.selectOptions(months, 'all');
    await user.type(screen.getByRole('searchbox', { name: 'Search the ledger' }), 'bo');
    await waitFor(() => expect(screen.getByText('1 visible row · 2 total')).toBeInTheDocument());
    expect(card('Net')).toHaveTextContent('-$4.00');
  });

  it('imports a CSV in one batch and refuses a file without bookkeeping columns', async () => {
    const user = await open_sheet();
    const input = screen.getByLabelText('Import CSV file');
    await user.upload(input, new File(['date,amount,Payment Method\n2026-03-01,5,Cash\n2026-03-02,6,\n'], 'a.csv'));
    expect(await screen.findByText('Imported 2 bookkeeping rows.')).toBeInTheDocument();
    expect(books().map((row) => row.data.amount)).toEqual(['5.00', '6.00']);
    await user.upload(input, new File(['Payment Method\nCash\n'], 'b.csv'));
    expect(
      await screen.findByText(
        'Import failed: CSV needs at least one bookkeeping column such as date, type, description, category, amount, or memo.',
      ),
    ).toBeInTheDocument();
    expect(books()).toHaveLength(2);
  });

  it('deletes a row after the question', async () => {
    await add_record(business.workspace_id, 'bookkeeping', { type: 'Expense', memo: 'gone' });
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(true);
    await open_sheet();
    fireEvent.click(screen.getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(books()).toHaveLength(0));
    expect(confirm).toHaveBeenCalledWith('Delete this bookkeeping row?');
    expect(await screen.findByText('No bookkeeping rows yet.')).toBeInTheDocument();
  });
});
