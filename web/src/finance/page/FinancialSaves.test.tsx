// A save on the invoices page answers once its record is stored: the row shows and the form
// closes while the workflow engine's follow-up is still running, and a follow-up that fails
// opens the form again with why, so that saving it again finishes it without a second record.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { modules_for_industry } from '../../data/catalogue';
import type { ModuleDefinition } from '../../data/catalogue/types';
import { desktop_business_each_test } from '../../test/desktop_business';
import { add_record, stored_records } from '../../test/workflow_fixtures';
import * as engine from '../../workflows/engine';
import { FinancialsPage } from './FinancialsPage';

// The engine as it is, unless a test holds or fails its next run in its own business. A run
// of an earlier test's business (a follow-up still going when that test ended) is left as it is.
let next_run:
  | ((real: () => ReturnType<typeof engine.run_workflow_engine>) => ReturnType<typeof engine.run_workflow_engine>)
  | null = null;
vi.mock('../../workflows/engine', async (original) => {
  const real = await original<typeof import('../../workflows/engine')>();
  return {
    ...real,
    run_workflow_engine: (...args: Parameters<typeof real.run_workflow_engine>) => {
      const run = args[0].workspaceId === biz.workspace_id ? next_run : null;
      if (run) next_run = null;
      return run ? run(() => real.run_workflow_engine(...args)) : real.run_workflow_engine(...args);
    },
  };
});

// The invoice numbers of the rows whose buttons were worked out, in order: one per row drawn.
const rows_drawn = vi.hoisted(() => ({ numbers: [] as string[] }));
vi.mock('../documents/financial_row_actions', async (original) => {
  const real = await original<typeof import('../documents/financial_row_actions')>();
  return {
    ...real,
    financial_row_actions: (...args: Parameters<typeof real.financial_row_actions>) => {
      rows_drawn.numbers.push(args[2].number ?? '');
      return real.financial_row_actions(...args);
    },
  };
});

const biz = desktop_business_each_test('Hair Salon');

afterEach(() => {
  next_run = null;
});

async function open_invoices() {
  const user = userEvent.setup();
  const found = modules_for_industry('Hair Salon').find((module) => module.id === 'invoices') as ModuleDefinition;
  render(<FinancialsPage workspace={biz.workspace} module={{ ...found, id: 'invoices' }} />);
  await waitFor(() => expect(screen.queryByText('Loading financial records…')).not.toBeInTheDocument());
  return user;
}

/** The Edit button of the row of an invoice number. */
const edit_button = (number: string) =>
  within(screen.getByText(number).closest('tr') as HTMLElement).getByRole('button', { name: 'Edit' });

/** Gives the invoice in the open form a number and saves it; answers the form. */
async function save_number(user: ReturnType<typeof userEvent.setup>, number: string) {
  const dialog = within(await screen.findByRole('dialog'));
  await user.clear(dialog.getByLabelText('Invoice #'));
  await user.type(dialog.getByLabelText('Invoice #'), number);
  await user.click(dialog.getByRole('button', { name: 'Save record' }));
  return dialog;
}

const numbers = () => [...document.querySelectorAll('tr.record-row td:first-child')].map((cell) => cell.textContent);
const records_card = () => screen.getByText('Records', { selector: '.stat-label' }).nextElementSibling;

describe('saving an invoice', () => {
  it('shows the row and closes the form before the follow-up ends, then shows the row as the follow-up left it', async () => {
    await add_record(biz.workspace_id, 'invoices', { number: 'INV-1', total: '100', status: 'Sent' });
    const user = await open_invoices();
    let finish: () => void = () => undefined;
    next_run = async (real) => {
      await new Promise<void>((resolve) => {
        finish = resolve;
      });
      return real();
    };
    await user.click(screen.getByRole('button', { name: '+ New record' }));
    const dialog = within(await screen.findByRole('dialog', { name: 'New Invoice' }));
    await user.type(dialog.getByLabelText('Invoice #'), 'INV-2');
    await user.click(dialog.getByRole('button', { name: 'Save record' }));
    // The follow-up is still held: the row and the figures are there already.
    await waitFor(() => expect(numbers()).toEqual(['INV-2', 'INV-1']));
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    await waitFor(() => expect(records_card()).toHaveTextContent('2'));
    finish();
    await waitFor(() => expect(stored_records(biz.db, 'invoices')).toHaveLength(2));
    expect(numbers()).toEqual(['INV-2', 'INV-1']);
  });

  it.each([
    ['a new invoice', 'new'],
    ['an edited invoice', 'edit'],
  ] as const)(
    'opens the form again when the follow-up of %s fails, and saving it again finishes it',
    async (_case, kind) => {
      await add_record(biz.workspace_id, 'invoices', { number: 'INV-1', total: '100', status: 'Sent' });
      const user = await open_invoices();
      next_run = () => Promise.reject(new Error('The rules could not be read.'));
      if (kind === 'new') await user.click(screen.getByRole('button', { name: '+ New record' }));
      else await user.click(edit_button('INV-1'));
      let dialog = await save_number(user, 'INV-9');

      const said =
        kind === 'new'
          ? 'The record was saved, but follow-up work could not finish. Retry this same form to finish without creating another record. The rules could not be read.'
          : 'The changes were saved, but follow-up work could not finish. Save this same form again to retry it. The rules could not be read.';
      expect(await screen.findByText(said)).toBeInTheDocument();
      dialog = within(await screen.findByRole('dialog'));
      expect(dialog.getByLabelText('Invoice #')).toHaveValue('INV-9');
      expect(numbers()).toContain('INV-9');

      await user.click(dialog.getByRole('button', { name: 'Save record' }));
      await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
      const stored = stored_records(biz.db, 'invoices')
        .map((record) => record.data.number)
        .sort();
      expect(stored).toEqual(kind === 'new' ? ['INV-1', 'INV-9'] : ['INV-9']);
    },
  );
});

describe('rows drawn on a save', () => {
  it('draws again only the saved row, from opening its form until its follow-up has ended', async () => {
    for (const number of ['INV-1', 'INV-2', 'INV-3']) {
      await add_record(biz.workspace_id, 'invoices', { number, total: '100', status: 'Sent' });
    }
    const user = await open_invoices();
    await waitFor(() => expect(records_card()).toHaveTextContent('3'));
    rows_drawn.numbers = [];

    await user.click(edit_button('INV-2'));
    await save_number(user, 'INV-7');
    await waitFor(() => expect(numbers()).toContain('INV-7'));
    await waitFor(() =>
      expect(stored_records(biz.db, 'invoices').map((record) => record.data.number)).toContain('INV-7'),
    );
    // The follow-up reads the row again once it has ended.
    await waitFor(() => expect(rows_drawn.numbers.filter((number) => number === 'INV-7').length).toBeGreaterThan(1));

    expect(new Set(rows_drawn.numbers)).toEqual(new Set(['INV-7']));
    expect(numbers()).toEqual(['INV-3', 'INV-7', 'INV-1']);
  });
});

describe('a row action on a quote whose follow-up runs', () => {
  it('converts an accepted quote only once its hand-off has linked the deal, so that the invoice names it', async () => {
    const user = userEvent.setup();
    const found = modules_for_industry('Hair Salon').find((module) => module.id === 'quotes') as ModuleDefinition;
    render(<FinancialsPage workspace={biz.workspace} module={{ ...found, id: 'quotes' }} />);
    await waitFor(() => expect(screen.queryByText('Loading financial records…')).not.toBeInTheDocument());
    let finish: () => void = () => undefined;
    next_run = async (real) => {
      await new Promise<void>((resolve) => {
        finish = resolve;
      });
      return real();
    };
    await user.click(screen.getByRole('button', { name: '+ New record' }));
    const dialog = within(await screen.findByRole('dialog', { name: 'New Quote / Estimate' }));
    await user.type(dialog.getByLabelText('Number'), 'Q-1');
    await user.type(dialog.getByLabelText('Customer'), 'Ana Ruiz');
    await user.selectOptions(dialog.getByLabelText('Status'), 'Accepted');
    await user.click(dialog.getByRole('button', { name: 'Save record' }));
    await waitFor(() => expect(numbers()).toEqual(['Q-1']));

    // Pressed while the hand-off is held: nothing is converted yet.
    const row = screen.getByText('Q-1').closest('tr') as HTMLElement;
    await user.click(within(row).getByRole('button', { name: 'Convert to invoice' }));
    expect(stored_records(biz.db, 'invoices')).toEqual([]);
    finish();

    expect(
      await screen.findByText(/was prepared from Q-1\. Review the due date, then send it when ready\.$/),
    ).toBeInTheDocument();
    const [quote] = stored_records(biz.db, 'quotes');
    const [invoice] = stored_records(biz.db, 'invoices');
    expect(quote.data.pipeline_id).not.toBe('');
    expect(invoice.data).toMatchObject({ source_quote_id: quote.id, source_pipeline_id: quote.data.pipeline_id });
    expect(quote.data.invoice_id).toBe(invoice.id);
  });
});
