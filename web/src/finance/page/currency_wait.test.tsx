// Money waits for the business's currency: the record editor, the collection reminder and the
// report downloads neither show nor write an amount until the currency is read.
import { describe, expect, it, vi } from 'vitest';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { modules_for_industry } from '../../data/catalogue';
import type { ModuleDefinition } from '../../data/catalogue/types';
import type { Workspace } from '../../data/types';
import type { WorkspaceCurrency } from '../../money/currency_display';
import { add_record } from '../../test/workflow_fixtures';
import { desktop_business_each_test } from '../../test/desktop_business';
import { CollectionsPanel } from './CollectionsPanel';
import { FinancialsPage } from './FinancialsPage';
import { invoice_ledger } from './invoice_ledger';
import { ReportsPage } from './ReportsPage';

// The currency as the screens read it, set by each test: loading until it says otherwise.
const read = vi.hoisted((): { state: WorkspaceCurrency } => ({ state: { currency: null, loading: true } }));
vi.mock('../../money/use_workspace_currency', () => ({ use_workspace_currency: () => read.state }));

const business = desktop_business_each_test('Plumber');
const LOADING: WorkspaceCurrency = { currency: null, loading: true };
const EUR: WorkspaceCurrency = { currency: 'EUR', loading: false };

const invoices = modules_for_industry('Plumber').find((module) => module.id === 'invoices') as
  (ModuleDefinition & { id: 'invoices' }) | undefined;

function reports(workspace: Workspace) {
  return (
    <ReportsPage
      workspace={workspace}
      navigate={() => undefined}
      serviceTools={false}
      renderCollections={(slot) => <CollectionsPanel {...slot} ledger={invoice_ledger} />}
    />
  );
}

describe('screens waiting for the currency', () => {
  it('keeps the record editor from showing or saving money until the currency is known', async () => {
    read.state = LOADING;
    const user = userEvent.setup();
    if (!invoices) throw new Error('no invoices module');
    const view = render(<FinancialsPage workspace={business.workspace} module={invoices} />);
    await user.click(await screen.findByRole('button', { name: '+ New record' }));
    const dialog = within(await screen.findByRole('dialog', { name: 'New Invoice' }));
    expect(dialog.getByRole('button', { name: 'Save record' })).toBeDisabled();
    expect(dialog.getByLabelText('Invoice #')).toBeDisabled();
    expect(dialog.queryByText(/\$/)).not.toBeInTheDocument();

    read.state = EUR;
    view.rerender(<FinancialsPage workspace={business.workspace} module={invoices} />);
    expect(dialog.getByRole('button', { name: 'Save record' })).toBeEnabled();
    expect(dialog.getByLabelText('Invoice #')).toBeEnabled();
    expect(dialog.getAllByText('€0.00').length).toBeGreaterThan(0);
  });

  it('offers the report downloads and the reminder draft only once the currency is known', async () => {
    read.state = LOADING;
    const user = userEvent.setup();
    await add_record(business.workspace_id, 'invoices', {
      number: 'INV-7',
      customer: 'Ana',
      total: '250',
      status: 'Sent',
      due_date: '2020-01-06',
    });
    const view = render(reports(business.workspace));
    const draft = await screen.findByRole('button', { name: 'Draft message' });
    expect(draft).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Download report CSV' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Download owner summary' })).toBeDisabled();

    read.state = EUR;
    view.rerender(reports(business.workspace));
    await waitFor(() => expect(screen.getByRole('button', { name: 'Download report CSV' })).toBeEnabled());
    expect(screen.getByRole('button', { name: 'Download owner summary' })).toBeEnabled();
    await user.click(screen.getByRole('button', { name: 'Draft message' }));
    const dialog = within(await screen.findByRole('dialog'));
    expect(dialog.getByLabelText('Subject')).toHaveValue('Payment reminder: INV-7 · €250.00 due');
  });
});
