import { beforeEach, describe, expect, it, vi } from 'vitest';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { modules_for_industry } from '../../data/catalogue';
import type { ModuleDefinition } from '../../data/catalogue/types';
import { create_module_record, list_module_records } from '../../data/store';
import { desktop_business_each_test } from '../../test/desktop_business';
import { stored_records } from '../../test/workflow_fixtures';
import { set_open_record_handoff } from '../../records/open_record';
import { engine_runs, fail_next_engine_run, hold_engine, reset_held_engine } from '../../test/held_engine';
import { CustomerPipelinePage } from './CustomerPipelinePage';

// The page's lists of its module, counted and still working.
vi.mock('../../data/store', async (original) => {
  const store = await original<typeof import('../../data/store')>();
  return { ...store, list_module_records: vi.fn(store.list_module_records) };
});
const listed = vi.mocked(list_module_records);

// The workflow engine, held or failing when a test asks (test/held_engine).
vi.mock('../../workflows/engine', async (original) =>
  (await import('../../test/held_engine')).with_held_engine(await original()),
);

const biz = desktop_business_each_test('Plumber', { name: 'Northside Plumbing' });
let modules: readonly ModuleDefinition[];

beforeEach(() => {
  modules = modules_for_industry('Plumber');
  sessionStorage.clear();
  listed.mockClear();
  reset_held_engine();
});

function module_of(id: string): ModuleDefinition {
  const found = modules.find((entry) => entry.id === id);
  if (!found) throw new Error(`no module ${id}`);
  return found;
}

// How often the page asked the store for the records of that module.
const lists_of = (module_id: string) =>
  listed.mock.calls.filter(([, listed_module]) => listed_module === module_id).length;

function open(id: string, navigate = vi.fn()) {
  render(
    <CustomerPipelinePage workspace={biz.workspace} module={module_of(id)} modules={modules} navigate={navigate} />,
  );
  return { user: userEvent.setup(), navigate };
}

// The engine's runs for one record, as the page asked for them.
const runs_of = (record_id: string) => engine_runs((event) => event.recordId === record_id);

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

  it.each([
    ['contacts', 'Customer Name', 'name'],
    ['leads', 'Request / Opportunity', 'lead'],
    ['pipeline', 'Record', 'record'],
    ['jobs', 'Service', 'service'],
  ])(
    '%s: the restored draft of a new record whose follow-up failed reaches the same record',
    async (module_id, label, key) => {
      await create_module_record(biz.workspace_id, 'contacts', { name: 'Grace Hopper' });
      const { user } = open(module_id);
      const new_button = async () => (await screen.findAllByRole('button', { name: /^\+ New / }))[0];
      const fill = async (dialog: HTMLElement) => {
        await user.type(within(dialog).getByLabelText(label), 'Ada Lovelace');
        if (module_id === 'jobs') {
          await user.type(within(dialog).getByRole('combobox', { name: 'Linked customer' }), 'grace');
          await user.click(await within(dialog).findByRole('option', { name: 'Grace Hopper' }));
        }
      };
      await user.click(await new_button());
      let dialog = await screen.findByRole('dialog');
      await fill(dialog);
      fail_next_engine_run(biz.workspace_id);
      await user.click(within(dialog).getByRole('button', { name: /^Save / }));
      expect(await screen.findByText(/^The record was saved, but follow-up work could not finish\./)).toBeVisible();
      dialog = screen.getByRole('dialog');
      const before = stored_records(biz.db, module_id).length;
      await user.click(within(dialog).getByRole('button', { name: 'Cancel' }));

      await user.click(await new_button());
      dialog = await screen.findByRole('dialog');
      await user.click(await within(dialog).findByRole('button', { name: 'Restore draft' }));
      expect(within(dialog).getByLabelText(label)).toHaveValue('Ada Lovelace');
      await user.click(within(dialog).getByRole('button', { name: /^Save / }));
      await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
      const records = stored_records(biz.db, module_id);
      expect(records).toHaveLength(before);
      const saved = records.find((record) => record.data[key] === 'Ada Lovelace')!;
      expect(saved.id).toBe(`rec_recovery_${saved.data._recovery_token}`);
      await waitFor(() => expect(runs_of(saved.id)).toBe(2));
    },
  );

  it('closes the editor and shows the saved row while the follow-up is held, then its hand-off', async () => {
    const deal = await create_module_record(biz.workspace_id, 'pipeline', {
      record: 'Boiler swap',
      contact: 'Ada',
      stage: 'Site Visit',
    });
    const { user } = open('pipeline');
    await user.click(await screen.findByRole('button', { name: 'Table' }));
    const row_of_deal = async () =>
      (await screen.findAllByText('Boiler swap')).map((text) => text.closest('tr')).find(Boolean)!;
    await user.click(within(await row_of_deal()).getByRole('button', { name: 'Edit' }));
    const dialog = await screen.findByRole('dialog');
    await user.selectOptions(within(dialog).getByLabelText('Stage'), 'Won');
    const release = hold_engine();
    await user.click(within(dialog).getByRole('button', { name: /^Save / }));

    await waitFor(() => expect(runs_of(deal.id)).toBe(1));
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(within(await row_of_deal()).getByText('Won')).toBeInTheDocument();
    expect(screen.queryByText('Sales → Operations handoff complete')).not.toBeInTheDocument();
    expect(stored_records(biz.db, 'jobs')).toHaveLength(0);

    release();
    expect(await screen.findByText('Sales → Operations handoff complete')).toBeInTheDocument();
    expect(
      screen.getByText('Boiler swap moved into operations automatically. Ostrabel created the linked job.'),
    ).toBeInTheDocument();
    expect(stored_records(biz.db, 'jobs')).toHaveLength(1);
  });

  it('asks to delete a deal whose follow-up runs only once its hand-off has finished', async () => {
    const deal = await create_module_record(biz.workspace_id, 'pipeline', {
      record: 'Boiler swap',
      contact: 'Ada',
      stage: 'Site Visit',
    });
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(true);
    const { user } = open('pipeline');
    await user.click(await screen.findByRole('button', { name: 'Table' }));
    const row_of_deal = async () =>
      (await screen.findAllByText('Boiler swap')).map((text) => text.closest('tr')).find(Boolean)!;
    await user.click(within(await row_of_deal()).getByRole('button', { name: 'Edit' }));
    const dialog = await screen.findByRole('dialog');
    await user.selectOptions(within(dialog).getByLabelText('Stage'), 'Won');
    const release = hold_engine();
    await user.click(within(dialog).getByRole('button', { name: /^Save / }));
    await waitFor(() => expect(runs_of(deal.id)).toBe(1));

    await user.click(within(await row_of_deal()).getByRole('button', { name: 'Delete' }));
    expect(confirm).not.toHaveBeenCalled();
    expect(stored_records(biz.db, 'pipeline')).toHaveLength(1);
    release();
    expect(await screen.findByText('Sales → Operations handoff complete')).toBeInTheDocument();
    await waitFor(() => expect(confirm).toHaveBeenCalledWith('Delete this record?'));
    await waitFor(() => expect(stored_records(biz.db, 'pipeline')).toHaveLength(0));
    expect(stored_records(biz.db, 'jobs')).toHaveLength(1);
    confirm.mockRestore();
  });

  it('opens a new record again when its follow-up fails; saving it again retries only the follow-up', async () => {
    const { user } = open('contacts');
    await user.click((await screen.findAllByRole('button', { name: /^\+ New / }))[0]);
    const name = within(await screen.findByRole('dialog')).getByLabelText('Customer Name');
    await user.type(name, 'Ada Lovelace');
    fail_next_engine_run(biz.workspace_id);
    await user.click(screen.getByRole('button', { name: /^Save / }));

    expect(
      await screen.findByText(
        'The record was saved, but follow-up work could not finish. Retry this same form to finish without ' +
          'creating another record. The automation store is busy.',
      ),
    ).toBeVisible();
    expect(screen.getByRole('button', { name: 'Ada Lovelace' })).toBeInTheDocument();
    const [saved] = stored_records(biz.db, 'contacts');
    const dialog = screen.getByRole('dialog');
    expect(within(dialog).getByLabelText('Customer Name')).toHaveValue('Ada Lovelace');

    await user.type(within(dialog).getByLabelText('Customer Name'), ' King');
    await user.click(within(dialog).getByRole('button', { name: /^Save / }));
    expect(
      await within(dialog).findByText(
        'This record was already saved. Restore the original form values to retry its follow-up, or close ' +
          'this form and edit the saved record.',
      ),
    ).toBeVisible();

    await user.clear(within(dialog).getByLabelText('Customer Name'));
    await user.type(within(dialog).getByLabelText('Customer Name'), 'Ada Lovelace');
    await user.click(within(dialog).getByRole('button', { name: /^Save / }));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    await waitFor(() => expect(runs_of(saved.id)).toBe(2));
    expect(stored_records(biz.db, 'contacts')).toHaveLength(1);
    expect(screen.queryByText(/follow-up work could not finish/)).not.toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Ada Lovelace' })).toBeInTheDocument();
  });

  it('opens an edit asked for while the follow-up runs once it has finished, with what it wrote', async () => {
    const ada = await create_module_record(biz.workspace.id, 'contacts', { name: 'Ada Byron', phone: '555-0100' });
    const { user } = open('contacts');
    const row_of = async (name: string) =>
      (await screen.findByRole('button', { name })).closest('tr') as HTMLTableRowElement;
    await user.click(within(await row_of('Ada Byron')).getByRole('button', { name: 'Edit' }));
    const name = within(await screen.findByRole('dialog')).getByLabelText('Customer Name');
    await user.clear(name);
    await user.type(name, 'Ada Lovelace');
    const release = hold_engine();
    await user.click(screen.getByRole('button', { name: /^Save / }));
    await waitFor(() => expect(runs_of(ada.id)).toBe(1));

    await user.click(within(await row_of('Ada Lovelace')).getByRole('button', { name: 'Edit' }));
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    release();
    const dialog = await screen.findByRole('dialog');
    expect(within(dialog).getByLabelText('Customer Name')).toHaveValue('Ada Lovelace');
    expect(within(dialog).queryByRole('alert')).not.toBeInTheDocument();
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

  it('shows a saved edit and a removed row in place, without listing the module again', async () => {
    const ada = await create_module_record(biz.workspace.id, 'contacts', { name: 'Ada Byron', phone: '555-0100' });
    await create_module_record(biz.workspace.id, 'contacts', { name: 'Grace Hopper', phone: '555-0101' });
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    const { user } = open('contacts');
    const row_of = async (name: string) =>
      (await screen.findByRole('button', { name })).closest('tr') as HTMLTableRowElement;

    await user.click(within(await row_of('Ada Byron')).getByRole('button', { name: 'Edit' }));
    const name = within(await screen.findByRole('dialog')).getByLabelText('Customer Name');
    await user.clear(name);
    await user.type(name, 'Ada Lovelace');
    await user.click(screen.getByRole('button', { name: 'Save contact' }));
    const saved = await row_of('Ada Lovelace');
    expect(within(saved).getByText('555-0100')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Ada Byron' })).not.toBeInTheDocument();
    expect(stored_records(biz.db, 'contacts').find((record) => record.id === ada.id)?.data_json).toContain(
      'Ada Lovelace',
    );

    await user.click(within(await row_of('Grace Hopper')).getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(screen.queryByRole('button', { name: 'Grace Hopper' })).not.toBeInTheDocument());
    expect(stored_records(biz.db, 'contacts')).toHaveLength(1);
    expect(screen.getByText('1 record')).toBeInTheDocument();
    expect(lists_of('contacts')).toBe(1);
  });

  it('finds the customer of a job among many by typing, shows only matches and saves its id', async () => {
    const insert = biz.db.prepare(
      'INSERT INTO module_records (id, workspace_id, module_id, data_json, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)',
    );
    biz.db.transaction(() => {
      for (let i = 0; i < 300; i += 1) {
        const at = new Date(Date.UTC(2026, 0, 1) + i * 1000).toISOString();
        const data = { name: `Customer ${i}`, email: `c${i}@example.test`, address: `${i} Main St` };
        insert.run(`rec_c${i}`, biz.workspace_id, 'contacts', JSON.stringify(data), at, at);
      }
    })();
    const { user } = open('jobs');
    await user.click(await screen.findByRole('button', { name: '+ New job' }));
    const dialog = within(await screen.findByRole('dialog'));
    await user.type(dialog.getByLabelText('Service'), 'Boiler service');
    await user.click(dialog.getByRole('button', { name: 'Save job' }));
    expect(await dialog.findByRole('alert')).toHaveTextContent(
      'Choose the customer for this job so its service history stays connected.',
    );

    const field = dialog.getByRole('combobox', { name: 'Linked customer' });
    await user.click(field);
    const offered = () => within(dialog.getByRole('listbox', { name: 'Customers' })).getAllByRole('option');
    await waitFor(() => expect(offered()).toHaveLength(50));
    expect(offered()[0]).toHaveTextContent('Customer 299 · c299@example.test');
    expect(dialog.getByText('More customers match: type more of the name.')).toBeInTheDocument();
    await user.type(field, 'C2@EXAMPLE');
    await waitFor(() =>
      expect(offered().map((option) => option.textContent)).toEqual(['Customer 2 · c2@example.test']),
    );
    await user.type(field, 'x');
    expect(await dialog.findByText('No customer matches what is typed.')).toBeInTheDocument();
    await user.clear(field);
    await user.type(field, 'customer 2 c2@');
    await user.click(await dialog.findByRole('option', { name: 'Customer 2 · c2@example.test' }));
    expect(field).toHaveValue('Customer 2 · c2@example.test');
    await user.click(dialog.getByRole('button', { name: 'Save job' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    const [job] = stored_records(biz.db, 'jobs');
    expect(job.data).toMatchObject({ customer_id: 'rec_c2', customer: 'Customer 2', address: '2 Main St' });
    expect(lists_of('contacts')).toBe(0);
  });

  it('tells where to create the first customer when a job has none to link', async () => {
    const { user } = open('jobs');
    await user.click(await screen.findByRole('button', { name: '+ New job' }));
    const dialog = within(await screen.findByRole('dialog'));
    await user.click(dialog.getByRole('combobox', { name: 'Linked customer' }));
    expect(await dialog.findByText('Create a customer in Customers before creating its job.')).toBeInTheDocument();
  });

  it('shows a job linked to its prepared invoice in place', async () => {
    await create_module_record(biz.workspace.id, 'jobs', { number: 'JOB-8', customer: 'Ada', status: 'Completed' });
    const { user } = open('jobs');
    await user.click(await screen.findByRole('button', { name: 'Prepare invoice' }));
    expect(await screen.findByRole('button', { name: 'Check invoice' })).toBeInTheDocument();
    expect(stored_records(biz.db, 'invoices')).toHaveLength(1);
    expect(lists_of('jobs')).toBe(1);
  });
});
