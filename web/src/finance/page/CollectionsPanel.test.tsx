// The collections panel with a stand-in payment dialog, or the invoice ledger's, on the desktop
// back end with the real workflow engine.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { local_date_text } from '../../data/catalogue';
import type { RecordData } from '../../data/types';
import { add_record, stored_records } from '../../test/workflow_fixtures';
import { desktop_business_each_test } from '../../test/desktop_business';
import { fail_next_engine_run, hold_engine, reset_held_engine } from '../../test/held_engine';
import { noted_records } from '../../test/save_notes';
import { parse_payment_history } from '../payment_ledger/payment_history';
import { COPY_BLOCKED_MESSAGE } from '../reports/collection_message';
import { CollectionsPanel, type CollectionsLedger } from './CollectionsPanel';
import { invoice_ledger } from './invoice_ledger';

vi.mock('../../workflows/engine', async (original) =>
  (await import('../../test/held_engine')).with_held_engine(await original()),
);

const business = desktop_business_each_test('Plumber');

beforeEach(() => {
  reset_held_engine();
});

const noted = () => noted_records(business.db);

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
  renderPayment: ({ invoice, onSave }) => (
    <div role="dialog" aria-label="Payment">
      <span>{`Paying ${invoice.id}`}</span>
      <button
        type="button"
        onClick={() => void onSave({ operationId: 'op-1', amount: '40', date: '2026-03-01', method: 'Cash' })}
      >
        Save payment
      </button>
    </div>
  ),
};

/** An overdue invoice INV-9 of 100 for Bo with its open collection task; answers the invoice's id. */
async function overdue_invoice_with_task(): Promise<string> {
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
  return invoice.id;
}

/** Presses the row's payment button and records the whole 100 in the invoice ledger's dialog. */
async function pay_in_full(user: ReturnType<typeof userEvent.setup>) {
  await user.click(await screen.findByRole('button', { name: 'Record payment' }));
  const dialog = await screen.findByRole('dialog', { name: 'INV-9 · Bo' });
  await user.clear(within(dialog).getByLabelText('Payment amount'));
  await user.type(within(dialog).getByLabelText('Payment amount'), '100');
  await user.click(within(dialog).getByRole('button', { name: 'Record payment' }));
}

const row_of = (text: string) => screen.getByText(text).closest('tr') as HTMLElement;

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
    expect(await screen.findByText('INV-1 updated: $40.00 paid, $0.00 remaining.')).toBeInTheDocument();
    await waitFor(() => expect(on_updated).toHaveBeenCalled());
    expect(screen.queryByRole('dialog', { name: 'Payment' })).not.toBeInTheDocument();
  });

  it('records a payment through the invoice ledger: the invoice and its follow-up task change together', async () => {
    await overdue_invoice_with_task();
    const { user, on_updated } = open_panel({ ledger: invoice_ledger });
    await pay_in_full(user);
    expect(
      await screen.findByText('INV-9 updated: $100.00 paid, $0.00 remaining. 1 linked collection task completed.'),
    ).toBeInTheDocument();
    await waitFor(() => expect(on_updated).toHaveBeenCalled());
    expect(stored_records(business.db, 'invoices')[0].data).toMatchObject({ status: 'Paid', paid: '100.00' });
    expect(stored_records(business.db, 'tasks')[0].data).toMatchObject({ status: 'Completed' });
  });

  it('closes the dialog and shows the paid invoice from its write, reading the desk again after the follow-up', async () => {
    await overdue_invoice_with_task();
    const { user, on_updated } = open_panel({ ledger: invoice_ledger });
    expect(await screen.findByText('1 open invoice · USD')).toBeInTheDocument();
    const release = hold_engine();

    await pay_in_full(user);
    // The follow-up is held: the dialog is gone and the row shows the invoice as stored.
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(screen.getByText('INV-9 updated: $100.00 paid, $0.00 remaining.')).toBeInTheDocument();
    const cells = within(row_of('INV-9'))
      .getAllByRole('cell')
      .map((cell) => cell.textContent);
    expect(cells.slice(2, 7)).toEqual(['Paid', expect.any(String), '$100.00', '$100.00', '$0.00']);
    expect(screen.getByText('0 open invoices · USD')).toBeInTheDocument();
    expect(stored_records(business.db, 'tasks')[0].data.status).toBe('Open');
    expect(on_updated).not.toHaveBeenCalled();

    release();
    expect(
      await screen.findByText('INV-9 updated: $100.00 paid, $0.00 remaining. 1 linked collection task completed.'),
    ).toBeInTheDocument();
    await waitFor(() => expect(on_updated).toHaveBeenCalled());
    expect(stored_records(business.db, 'tasks')[0].data.status).toBe('Completed');
    await waitFor(() => expect(noted()).toEqual([]));
  });

  it('opens the dialog again on a payment whose follow-up failed, and pressing again finishes it and its note once', async () => {
    const invoice_id = await overdue_invoice_with_task();
    const { user } = open_panel({ ledger: invoice_ledger });
    fail_next_engine_run(business.workspace_id);

    await pay_in_full(user);
    const dialog = within(await screen.findByRole('dialog', { name: 'INV-9 · Bo' }));
    expect(await dialog.findByRole('alert')).toHaveTextContent(
      'Payment was recorded, but follow-up work could not finish. Retry this same form to finish without recording it again. The automation store is busy.',
    );
    expect(dialog.getByLabelText('Payment amount')).toHaveValue(100);
    expect(screen.queryByText('INV-9 updated: $100.00 paid, $0.00 remaining.')).not.toBeInTheDocument();
    expect(noted()).toEqual([invoice_id]);

    await user.click(dialog.getByRole('button', { name: 'Record payment' }));
    expect(
      await screen.findByText('INV-9 updated: $100.00 paid, $0.00 remaining. 1 linked collection task completed.'),
    ).toBeInTheDocument();
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    const history = parse_payment_history(stored_records(business.db, 'invoices')[0].data.payment_history);
    expect(history.map((entry) => [entry.kind, entry.amount])).toEqual([['payment', '100.00']]);
    expect(stored_records(business.db, 'tasks')[0].data.status).toBe('Completed');
    await waitFor(() => expect(noted()).toEqual([]));
  });
});
