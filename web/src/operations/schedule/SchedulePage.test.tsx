import { beforeEach, describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { modules_for_industry } from '../../data/catalogue';
import type { ModuleDefinition } from '../../data/catalogue/types';
import type { RecordData } from '../../data/types';
import { create_module_record } from '../../data/store';
import { desktop_business_each_test } from '../../test/desktop_business';
import { stored_records } from '../../test/workflow_fixtures';
import { engine_runs, fail_next_engine_run, hold_engine, reset_held_engine } from '../../test/held_engine';
import { DISPATCH_VIEW_PREFIX } from './dispatch';
import { SchedulePage } from './SchedulePage';

// The workflow engine, held or failing when a test asks (test/held_engine).
vi.mock('../../workflows/engine', async (original) =>
  (await import('../../test/held_engine')).with_held_engine(await original()),
);

const biz = desktop_business_each_test('Plumber', { name: 'Northside Plumbing' });
let calendar: ModuleDefinition;
const DAY = '2026-03-02';

beforeEach(() => {
  reset_held_engine();
  calendar = modules_for_industry('Plumber').find((entry) => entry.id === 'calendar') as ModuleDefinition;
  sessionStorage.clear();
  sessionStorage.setItem(DISPATCH_VIEW_PREFIX + biz.workspace_id, JSON.stringify({ date: DAY, crewFilter: '' }));
});

const visit = (event: string, extra: RecordData = {}) =>
  create_module_record(biz.workspace_id, 'calendar', {
    event,
    date: DAY,
    start_time: '09:00',
    end_time: '10:00',
    crew: 'Sam',
    status: 'Scheduled',
    ...extra,
  });

function open() {
  render(<SchedulePage workspace={biz.workspace} module={calendar} />);
  return userEvent.setup();
}

// The engine's runs for appointments, as the page asked for them.
const appointment_runs = () => engine_runs((event) => event.moduleId === 'calendar');

describe('saving an appointment', () => {
  const ready_work_order = () =>
    create_module_record(biz.workspace_id, 'work-orders', {
      number: 'WO-7',
      customer: 'Ada',
      technician: 'Sam',
      address: '1 Main St',
      status: 'Scheduled',
    });
  const linked_appointment = () =>
    stored_records(biz.db, 'work-orders')[0].data.schedule_record_id as string | undefined;

  it('closes the editor and shows the appointment while its follow-up is held, then links the work order', async () => {
    await ready_work_order();
    const user = open();
    await user.click(await screen.findByRole('button', { name: /WO-7.*Sam · Schedule →/ }));
    const dialog = await screen.findByRole('dialog', { name: 'Schedule appointment' });
    const release = hold_engine();
    const runs_before = appointment_runs();
    await user.click(within(dialog).getByRole('button', { name: 'Save appointment' }));

    await waitFor(() => expect(appointment_runs()).toBeGreaterThan(runs_before));
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(
      within(screen.getByRole('region', { name: 'Saved appointment' })).getByText('Ada · 2026-03-02 · 09:00'),
    ).toBeInTheDocument();
    const [appointment] = stored_records(biz.db, 'calendar');
    expect(linked_appointment()).toBeUndefined();

    release();
    await waitFor(() => expect(linked_appointment()).toBe(appointment.id));
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  });

  it('asks to delete an appointment whose follow-up runs only once the work order is linked', async () => {
    await ready_work_order();
    // The work order's link to the appointment when the question is asked.
    let linked_when_asked: string | undefined;
    const confirm = vi.spyOn(window, 'confirm').mockImplementation(() => {
      linked_when_asked = linked_appointment();
      return true;
    });
    const user = open();
    await user.click(await screen.findByRole('button', { name: /WO-7.*Sam · Schedule →/ }));
    const dialog = await screen.findByRole('dialog', { name: 'Schedule appointment' });
    const release = hold_engine();
    const runs_before = appointment_runs();
    await user.click(within(dialog).getByRole('button', { name: 'Save appointment' }));
    await waitFor(() => expect(appointment_runs()).toBeGreaterThan(runs_before));

    await user.click(await screen.findByRole('button', { name: 'Delete' }));
    expect(confirm).not.toHaveBeenCalled();
    const [appointment] = stored_records(biz.db, 'calendar');
    release();
    await waitFor(() => expect(confirm).toHaveBeenCalledWith('Delete “WO-7 · Ada” from the schedule?'));
    expect(linked_when_asked).toBe(appointment.id);
    await waitFor(() => expect(stored_records(biz.db, 'calendar')).toHaveLength(0));
    confirm.mockRestore();
  });

  it('opens the editor again when the follow-up fails; saving it again updates the same appointment', async () => {
    await ready_work_order();
    const user = open();
    await user.click(await screen.findByRole('button', { name: /WO-7.*Sam · Schedule →/ }));
    const dialog = await screen.findByRole('dialog', { name: 'Schedule appointment' });
    fail_next_engine_run(biz.workspace_id);
    await user.click(within(dialog).getByRole('button', { name: 'Save appointment' }));

    expect(
      await screen.findByText(
        'This appointment has a saved record, but the latest save did not fully finish. Retry updates the same ' +
          'record. Check linked work orders and workflow activity before dispatching.',
      ),
    ).toBeVisible();
    const reopened = screen.getByRole('dialog', { name: 'Schedule appointment' });
    expect(within(reopened).getByLabelText('Event / job')).toHaveValue('WO-7 · Ada');
    const [appointment] = stored_records(biz.db, 'calendar');

    await user.click(within(reopened).getByRole('button', { name: 'Save appointment' }));
    await waitFor(() => expect(linked_appointment()).toBe(appointment.id));
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(stored_records(biz.db, 'calendar')).toHaveLength(1);
  });
});

describe('the dispatch board', () => {
  it('books a ready work order with its technician and refuses an overlapping second for the same technician', async () => {
    for (const number of ['WO-7', 'WO-8']) {
      await create_module_record(biz.workspace_id, 'work-orders', {
        number,
        customer: 'Ada',
        technician: 'Sam',
        address: '1 Main St',
        status: 'Scheduled',
      });
    }
    const user = open();
    await user.click(await screen.findByRole('button', { name: /WO-7.*Sam · Schedule →/ }));
    const dialog = await screen.findByRole('dialog', { name: 'Schedule appointment' });
    expect(within(dialog).getByLabelText('Event / job')).toHaveValue('WO-7 · Ada');
    await user.click(within(dialog).getByRole('button', { name: 'Save appointment' }));
    const saved = await screen.findByRole('region', { name: 'Saved appointment' });
    expect(within(saved).getByText('Ada · 2026-03-02 · 09:00')).toBeInTheDocument();
    expect(
      within(saved).getByText('Add a valid customer email in Edit to prepare a confirmation.'),
    ).toBeInTheDocument();
    await waitFor(() => expect(screen.queryByRole('button', { name: /WO-7/ })).not.toBeInTheDocument());
    expect(stored_records(biz.db, 'calendar')[0].data).toMatchObject({ crew: 'Sam', event: 'WO-7 · Ada' });

    await user.click(screen.getByRole('button', { name: /WO-8.*Sam · Schedule →/ }));
    const second = await screen.findByRole('dialog', { name: 'Schedule appointment' });
    await user.click(within(second).getByRole('button', { name: 'Save appointment' }));
    expect(await within(second).findByRole('alert')).toHaveTextContent(
      'This employee already has “WO-7 · Ada” at 09:00–10:00. Choose another employee or time, or cancel the other appointment first.',
    );
    expect(within(second).getByLabelText('Event / job')).toHaveValue('WO-8 · Ada');
    expect(stored_records(biz.db, 'calendar')).toHaveLength(1);
  });

  it('offers the open work orders to link, and keeps showing a closed one an appointment links', async () => {
    const order = (number: string, status: string) =>
      create_module_record(biz.workspace_id, 'work-orders', { number, customer: 'Ada', status });
    await order('WO-1', 'Scheduled');
    await order('WO-2', 'Completed');
    const done = await order('WO-3', 'Closed');
    await visit('Linked visit', { work_order_id: done.id });
    const user = open();
    await user.click((await screen.findAllByRole('button', { name: '+ Schedule appointment' }))[0]);
    const fresh = await screen.findByRole('dialog', { name: 'Schedule appointment' });
    const options = (dialog: HTMLElement) =>
      within(within(dialog).getByLabelText('Link work order'))
        .getAllByRole('option')
        .map((option) => option.textContent);
    expect(options(fresh)).toEqual(['No linked work order', 'WO-1 · Ada']);
    await user.click(within(fresh).getByRole('button', { name: 'Cancel' }));

    const card = await screen.findByRole('article', { name: 'Linked visit' });
    await user.click(within(card).getByRole('button', { name: 'Edit' }));
    const editing = await screen.findByRole('dialog', { name: 'Edit appointment' });
    await waitFor(() => expect(within(editing).getByLabelText('Link work order')).toHaveValue(done.id));
    expect(options(editing)).toEqual(['No linked work order', 'WO-3 · Ada', 'WO-1 · Ada']);
  });

  it('moves a stop down and writes the order of every stop', async () => {
    await visit('First', { address: '1 Main St', start_time: '08:00', end_time: '' });
    await visit('Second', { address: '2 Oak Ave', start_time: '11:00', end_time: '', crew: 'Lee' });
    const user = open();
    const route = await screen.findByRole('region', { name: 'Daily route' });
    await waitFor(() => expect(within(route).getAllByRole('listitem')).toHaveLength(2));
    expect(within(route).getAllByRole('button', { name: 'Move stop up' })[0]).toBeDisabled();
    await user.click(within(route).getAllByRole('button', { name: 'Move stop down' })[0]);
    await waitFor(() =>
      expect(
        Object.fromEntries(stored_records(biz.db, 'calendar').map((row) => [row.data.event, row.data.route_order])),
      ).toEqual({ First: '2', Second: '1' }),
    );
    const link = within(route).getByRole('link', { name: 'Open route in Google Maps ↗' });
    expect(link).toHaveAttribute('target', '_blank');
    expect(new URL(link.getAttribute('href') ?? '').searchParams.get('origin')).toBe('2 Oak Ave');
    expect(within(route).queryByRole('button', { name: 'Optimize with Google' })).not.toBeInTheDocument();
  });

  it('reads the day it shows, and of other days only their crews, slots to reschedule and booked work', async () => {
    await visit('Today');
    const booked = await create_module_record(biz.workspace_id, 'work-orders', { number: 'WO-9', status: 'Scheduled' });
    await create_module_record(biz.workspace_id, 'work-orders', { number: 'WO-10', status: 'Scheduled' });
    await visit('Later', { date: '2026-03-05', crew: 'Lee', work_order_id: booked.id });
    await visit('Refused', { date: '2026-02-27', crew: 'Kim', status: 'Needs rescheduling' });
    const user = open();
    const board = await screen.findByRole('region', { name: 'Day board' });
    expect(await within(board).findByRole('article', { name: 'Today' })).toBeInTheDocument();
    expect(within(board).queryByRole('article', { name: 'Later' })).not.toBeInTheDocument();
    const crews = screen.getByRole('combobox', { name: 'Crew / owner' });
    await waitFor(() =>
      expect(
        within(crews)
          .getAllByRole('option')
          .map((option) => option.textContent),
      ).toEqual(['All crews', 'Kim', 'Lee', 'Sam']),
    );
    const ready = screen.getByRole('region', { name: 'Ready to place' });
    expect(within(ready).getByRole('button', { name: /WO-10/ })).toBeInTheDocument();
    expect(within(ready).queryByRole('button', { name: /WO-9/ })).not.toBeInTheDocument();
    // No read of the whole calendar: each read of it filters in the database.
    const whole = biz.host.calls.filter((call) => {
      const args = call.args as { query?: string; values?: unknown[] };
      return call.cmd === 'sql.select' && args.values?.includes('calendar') && !/json_/.test(args.query ?? '');
    });
    expect(whole).toEqual([]);

    fireEvent.change(screen.getByLabelText('Dispatch date'), { target: { value: '2026-03-05' } });
    expect(await within(board).findByRole('article', { name: 'Later' })).toBeInTheDocument();
    expect(within(board).queryByRole('article', { name: 'Today' })).not.toBeInTheDocument();

    await user.click(screen.getByRole('button', { name: 'Refused · 2026-02-27 — review' }));
    expect(await within(board).findByRole('article', { name: 'Refused' })).toBeInTheDocument();
    expect(within(board).queryByRole('article', { name: 'Later' })).not.toBeInTheDocument();
  });

  it('says how crews are assigned on the desktop instead of waiting for a team that is not there', async () => {
    const user = open();
    await user.click((await screen.findAllByRole('button', { name: '+ Schedule appointment' }))[0]);
    expect(
      await screen.findByText(
        'Employee accounts live on the Ostrabel website; on this computer, type the crew who does the work.',
      ),
    ).toBeInTheDocument();
    expect(screen.queryByText(/Reopen Scheduling to retry/)).not.toBeInTheDocument();
  });
});
