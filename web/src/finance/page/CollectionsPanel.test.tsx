// The collections panel with a stand-in payment dialog, on the desktop back end.
import { describe, expect, it, vi } from 'vitest';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { local_date_text } from '../../data/catalogue';
import type { RecordData } from '../../data/types';
import { add_record, stored_records } from '../../test/workflow_fixtures';
import { desktop_business_each_test } from '../../test/desktop_business';
import { COPY_BLOCKED_MESSAGE } from '../reports/collection_message';
import { CollectionsPanel, type CollectionsLedger } from './CollectionsPanel';
import { invoice_ledger } from './invoice_ledger';

const business = desktop_business_each_test('Plumber');

function days_ago(days: number): string {
  const moment = new Date();
  moment.setDate(moment.getDate() - days);
  return local_date_text(moment);
}

const ledger: CollectionsLedger = {
  is_overdue: (invoice) => String(invoice.due_date ?? '') !== '' && String(invoice.due_date) < local_date_text(),
  find_open_task: (tasks, invoice_id) =>
    tasks.find((task) => (JSON.parse(task.data_json) as RecordData).source_invoice_id === invoice_id) ?? null,
  build_task: (invoice_id) => ({
    task: 'Follow up',
    status: 'Open',
    collection_task: 'true',
    source_invoice_id: invoice_id,
  }),
  renderPayment: ({ invoice, onDone }) => (
    <div role="dialog" aria-label="Payment">
      <span>{`Paying ${invoice.id}`}</span>
      <button type="button" onClick={() => onDone('Payment recorded.')}>
        Save payment
      </button>
    </div>
  ),
};

function open_panel(props: Partial<Parameters<typeof CollectionsPanel>[0]> = {}) {
  const user = userEvent.setup();
  const on_updated = vi.fn();
  render(
    <CollectionsPanel
      workspace={business.workspace}
      onUpdated={on_updated}
      focusInvoiceId={null}
      onFocusHandled={() => undefined}
      ledger={ledger}
      {...props}
    />,
  );
  return { user, on_updated };
}

describe('the collections panel', () => {
  it('lists ten of eleven invoices and says so', async () => {
    for (let i = 1; i <= 11; i += 1)
      await add_record(business.workspace_id, 'invoices', { number: `INV-${i}`, total: `${i}0`, status: 'Sent' });
    open_panel();
    expect(await screen.findByText(/^Showing the 10 highest-priority invoices/)).toBeInTheDocument();
    expect(screen.getAllByRole('button', { name: 'Record payment' })).toHaveLength(10);
    expect(screen.getByText('11 open invoices · USD')).toBeInTheDocument();
    expect(screen.getByText('$660.00')).toBeInTheDocument();
  });

  it('creates one follow-up, drafts a reminder and reports a refused clipboard', async () => {
    await add_record(business.workspace_id, 'invoices', {
      number: 'INV-7',
      customer: 'Ana',
      total: '250',
      status: 'Sent',
      due_date: days_ago(3),
    });
    const { user, on_updated } = open_panel();
    await user.click(await screen.findByRole('button', { name: 'Create follow-up' }));
    expect(
      await screen.findByText('Collection follow-up created for INV-7. Nothing was sent to the customer.'),
    ).toBeInTheDocument();
    expect(await screen.findByRole('button', { name: 'Follow-up created' })).toBeDisabled();
    expect(stored_records(business.db, 'tasks')).toHaveLength(1);
    expect(on_updated).toHaveBeenCalled();

    await user.click(screen.getByRole('button', { name: 'Draft message' }));
    const dialog = await screen.findByRole('dialog');
    expect(within(dialog).getByLabelText('Subject')).toHaveValue('Payment reminder: INV-7 · $250.00 due');
    expect(within(dialog).getByText('3 days overdue')).toBeInTheDocument();
    Object.defineProperty(navigator, 'clipboard', {
      value: { writeText: () => Promise.reject(new Error('denied')) },
      configurable: true,
    });
    await user.click(within(dialog).getByRole('button', { name: 'Copy text' }));
    expect(await within(dialog).findByText(COPY_BLOCKED_MESSAGE)).toBeInTheDocument();
    const written: string[] = [];
    Object.defineProperty(navigator, 'clipboard', {
      value: { writeText: (text: string) => Promise.resolve(void written.push(text)) },
      configurable: true,
    });
    await user.click(within(dialog).getByRole('button', { name: 'Copy email' }));
    expect(
      await within(dialog).findByText('Email draft copied. Review it in your email or messaging app before sending.'),
    ).toBeInTheDocument();
    expect(written[0]).toMatch(/^Subject: Payment reminder: INV-7 · \$250\.00 due\n\nHi Ana,\n/);
  });

  it('opens the payment dialog of a focused invoice and reloads after a payment', async () => {
    const invoice = await add_record(business.workspace_id, 'invoices', {
      number: 'INV-1',
      total: '40',
      status: 'Sent',
    });
    const handled = vi.fn();
    const { user, on_updated } = open_panel({ focusInvoiceId: invoice.id, onFocusHandled: handled });
    expect(await screen.findByText(`Paying ${invoice.id}`)).toBeInTheDocument();
    expect(handled).toHaveBeenCalled();
    await user.click(screen.getByRole('button', { name: 'Save payment' }));
    expect(await screen.findByText('Payment recorded.')).toBeInTheDocument();
    await waitFor(() => expect(on_updated).toHaveBeenCalled());
    expect(screen.queryByRole('dialog', { name: 'Payment' })).not.toBeInTheDocument();
  });

  it('records a payment through the invoice ledger: the invoice and its follow-up task change together', async () => {
    const invoice = await add_record(business.workspace_id, 'invoices', {
      number: 'INV-9',
      customer: 'Bo',
      total: '100.00',
      balance: '100.00',
      status: 'Sent',
      due_date: days_ago(10),
    });
    await add_record(business.workspace_id, 'tasks', {
      task: 'Follow up on overdue invoice INV-9',
      status: 'Open',
      collection_task: 'true',
      source_invoice_id: invoice.id,
    });
    const { user, on_updated } = open_panel({ ledger: invoice_ledger });
    await user.click(await screen.findByRole('button', { name: 'Record payment' }));
    const dialog = await screen.findByRole('dialog');
    await user.clear(within(dialog).getByLabelText('Payment amount'));
    await user.type(within(dialog).getByLabelText('Payment amount'), '100');
    await user.click(within(dialog).getByRole('button', { name: 'Record payment' }));
    expect(
      await screen.findByText('INV-9 updated: $100.00 paid, $0.00 remaining. 1 linked collection task completed.'),
    ).toBeInTheDocument();
    await waitFor(() => expect(on_updated).toHaveBeenCalled());
    expect(stored_records(business.db, 'invoices')[0].data).toMatchObject({ status: 'Paid', paid: '100.00' });
    expect(stored_records(business.db, 'tasks')[0].data).toMatchObject({ status: 'Completed' });
  });
});
