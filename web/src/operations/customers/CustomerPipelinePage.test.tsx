import { beforeEach, describe, expect, it, vi } from 'vitest';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { modules_for_industry } from '../../data/catalogue';
import type { ModuleDefinition } from '../../data/catalogue/types';
import { create_module_record } from '../../data/store';
import { desktop_business_each_test } from '../../test/desktop_business';
import { stored_records } from '../../test/workflow_fixtures';
import { set_open_record_handoff } from '../../records/open_record';
import { CustomerPipelinePage } from './CustomerPipelinePage';

const biz = desktop_business_each_test('Plumber', { name: 'Northside Plumbing' });
let modules: readonly ModuleDefinition[];

beforeEach(() => {
  modules = modules_for_industry('Plumber');
  sessionStorage.clear();
});

function module_of(id: string): ModuleDefinition {
  const found = modules.find((entry) => entry.id === id);
  if (!found) throw new Error(`no module ${id}`);
  return found;
}

function open(id: string, navigate = vi.fn()) {
  render(
    <CustomerPipelinePage workspace={biz.workspace} module={module_of(id)} modules={modules} navigate={navigate} />,
  );
  return { user: userEvent.setup(), navigate };
}

describe('CustomerPipelinePage', () => {
  it('moves a deal to Won on the board: one job and the hand-off notice', async () => {
    await create_module_record(biz.workspace_id, 'pipeline', {
      record: 'Boiler swap',
      contact: 'Ada',
      stage: 'Site Visit',
    });
    const { user } = open('pipeline');
    const stage = await screen.findByRole('combobox', { name: 'Stage of Boiler swap' });
    expect(screen.getByText('What should move next')).toBeInTheDocument();
    await user.selectOptions(stage, 'Won');
    expect(await screen.findByText('Sales → Operations handoff complete')).toBeInTheDocument();
    expect(
      screen.getByText('Boiler swap moved into operations automatically. Ostrabel created the linked job.'),
    ).toBeInTheDocument();
    expect(stored_records(biz.db, 'jobs')).toHaveLength(1);
    const board = screen.getByRole('region', { name: 'Won' });
    expect(within(board).getByText('Boiler swap')).toBeInTheDocument();
  });

  it('creates one follow-up task from the queue when pressed twice', async () => {
    await create_module_record(biz.workspace_id, 'leads', { lead: 'Leaky tap', next_follow_up: '2020-01-01' });
    const { user } = open('leads');
    const button = await screen.findByRole('button', { name: 'Create follow-up task' });
    await user.click(button);
    expect(await screen.findByText('Sales follow-up prepared')).toBeInTheDocument();
    await user.click(button);
    expect(await screen.findByText('Sales follow-up already queued')).toBeInTheDocument();
    expect(stored_records(biz.db, 'tasks')).toHaveLength(1);
  });

  it('"Create customer" on a lead opens Customer 360 for the new customer', async () => {
    await create_module_record(biz.workspace_id, 'leads', { lead: 'Kitchen remodel · Smith', stage: 'New' });
    const { user } = open('leads');
    await user.click(await screen.findByRole('button', { name: 'Table' }));
    await user.click(await screen.findByRole('button', { name: 'Create customer' }));
    expect(await screen.findByText('Customer created from lead')).toBeInTheDocument();
    const dialog = await screen.findByRole('dialog');
    expect(within(dialog).getByText('CUSTOMER 360')).toBeInTheDocument();
    expect(within(dialog).getByRole('heading', { name: 'Kitchen remodel' })).toBeInTheDocument();
    expect(await within(dialog).findByText('Linked activity')).toBeInTheDocument();
    expect(within(dialog).getByText('Lead')).toBeInTheDocument();
  });

  it('says a handed-over record is unavailable when it is not listed', async () => {
    set_open_record_handoff(biz.workspace_id, 'jobs', 'rec_missing');
    open('jobs');
    expect(await screen.findByText('Record unavailable')).toBeInTheDocument();
    expect(screen.getByRole('alert')).toHaveTextContent(
      'This linked record is unavailable. Refresh the business and try again.',
    );
  });

  it('refuses to delete a job with a work order', async () => {
    await create_module_record(biz.workspace_id, 'jobs', { number: 'JOB-7', customer: 'Ada', status: 'New' });
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => undefined);
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(true);
    const { user } = open('jobs');
    await user.click(await screen.findByRole('button', { name: 'Build work order' }));
    expect(await screen.findByText('Job → Work Order prepared')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Delete' }));
    await waitFor(() =>
      expect(alert).toHaveBeenCalledWith(
        'This job has a linked work order or invoice. Keep the job so Ostrabel can preserve the operational history.',
      ),
    );
    expect(confirm).not.toHaveBeenCalled();
    expect(stored_records(biz.db, 'jobs')).toHaveLength(1);
  });
});
