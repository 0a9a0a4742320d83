// A business keeps its money in its own currency: every page that shows amounts shows them in
// it, never in dollars.
import { describe, expect, it } from 'vitest';
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { modules_for_industry } from '../data/catalogue';
import type { ModuleDefinition } from '../data/catalogue/types';
import { create_module_record, set_workspace_setting } from '../data/store';
import { FinancialsPage } from '../finance/page/FinancialsPage';
import { PaymentModal } from '../finance/payment_ledger/PaymentModal';
import { CustomerPipelinePage } from '../operations/customers/CustomerPipelinePage';
import { WorkOrdersPage } from '../operations/work_orders/WorkOrdersPage';
import { desktop_business_each_test } from '../test/desktop_business';

const biz = desktop_business_each_test('Plumber', { name: 'Northside Plumbing' });

function module_of<Id extends string>(id: Id): ModuleDefinition & { id: Id } {
  const found = modules_for_industry('Plumber').find((module) => module.id === id);
  if (!found) throw new Error(`no module ${id}`);
  return found as ModuleDefinition & { id: Id };
}

/** Opens the page in its table view; answers the table's name. */
async function open_customer_table(id: string, has_board: boolean): Promise<string> {
  const modules = modules_for_industry('Plumber');
  const module = module_of(id);
  render(<CustomerPipelinePage workspace={biz.workspace} module={module} modules={modules} navigate={() => {}} />);
  if (has_board) await userEvent.setup().click(await screen.findByRole('button', { name: 'Table' }));
  return module.label;
}

const row_of = (table: string, text: string) =>
  within(screen.getByRole('table', { name: table }))
    .getByText(text)
    .closest('tr') as HTMLElement;

// Amounts as an en-US reader sees them in each currency.
const CURRENCIES = [
  {
    code: 'EUR',
    estimate: '€1,704.94',
    cost: '€12.50',
    billable: '€2,000.00 billable value',
    total: '€1,684.62',
    value: '€3,250.00',
    reverse: 'Reverse €60.00 · Cash',
    over_balance: 'Payment cannot exceed the remaining balance of €60.00.',
  },
  {
    code: 'JPY',
    estimate: '¥1,705',
    cost: '¥13',
    billable: '¥2,000 billable value',
    total: '¥1,685',
    value: '¥3,250',
    reverse: 'Reverse ¥60 · Cash',
    over_balance: 'Payment cannot exceed the remaining balance of ¥60.',
  },
] as const;

describe.each(CURRENCIES)('a $code business', (currency) => {
  const in_currency = () => set_workspace_setting(biz.workspace_id, 'currency', currency.code);

  it("shows a job's estimate and balance as money, and leaves text that is not an amount as typed", async () => {
    await in_currency();
    await create_module_record(biz.workspace_id, 'jobs', {
      number: 'J-1',
      customer: 'Ada Park',
      estimate: '1704.94',
      balance: 'ask office',
    });
    const table = await open_customer_table('jobs', false);
    const row = await waitFor(() => row_of(table, 'J-1'));
    expect(within(row).getByText(currency.estimate)).toBeInTheDocument();
    expect(within(row).getByText('ask office')).toBeInTheDocument();
    expect(row.textContent).not.toContain('$');
  });

  it("shows a lead's value and the sales figures in the business's currency", async () => {
    await in_currency();
    await create_module_record(biz.workspace_id, 'leads', {
      lead: 'Boiler swap',
      contact_name: 'Ada',
      stage: 'New',
      value: '$3,250',
    });
    const table = await open_customer_table('leads', true);
    const row = await waitFor(() => row_of(table, 'Boiler swap'));
    expect(within(row).getByText(currency.value)).toBeInTheDocument();
    const panel = screen.getByRole('region', { name: 'Sales Intelligence' });
    expect(within(panel).getAllByText(currency.value).length).toBeGreaterThan(0);
    expect(panel.textContent).not.toContain('$');
  });

  it("shows the pipeline board's values in the business's currency", async () => {
    await in_currency();
    await create_module_record(biz.workspace_id, 'pipeline', {
      record: 'Repipe',
      contact: 'Bo',
      stage: 'Site Visit',
      value: '3250',
    });
    const modules = modules_for_industry('Plumber');
    render(
      <CustomerPipelinePage
        workspace={biz.workspace}
        module={module_of('pipeline')}
        modules={modules}
        navigate={() => {}}
      />,
    );
    const board = await screen.findByRole('region', { name: 'Stage board' });
    await waitFor(() => expect(within(board).getAllByText(currency.value).length).toBeGreaterThan(0));
    expect(board.textContent).not.toContain('$');
  });

  it("shows work-order parts figures in the business's currency", async () => {
    await in_currency();
    await create_module_record(biz.workspace_id, 'work-orders', {
      number: 'WO-1',
      customer: 'Ada Park',
      parts_cost: '12.5',
      parts_price: '2000',
      inventory_consumed_at: '2025-03-14T10:00:00.000Z',
    });
    render(
      <WorkOrdersPage workspace={biz.workspace} onOpenService={() => {}} onDeleted={() => {}} refreshVersion={0} />,
    );
    const row = await waitFor(() => row_of('Work orders', 'WO-1'));
    expect(within(row).getByText(currency.cost)).toBeInTheDocument();
    expect(screen.getByText(currency.billable)).toBeInTheDocument();
  });

  it("shows an invoice row's Amount as its total with tax", async () => {
    await in_currency();
    await create_module_record(biz.workspace_id, 'invoices', {
      number: 'INV-1',
      customer: 'Ada Park',
      amount: '1556.23',
      tax: '128.39',
      total: '1684.62',
      status: 'Sent',
    });
    render(<FinancialsPage workspace={biz.workspace} module={module_of('invoices' as const)} />);
    const row = await waitFor(() => row_of('Invoices', 'INV-1'));
    expect(within(row).getAllByText(currency.total).length).toBeGreaterThan(0);
    expect(row.textContent).not.toMatch(/1,556|1556/);
  });

  it("refuses a payment above the balance, naming the balance in the business's currency", async () => {
    await in_currency();
    await create_module_record(biz.workspace_id, 'invoices', {
      number: 'INV-3',
      customer: 'Ada Park',
      total: '100',
      paid: '40',
      status: 'Partial',
    });
    const user = userEvent.setup();
    render(<FinancialsPage workspace={biz.workspace} module={module_of('invoices' as const)} />);
    const row = await waitFor(() => row_of('Invoices', 'INV-3'));
    await user.click(within(row).getByRole('button', { name: 'Record payment' }));
    const dialog = within(await screen.findByRole('dialog'));
    const amount = dialog.getByLabelText('Payment amount');
    fireEvent.change(amount, { target: { value: '100' } });
    // Past the field's own limit, as a typed form can be: the ledger's own refusal answers.
    fireEvent.submit(amount.closest('form') as HTMLFormElement);
    expect(await dialog.findByText(currency.over_balance)).toBeInTheDocument();
  });

  it('names the amount of a payment stored with a dollar sign when reversing it', async () => {
    const invoice = {
      number: 'INV-2',
      total: '100',
      paid: '60',
      status: 'Partial',
      payment_history: JSON.stringify([
        { id: 'pay-1', kind: 'payment', amount: '$60', date: '2025-03-14', method: 'Cash', reference: '', note: '' },
      ]),
    };
    const user = userEvent.setup();
    render(
      <PaymentModal
        invoice={invoice}
        currency={currency.code}
        onClose={() => {}}
        onSave={() => Promise.resolve()}
        onReverse={() => Promise.resolve()}
      />,
    );
    await user.click(screen.getByRole('button', { name: 'Reverse entry' }));
    expect(screen.getByRole('heading', { name: currency.reverse })).toBeInTheDocument();
  });
});
