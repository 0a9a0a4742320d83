// The reports page as an owner meets it, on the desktop back end (the fake host's database).
import { useEffect } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { render, screen, waitFor, within } from '@testing-library/react';
import { count_module_records } from '../../data/store';
import userEvent from '@testing-library/user-event';
import { local_date_text } from '../../data/catalogue';
import { add_record } from '../../test/workflow_fixtures';
import { desktop_business_each_test } from '../../test/desktop_business';
import { parse_csv } from '../books/parse_csv';
import { ReportsPage } from './ReportsPage';

const business = desktop_business_each_test('Plumber');

function days_ago(days: number): string {
  const moment = new Date();
  moment.setDate(moment.getDate() - days);
  return local_date_text(moment);
}

const card = (label: string) => screen.getByText(label).closest('button') as HTMLElement;

async function open_reports(navigate = vi.fn()) {
  const user = userEvent.setup();
  render(<ReportsPage workspace={business.workspace} navigate={navigate} serviceTools={false} />);
  await waitFor(() => expect(screen.getByRole('button', { name: 'Download report CSV' })).toBeEnabled());
  return { user, navigate };
}

function capture_downloads(): { name: string; blob: Blob }[] {
  const files: { name: string; blob: Blob }[] = [];
  let last: Blob | null = null;
  vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => {
    last = blob as Blob;
    return 'blob:file';
  });
  vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => undefined);
  vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
    files.push({ name: this.download, blob: last as Blob });
    business.host.emit('desktop-download-finished', {
      name: this.download,
      path: `/tmp/${this.download}`,
      ok: true,
      error: '',
    });
  });
  return files;
}

describe('the reports page', () => {
  it('shows the cards, the aging buckets and the detail of a bucket', async () => {
    await add_record(business.workspace_id, 'invoices', {
      number: 'INV-1',
      customer: 'Ana',
      total: '250',
      status: 'Sent',
      due_date: days_ago(1),
    });
    await add_record(business.workspace_id, 'invoices', {
      number: 'INV-2',
      customer: 'Bo',
      total: '100',
      paid: '40',
      status: 'Partial',
    });
    await add_record(business.workspace_id, 'work-orders', {
      status: 'Completed',
      parts_cost: '10',
      parts_price: '25',
    });
    const { user, navigate } = await open_reports();

    expect(within(card('Outstanding receivables')).getByText('$310.00')).toBeInTheDocument();
    expect(within(card('Overdue receivables')).getByText('1 overdue invoice')).toBeInTheDocument();
    expect(screen.getByText('Collect $250.00 across 1 overdue invoice.')).toBeInTheDocument();
    expect(screen.getByText('1 completed work order has no invoice link.')).toBeInTheDocument();
    expect(
      within(card('Quote win rate · 30 days')).getByText('Pending quotes are not counted as losses'),
    ).toBeInTheDocument();

    const empty = screen.getByRole('button', { name: /^31–60 days overdue/ });
    expect(empty).toBeDisabled();
    await user.click(screen.getByRole('button', { name: 'Review oldest aging details →' }));
    const detail = screen.getByRole('region', { name: 'Aging detail' });
    expect(within(detail).getByRole('heading', { name: '1–30 days overdue' })).toBeInTheDocument();
    expect(within(detail).getByText('1 invoice · $250.00 outstanding')).toBeInTheDocument();
    expect(within(detail).getByText('1 day overdue')).toBeInTheDocument();

    await user.click(screen.getByRole('button', { name: /^Current \/ not overdue/ }));
    expect(within(screen.getByRole('region', { name: 'Aging detail' })).getByText('No due date')).toBeInTheDocument();

    const customers = screen.getByRole('region', { name: 'Top billed customers' });
    expect(
      within(customers)
        .getAllByRole('row')
        .map((row) => row.textContent),
    ).toEqual(['CustomerInvoicesInvoice valueOutstanding', 'Ana1$250.00$250.00', 'Bo1$100.00$60.00']);
    expect(
      within(screen.getByRole('region', { name: 'Work-order economics' })).getByText('$15.00'),
    ).toBeInTheDocument();

    await user.click(card('Expenses recorded · 30 days'));
    expect(navigate).toHaveBeenCalledWith('expenses');
  });

  it('downloads the report CSV and the owner summary', async () => {
    await add_record(business.workspace_id, 'invoices', {
      number: 'INV-1',
      customer: 'Ana',
      total: '1234.50',
      status: 'Sent',
    });
    const files = capture_downloads();
    const { user } = await open_reports();
    await user.click(screen.getByRole('button', { name: 'Download report CSV' }));
    await user.click(screen.getByRole('button', { name: 'Download owner summary' }));
    await waitFor(() => expect(files).toHaveLength(2));
    expect(files[0].name).toMatch(/^test-business-report-\d{4}-\d{2}-\d{2}\.csv$/);
    expect(files[0].blob.type).toBe('text/csv;charset=utf-8');
    const rows = parse_csv(await files[0].blob.text());
    expect(rows).toContainEqual(['Outstanding receivables', '1234.5', 'USD']);
    expect(rows).toContainEqual(['INV-1', 'Ana', 'Sent', '', '0', '1234.5', 'USD']);
    expect(files[1].name).toMatch(/^test-business-owner-summary-\d{4}-\d{2}-\d{2}\.txt$/);
    expect(await files[1].blob.text()).toContain('- Outstanding receivables: USD 1234.50.');
  });

  it('sends the reads of its cards before those of its panels', async () => {
    // A panel that reads as soon as it is shown, as the collections panel does.
    function ReadingPanel({ workspaceId }: { workspaceId: string }) {
      useEffect(() => {
        void count_module_records(workspaceId, ['panel-module']);
      }, [workspaceId]);
      return null;
    }
    business.host.calls.length = 0;
    render(
      <ReportsPage
        workspace={business.workspace}
        navigate={vi.fn()}
        serviceTools={false}
        renderCollections={(slot) => <ReadingPanel workspaceId={slot.workspace.id} />}
      />,
    );
    await waitFor(() => expect(screen.getByRole('button', { name: 'Download report CSV' })).toBeEnabled());
    const reads = business.host.calls
      .filter((call) => call.cmd === 'sql.select')
      .map((call) => JSON.stringify(call.args.values));
    const panel = reads.findIndex((values) => values.includes('panel-module'));
    const cards = reads.findIndex((values) => values.includes('"contacts"'));
    expect(panel).toBeGreaterThanOrEqual(0);
    expect(cards).toBeGreaterThanOrEqual(0);
    expect(cards).toBeLessThan(panel);
  });

  it('asks for a business without one', () => {
    render(<ReportsPage workspace={null} navigate={vi.fn()} serviceTools={false} />);
    expect(screen.getByText('No active business')).toBeInTheDocument();
  });
});
