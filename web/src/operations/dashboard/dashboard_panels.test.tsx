// The Business Pulse and the Corrective Action Center over a business's stored records.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { create_module_record, list_module_records } from '../../data/store';
import { desktop_business_each_test } from '../../test/desktop_business';
import { in_time_zone, local } from '../../test/time_zone';
import { BusinessPulse } from './BusinessPulse';
import { CorrectiveActionsPanel } from './CorrectiveActionsPanel';
import { read_dashboard_input } from './dashboard_loads';
import { pulse_tally_steps } from './business_pulse';
import { corrective_steps } from './corrective_actions';

// The figures' computations, counted (they work as they do).
vi.mock('./business_pulse', async (original) => {
  const actual = await original<typeof import('./business_pulse')>();
  return { ...actual, pulse_tally_steps: vi.fn(actual.pulse_tally_steps) };
});
vi.mock('./corrective_actions', async (original) => {
  const actual = await original<typeof import('./corrective_actions')>();
  return { ...actual, corrective_steps: vi.fn(actual.corrective_steps) };
});

in_time_zone();

// The business is made at the fixed time too.
beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(local(2025, 3, 6, 10));
});

afterEach(() => {
  vi.useRealTimers();
});

const biz = desktop_business_each_test('Plumber', { name: 'Northside Plumbing' });

async function seed_overdue_work() {
  await create_module_record(biz.workspace_id, 'invoices', {
    number: 'INV-7',
    status: 'Sent',
    balance: '1200',
    due_date: '2025-01-20',
  });
  for (const task of ['Call supplier', 'Send quote', 'Book van']) {
    await create_module_record(biz.workspace_id, 'tasks', { task, status: 'To Do', due_date: '2025-03-03' });
  }
  await create_module_record(biz.workspace_id, 'tasks', {
    task: 'Order parts',
    status: 'To Do',
    due_date: '2025-03-06',
  });
}

describe('BusinessPulse', () => {
  it('shows the health score, three priorities and figures that open their pages', async () => {
    await seed_overdue_work();
    const navigate = vi.fn();
    const user = userEvent.setup();
    render(<BusinessPulse workspace={biz.workspace} navigate={navigate} />);
    const brief = within(await screen.findByRole('region', { name: "Today's Owner Brief" }));
    expect(await brief.findByText('2 urgent issues need owner attention')).toBeInTheDocument();
    // 90 − (6 × 3 + 9) = 63.
    expect(
      brief.getByText(
        'Health is needs attention at 63/100. Start with Collect $1,200 in overdue invoices, then work down the list.',
      ),
    ).toBeInTheDocument();
    expect(screen.getByText('Health score').parentElement).toHaveTextContent('Health score63Needs attention');
    const priorities = brief.getAllByRole('button');
    expect(priorities.map((button) => button.textContent)).toEqual([
      '1Do firstCollect $1,200 in overdue invoices1 invoice are past due and still show a balance.Review invoices →',
      '2Do first3 overdue tasks need attentionClear delayed work before it turns into missed customer commitments.Open tasks →',
      '3Handle today1 task due todayFinish today’s commitments before the end of the workday.See today →',
    ]);
    expect(brief.getByText('Thursday, Mar 6')).toBeInTheDocument();
    await user.click(priorities[0]);
    const open_tasks = screen.getByRole('button', { name: /^Open tasks4/ });
    expect(open_tasks).toHaveTextContent('Open tasks43 overdue');
    await user.click(open_tasks);
    expect(navigate.mock.calls).toEqual([['invoices'], ['tasks']]);
    expect(screen.getByRole('button', { name: /^Inventory risk/ })).toBeDisabled();
  });

  it('says the records could not be read instead of showing a healthy empty business', async () => {
    biz.db.exec('DROP TABLE module_records');
    render(<BusinessPulse workspace={biz.workspace} navigate={() => undefined} />);
    expect(await screen.findByRole('alert')).toHaveTextContent(
      /^Business Pulse could not read this business's records: .*no such table: module_records/,
    );
    expect(screen.getByText('Health score').parentElement).toHaveTextContent('Health score——');
    expect(screen.queryByText('Strong')).toBeNull();
    expect(screen.queryByText('No urgent action is showing right now')).toBeNull();
    const figures = [...document.querySelectorAll('.pulse-figure .stat-value')].map((value) => value.textContent);
    expect(figures).toEqual(Array(10).fill('—'));
  });
});

describe('both panels of the home page', () => {
  it('read the business once between them', async () => {
    await seed_overdue_work();
    // Reads of records (the panels read the currency setting each, besides).
    const reads = () =>
      biz.host.calls.filter((call) => call.cmd === 'sql.select' && String(call.args.query).includes('module_records'))
        .length;
    const before = reads();
    await read_dashboard_input(biz.workspace_id, new Date());
    const one_read = reads() - before;
    const start = reads();
    render(
      <>
        <BusinessPulse workspace={biz.workspace} navigate={() => undefined} />
        <CorrectiveActionsPanel workspace={biz.workspace} navigate={() => undefined} />
      </>,
    );
    expect(await screen.findByText('INV-7 is overdue with $1,200 outstanding')).toBeInTheDocument();
    expect(await screen.findByText('2 urgent issues need owner attention')).toBeInTheDocument();
    expect(reads() - start).toBe(one_read);
  });

  it('work their figures out once between them, and not again on a second visit', async () => {
    await seed_overdue_work();
    vi.mocked(pulse_tally_steps).mockClear();
    vi.mocked(corrective_steps).mockClear();
    const home = () =>
      render(
        <>
          <CorrectiveActionsPanel workspace={biz.workspace} navigate={() => undefined} />
          <BusinessPulse workspace={biz.workspace} navigate={() => undefined} />
        </>,
      );
    const shown = async () => {
      expect(await screen.findByText('INV-7 is overdue with $1,200 outstanding')).toBeInTheDocument();
      expect(await screen.findByText('2 urgent issues need owner attention')).toBeInTheDocument();
      expect(screen.getByText('Health score').parentElement).toHaveTextContent('Health score63Needs attention');
    };
    const first = home();
    await shown();
    first.unmount();
    home();
    await shown();
    expect(vi.mocked(pulse_tally_steps)).toHaveBeenCalledTimes(1);
    expect(vi.mocked(corrective_steps)).toHaveBeenCalledTimes(1);
  });
});

describe('CorrectiveActionsPanel', () => {
  it('prepares one follow-up task per problem', async () => {
    await seed_overdue_work();
    const user = userEvent.setup();
    render(<CorrectiveActionsPanel workspace={biz.workspace} navigate={() => undefined} />);
    const card = (await screen.findByText('INV-7 is overdue with $1,200 outstanding')).closest('li') as HTMLElement;
    expect(within(card).getByText('Critical')).toBeInTheDocument();
    expect(screen.getByText('3 tasks are overdue')).toBeInTheDocument();
    expect(screen.getByText('Actionable').parentElement).toHaveTextContent('Actionable21 critical · 1 attention');
    await user.click(within(card).getByRole('button', { name: 'Prepare task' }));
    expect(
      await screen.findByText(
        'Collect overdue invoice: INV-7 was prepared in Tasks for 2025-03-06. No source record was changed automatically.',
      ),
    ).toBeInTheDocument();
    await waitFor(() => expect(within(card).getByRole('button', { name: 'Prepare task' })).toBeEnabled());
    await user.click(within(card).getByRole('button', { name: 'Prepare task' }));
    expect(
      await screen.findByText('Collect overdue invoice: INV-7 already exists. Ostrabel did not create a duplicate.'),
    ).toBeInTheDocument();
    const prepared = (await list_module_records(biz.workspace_id, 'tasks')).filter((row) =>
      row.data_json.includes('source_pulse_action'),
    );
    expect(prepared).toHaveLength(1);
  });

  it('shows a failed read as an alert', async () => {
    biz.db.exec('DROP TABLE module_records');
    render(<CorrectiveActionsPanel workspace={biz.workspace} navigate={() => undefined} />);
    expect(await screen.findByRole('alert')).toHaveTextContent(
      /^The Corrective Action Center could not read this business's records: .*no such table/,
    );
    expect(screen.queryByText('No corrective action needed right now.')).toBeNull();
  });
});
