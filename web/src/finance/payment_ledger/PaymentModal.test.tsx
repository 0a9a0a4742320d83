// Payments on the invoices page as a user records them, on the desktop back end (the fake
// host's database) with the real workflow engine.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { modules_for_industry } from '../../data/catalogue';
import type { ModuleDefinition } from '../../data/catalogue/types';
import { add_record, stored_records } from '../../test/workflow_fixtures';
import { FinancialsPage } from '../page/FinancialsPage';
import { parse_payment_history } from './payment_history';
import { desktop_business_each_test } from '../../test/desktop_business';
import { fail_next_engine_run, hold_engine, reset_held_engine } from '../../test/held_engine';
import { noted_records } from '../../test/save_notes';

vi.mock('../../workflows/engine', async (original) =>
  (await import('../../test/held_engine')).with_held_engine(await original()),
);

const biz = desktop_business_each_test('Hair Salon');

beforeEach(() => {
  reset_held_engine();
});

const noted = () => noted_records(biz.db);

async function open_invoices() {
  const found = modules_for_industry('Hair Salon').find((module) => module.id === 'invoices') as ModuleDefinition;
  const user = userEvent.setup();
  render(<FinancialsPage workspace={biz.workspace} module={{ ...found, id: 'invoices' }} />);
  await waitFor(() => expect(screen.queryByText('Loading financial records…')).not.toBeInTheDocument());
  return user;
}

const row_of = (text: string) => screen.getByText(text).closest('tr') as HTMLElement;
const invoice = () => stored_records(biz.db, 'invoices')[0].data;

async function pay(user: ReturnType<typeof userEvent.setup>, button: string, amount: string) {
  await user.click(await within(row_of('INV-1')).findByRole('button', { name: button }));
  const dialog = within(await screen.findByRole('dialog', { name: 'INV-1 · Ada' }));
  await user.clear(dialog.getByLabelText('Payment amount'));
  await user.type(dialog.getByLabelText('Payment amount'), amount);
  await user.click(dialog.getByRole('button', { name: 'Record payment' }));
}

/** A Sent invoice INV-1 of 100 for Ada with its open collection task; answers the invoice's id. */
async function invoice_with_task(): Promise<string> {
  await add_record(biz.workspace_id, 'invoices', { number: 'INV-1', customer: 'Ada', total: '100', status: 'Sent' });
  const inv_id = stored_records(biz.db, 'invoices')[0].id;
  await add_record(biz.workspace_id, 'tasks', {
    task: 'Follow up on overdue invoice INV-1',
    status: 'Open',
    collection_task: 'true',
    source_invoice_id: inv_id,
  });
  return inv_id;
}

describe('invoice payments', () => {
  it('records 40 then 60, completes the collection task, and reverses the 60 keeping both entries', async () => {
    await invoice_with_task();
    const user = await open_invoices();

    await pay(user, 'Record payment', '40');
    expect(await screen.findByText('INV-1 updated: $40.00 paid, $60.00 remaining.')).toBeInTheDocument();
    expect(invoice()).toMatchObject({ status: 'Partial', paid: '40.00', balance: '60.00' });

    await pay(user, 'Record / history', '60');
    expect(
      await screen.findByText('INV-1 updated: $100.00 paid, $0.00 remaining. 1 linked collection task completed.'),
    ).toBeInTheDocument();
    expect(stored_records(biz.db, 'tasks')[0].data).toMatchObject({
      status: 'Completed',
      collection_resolution: 'Invoice paid',
    });

    await user.click(await within(row_of('INV-1')).findByRole('button', { name: 'Payment history' }));
    const dialog = within(await screen.findByRole('dialog', { name: 'INV-1 · Ada' }));
    expect(dialog.getByText('No remaining balance to record.')).toBeInTheDocument();
    expect(dialog.getByText('2 active payments · 2 ledger entries')).toBeInTheDocument();
    // Newest first: the 60 is the first entry that can be reversed.
    await user.click(dialog.getAllByRole('button', { name: 'Reverse entry' })[0]);
    expect(dialog.getByText(/^Reverse \$60\.00 · ACH \/ bank transfer$/)).toBeInTheDocument();
    await user.type(dialog.getByLabelText('Reason'), 'Entered twice by mistake');
    await user.click(dialog.getByRole('button', { name: 'Confirm reversal' }));
    expect(
      await screen.findByText(
        'INV-1 payment reversed: $40.00 remains recorded as paid and $60.00 is due. The original payment remains in the audit trail.',
      ),
    ).toBeInTheDocument();
    const entries = parse_payment_history(invoice().payment_history);
    expect(entries.map((entry) => [entry.kind, entry.amount])).toEqual([
      ['payment', '40.00'],
      ['payment', '60.00'],
      ['reversal', '60.00'],
    ]);
    expect(invoice().status).toBe('Partial');
  });

  it('keeps the dialog open with the refusal when the invoice changed since it opened, writing nothing', async () => {
    await add_record(biz.workspace_id, 'invoices', { number: 'INV-1', customer: 'Ada', total: '100', status: 'Sent' });
    const user = await open_invoices();
    await user.click(within(row_of('INV-1')).getByRole('button', { name: 'Record payment' }));
    const dialog = within(await screen.findByRole('dialog', { name: 'INV-1 · Ada' }));
    biz.db
      .prepare('UPDATE module_records SET data_json = ? WHERE module_id = ?')
      .run(JSON.stringify({ number: 'INV-1', customer: 'Ada', total: '90', status: 'Sent' }), 'invoices');
    await user.click(dialog.getByRole('button', { name: 'Record payment' }));
    expect(await dialog.findByRole('alert')).toHaveTextContent('This record changed or is no longer available.');
    expect(dialog.getByRole('button', { name: 'Record payment' })).toBeEnabled();
    expect(invoice().payment_history).toBeUndefined();
  });

  it('closes the dialog and shows the paid row from the write, before the follow-up has run', async () => {
    const inv_id = await invoice_with_task();
    const user = await open_invoices();
    const release = hold_engine();

    await pay(user, 'Record payment', '100');
    // The follow-up is held: the dialog is gone and the row shows the invoice as stored.
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(row_of('INV-1')).toHaveTextContent('Paid');
    expect(row_of('INV-1')).toHaveTextContent('$100.00');
    expect(screen.getByText('INV-1 updated: $100.00 paid, $0.00 remaining.')).toBeInTheDocument();
    expect(stored_records(biz.db, 'tasks')[0].data.status).toBe('Open');
    expect(noted()).toEqual([inv_id]);

    release();
    expect(
      await screen.findByText('INV-1 updated: $100.00 paid, $0.00 remaining. 1 linked collection task completed.'),
    ).toBeInTheDocument();
    expect(stored_records(biz.db, 'tasks')[0].data.status).toBe('Completed');
    await waitFor(() => expect(noted()).toEqual([]));
  });

  it.each([
    {
      press: 'a payment',
      said: 'Payment was recorded, but follow-up work could not finish. Retry this same form to finish without recording it again. The automation store is busy.',
      done: 'INV-1 updated: $100.00 paid, $0.00 remaining.',
      entries: [['payment', '100.00']],
    },
    {
      press: 'a reversal',
      said: 'Reversal was recorded, but follow-up work could not finish. Retry this same form to finish without recording it again. The automation store is busy.',
      done: 'INV-1 payment reversed: $0.00 remains recorded as paid and $100.00 is due. The original payment remains in the audit trail.',
      entries: [
        ['payment', '100.00'],
        ['reversal', '100.00'],
      ],
    },
  ])(
    'opens the dialog again on $press whose follow-up failed, keeping its note, and pressing again finishes both once',
    async ({ press, said, done, entries }) => {
      await add_record(biz.workspace_id, 'invoices', {
        number: 'INV-1',
        customer: 'Ada',
        total: '100',
        status: 'Sent',
      });
      const inv_id = stored_records(biz.db, 'invoices')[0].id;
      const user = await open_invoices();
      let dialog;
      let again;
      if (press === 'a payment') {
        fail_next_engine_run(biz.workspace_id);
        await pay(user, 'Record payment', '100');
        dialog = within(await screen.findByRole('dialog', { name: 'INV-1 · Ada' }));
        expect(await dialog.findByRole('alert')).toHaveTextContent(said);
        expect(dialog.getByLabelText('Payment amount')).toHaveValue(100);
        again = dialog.getByRole('button', { name: 'Record payment' });
      } else {
        await pay(user, 'Record payment', '100');
        await screen.findByText('INV-1 updated: $100.00 paid, $0.00 remaining.');
        await waitFor(() => expect(noted()).toEqual([]));
        await user.click(await within(row_of('INV-1')).findByRole('button', { name: 'Payment history' }));
        dialog = within(await screen.findByRole('dialog', { name: 'INV-1 · Ada' }));
        await user.click(dialog.getByRole('button', { name: 'Reverse entry' }));
        await user.type(dialog.getByLabelText('Reason'), 'Bounced');
        fail_next_engine_run(biz.workspace_id);
        await user.click(dialog.getByRole('button', { name: 'Confirm reversal' }));
        dialog = within(await screen.findByRole('dialog', { name: 'INV-1 · Ada' }));
        expect(await dialog.findByRole('alert')).toHaveTextContent(said);
        expect(dialog.getByLabelText('Reason')).toHaveValue('Bounced');
        again = dialog.getByRole('button', { name: 'Confirm reversal' });
      }
      expect(noted()).toEqual([inv_id]);

      await user.click(again);
      expect(await screen.findByText(done)).toBeInTheDocument();
      expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
      const history = parse_payment_history(invoice().payment_history);
      expect(history.map((entry) => [entry.kind, entry.amount])).toEqual(entries);
      await waitFor(() => expect(noted()).toEqual([]));
    },
  );

  it('prints a statement with the prior amount and no notes or reasons', async () => {
    await add_record(biz.workspace_id, 'invoices', {
      number: 'INV-1',
      customer: 'Ada',
      total: '100',
      status: 'Partial',
      paid: '35',
      payment_history: JSON.stringify([
        {
          id: 'p1',
          kind: 'payment',
          amount: '20',
          date: '2026-02-01',
          method: 'Check',
          reference: 'CHK-9',
          note: 'secret note',
        },
        { id: 'p2', kind: 'payment', amount: '5', date: '2026-02-02', method: 'Cash' },
        {
          id: 'r1',
          kind: 'reversal',
          amount: '5',
          date: '2026-02-03',
          reverses_payment_id: 'p2',
          reversal_reason: 'private reason',
        },
      ]),
    });
    const print = vi.spyOn(window, 'print').mockImplementation(() => undefined);
    const user = await open_invoices();
    await user.click(within(row_of('INV-1')).getByRole('button', { name: 'Record / history' }));
    await user.click(await screen.findByRole('button', { name: 'Open statement' }));
    const statement = within(await screen.findByTestId('payment-statement'));
    expect(statement.getByText('Prior recorded payments')).toBeInTheDocument();
    expect(statement.getByText('Payment reversal · Cash')).toBeInTheDocument();
    expect(statement.getByText('CHK-9')).toBeInTheDocument();
    expect(statement.queryByText(/secret note|private reason/)).not.toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Print / Save PDF' }));
    expect(print).toHaveBeenCalledTimes(1);
  });
});
