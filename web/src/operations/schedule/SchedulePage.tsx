// The dispatch board of one business and one day: the day's appointments with their crew
// conflicts, work orders still to place, and the day's route with its directions link.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { ModuleDefinition } from '../../data/catalogue/types';
import { delete_module_record } from '../../data/store';
import type { ModuleRecord, RecordData, Workspace } from '../../data/types';
import { display_locale } from '../../money/locale';
import { customer_action_prefill, take_customer_action } from '../../records/customer_actions';
import { draft_storage_key } from '../../records/drafts';
import { PageHeader, failure_message, plural } from '../../ui';
import { create_job_from_appointment } from '../../workflows/job_operations';
import { local_date_text } from '../local_date';
import { AppointmentEditor, type ReopenedAppointment, type TeamState } from './AppointmentEditor';
import { SAVE_NOT_CONFIRMED } from './save_appointment';
import { use_save_follow_ups } from '../../shell/records/use_save_follow_ups';
import type { RecordRow } from '../../shell/records/record_rows';
import {
  type Appointment,
  appointment_confirmation_mail,
  appointment_title,
  crew_text,
  field,
  folded_status,
  is_excluded_status,
  time_label,
} from './appointments';
import {
  MAX_ROUTE_STOPS,
  type WorkOrderRecord,
  day_board,
  day_route_stops,
  directions_link,
  map_search_link,
  read_dispatch_view,
  swap_route_stops,
  write_dispatch_view,
  type DispatchView,
} from './dispatch';
import { type DispatchData, load_dispatch_data, load_work_order_defaults } from './dispatch_load';
import { new_appointment_form } from './editor_form';
import { is_route_service_configured } from './route_service';
import { list_team_assignees, saved_appointment_note } from './team_assignees';
import { run_optimize, run_reorder } from './route_actions';
import './schedule.css';

const RELOAD_FAILED = 'Could not reload the schedule. Reload before adding more appointments.';
const ROUTE_PARTLY_SAVED =
  'Route order could not be fully saved. Reload the schedule and check the stop order before dispatching.';
const JOB_NOT_PREPARED = 'The service job could not be prepared. Retry to recover the existing link.';

interface EditorState {
  record: ModuleRecord | null;
  initial: RecordData;
  /** Set when the editor opens again after its save's follow-up failed. */
  reopened?: ReopenedAppointment & { error: string };
}

export interface SchedulePageProps {
  workspace: Workspace;
  module: ModuleDefinition;
}

function day_heading(date: string): string {
  const [year, month, day] = date.split('-').map(Number);
  return new Date(year, month - 1, day).toLocaleDateString(display_locale(), {
    weekday: 'long',
    month: 'long',
    day: 'numeric',
  });
}

export function SchedulePage({ workspace, module }: SchedulePageProps) {
  const [view, set_view] = useState<DispatchView>(() => read_dispatch_view(sessionStorage, workspace.id));
  const [data, set_data] = useState<DispatchData | null>(null);
  const [loading, set_loading] = useState(true);
  const [notice, set_notice] = useState('');
  const [route_notice, set_route_notice] = useState('');
  const [team, set_team] = useState<TeamState>({ status: 'loading' });
  const [editor, set_editor] = useState<EditorState | null>(null);
  const [saved, set_saved] = useState<Appointment | null>(null);
  const [route_busy, set_route_busy] = useState(false);
  const [job_busy, set_job_busy] = useState(false);
  const ticket = useRef(0);
  const busy = useRef({ route: false, job: false });
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  // The day the board shows, for loads started outside a render.
  const shown_date = useRef(view.date);
  shown_date.current = view.date;

  const reload = useCallback(async (): Promise<boolean> => {
    const mine = ++ticket.current;
    set_loading(true);
    try {
      const loaded = await load_dispatch_data(workspace.id, shown_date.current);
      if (mine === ticket.current) set_data(loaded);
      return true;
    } catch {
      if (mine === ticket.current) set_notice(RELOAD_FAILED);
      return false;
    } finally {
      if (mine === ticket.current) set_loading(false);
    }
  }, [workspace.id]);

  const change_view = useCallback(
    (patch: Partial<DispatchView>) => {
      set_view((current) => {
        const next = { ...current, ...patch };
        write_dispatch_view(sessionStorage, workspace.id, next);
        return next;
      });
    },
    [workspace.id],
  );

  // Entering the page or another business: a fresh board, the team, and a customer's action.
  useEffect(() => {
    set_saved(null);
    set_notice('');
    set_view(read_dispatch_view(sessionStorage, workspace.id));
    const action = take_customer_action(workspace.id, 'calendar');
    if (action) {
      const prefill = customer_action_prefill('calendar', action);
      const date = field(prefill, 'date') || local_date_text();
      change_view({ date });
      set_editor({ record: null, initial: new_appointment_form(date, prefill) });
    }
    let current = true;
    set_team({ status: 'loading' });
    list_team_assignees(workspace.id).then(
      (members) => current && set_team({ status: 'ready', team: members }),
      () => current && set_team({ status: 'failed' }),
    );
    return () => {
      current = false;
      ticket.current += 1;
    };
  }, [workspace.id, change_view]);

  // Each day shown is read when the board moves to it (and on entering the page).
  useEffect(() => {
    void reload();
  }, [reload, view.date]);

  // Data of another day than the one shown is not the board's (it shows while the day loads).
  const day_data = data?.date === view.date ? data : null;
  const appointments = useMemo(() => day_data?.appointments ?? [], [day_data]);
  const board = useMemo(() => day_board(appointments, view.date, view.crewFilter), [appointments, view]);
  const stops = useMemo(() => day_route_stops(appointments, view.date, view.crewFilter), [appointments, view]);
  const day_conflicts = (day_data?.overlaps ?? []).filter((pair) => pair.date === view.date).length;
  const waiting = data?.waiting ?? [];
  const link = directions_link(stops);
  const optimizable = is_route_service_configured() && stops.length >= 2;

  const open_new = (defaults: RecordData = {}) => {
    if (editor) return;
    set_editor({ record: null, initial: new_appointment_form(view.date, defaults) });
  };
  // An appointment whose save's follow-up still runs opens once that has finished.
  // What is asked of an appointment whose save's follow-up runs (its edit, its delete, its job)
  // waits for that to finish, and works on the appointment as stored then.
  const when_settled = (item: Appointment, act: (stored: RecordRow) => void) => {
    const record = day_data?.records.get(item.id);
    if (!record) return;
    follow_ups.when_settled(
      { record, data: item.data, search_text: '' },
      () => mounted.current,
      act,
      (failure) => set_notice(failure_message(failure, RELOAD_FAILED)),
    );
  };
  const as_appointment = (stored: RecordRow): Appointment => ({ id: stored.record.id, data: stored.data });
  const open_edit = (item: Appointment) =>
    when_settled(item, (stored) => set_editor({ record: stored.record, initial: stored.data }));
  const schedule_order = async (order: WorkOrderRecord) => {
    if (editor) return;
    try {
      open_new(await load_work_order_defaults(workspace.id, order));
    } catch (failure) {
      set_notice(failure_message(failure, RELOAD_FAILED));
    }
  };

  const close_editor = () => {
    set_editor(null);
    void reload();
  };
  // A save answers once the appointment is stored: the editor closes and the board shows it at
  // once, and the follow-up (the workflow engine, the schedule carried to the linked job and work
  // order) runs after the next frame, the board read again after it. When the follow-up fails,
  // the editor opens again with what was saved and says why, so that saving it again retries it.
  const follow_ups = use_save_follow_ups(mounted, async () => {
    await reload();
  });
  const after_save = (appointment: Appointment, follow_up: () => Promise<void>, reopen: ReopenedAppointment) => {
    const record = editor?.record ?? null;
    set_editor(null);
    set_saved(appointment);
    change_view({ date: field(appointment.data, 'date') || view.date });
    void reload();
    follow_ups.start(appointment.id, follow_up, (failure) =>
      set_editor({
        record,
        initial: reopen.form,
        reopened: { ...reopen, error: failure_message(failure, SAVE_NOT_CONFIRMED) },
      }),
    );
  };

  const reorder = async (index: number, step: 1 | -1) => {
    if (busy.current.route || !swap_route_stops(stops, index, step)) return;
    busy.current.route = true;
    set_route_busy(true);
    set_route_notice('');
    try {
      await run_reorder(stops, index, step);
    } catch {
      set_route_notice(ROUTE_PARTLY_SAVED);
    } finally {
      await reload();
      busy.current.route = false;
      set_route_busy(false);
    }
  };

  const optimize = async () => {
    if (busy.current.route) return;
    busy.current.route = true;
    set_route_busy(true);
    set_route_notice('');
    try {
      set_route_notice(await run_optimize(workspace.id, stops, reload));
    } finally {
      busy.current.route = false;
      set_route_busy(false);
    }
  };

  const service_job = async (item: Appointment) => {
    if (busy.current.job) return;
    busy.current.job = true;
    set_job_busy(true);
    set_route_notice('');
    try {
      const job = await create_job_from_appointment(workspace.id, item.id);
      await reload();
      set_route_notice(
        `Service job ${job.number} is ready. Open Service Jobs to complete the work and prepare its invoice.`,
      );
    } catch (failure) {
      set_route_notice(failure_message(failure, JOB_NOT_PREPARED));
    } finally {
      busy.current.job = false;
      set_job_busy(false);
    }
  };

  const remove = async (item: Appointment) => {
    if (!window.confirm(`Delete “${appointment_title(item.data)}” from the schedule?`)) return;
    try {
      await delete_module_record(item.id);
    } catch (failure) {
      set_notice(failure_message(failure, 'The appointment could not be deleted.'));
    }
    await reload();
  };

  const mail = saved ? appointment_confirmation_mail(saved.data, workspace.name) : null;

  return (
    <section className="page schedule-page">
      <PageHeader
        eyebrow="SCHEDULING + DISPATCH"
        title={module.label}
        subtitle={module.description}
        actionLabel="+ Schedule appointment"
        actionTutorialId="new-calendar"
        onAction={() => open_new()}
      />
      {saved ? (
        <section className="card stack schedule-saved" aria-label="Saved appointment">
          <p className="muted">{saved_appointment_note()}</p>
          <strong role="status">Appointment saved</strong>
          <p>
            {[
              field(saved.data, 'customer') || field(saved.data, 'related_to') || field(saved.data, 'event'),
              field(saved.data, 'date'),
              field(saved.data, 'start_time'),
            ].join(' · ')}
          </p>
          {mail ? (
            <>
              <p>
                Notify the customer: review this confirmation, then send it from your email app. Saving an appointment
                does not send an email.
              </p>
              <details>
                <summary>Review customer message</summary>
                <pre className="schedule-mail-body">{mail.body}</pre>
              </details>
              {mail.link ? (
                <a className="button-primary" href={mail.link} target="_blank" rel="noreferrer">
                  Open email confirmation
                </a>
              ) : (
                <p className="muted">Add a valid customer email in Edit to prepare a confirmation.</p>
              )}
            </>
          ) : null}
          <div>
            <button type="button" className="button-ghost" onClick={() => set_saved(null)}>
              Dismiss
            </button>
          </div>
        </section>
      ) : null}
      {notice ? (
        <p className="alert alert-error" role="alert">
          {notice}
        </p>
      ) : null}
      {waiting.length > 0 ? (
        <div className="alert alert-warning stack" role="alert">
          <strong>Appointments need rescheduling</strong>
          <div className="toolbar">
            {waiting.map((item) => (
              <button
                key={item.id}
                type="button"
                className="button-ghost"
                onClick={() => change_view({ date: field(item.data, 'date') || view.date })}
              >
                {appointment_title(item.data)} · {field(item.data, 'date')} — review
              </button>
            ))}
          </div>
        </div>
      ) : null}
      <section className="card toolbar schedule-filters" aria-label="Schedule filters">
        <label>
          Dispatch date
          <input
            type="date"
            value={view.date}
            onChange={(event) => event.target.value && change_view({ date: event.target.value })}
          />
        </label>
        <label>
          Crew / owner
          <select
            data-tutorial-id="filter-calendar-crew"
            value={view.crewFilter}
            onChange={(event) => change_view({ crewFilter: event.target.value })}
          >
            <option value="">All crews</option>
            {(data?.crews ?? []).map((crew) => (
              <option key={crew} value={crew}>
                {crew}
              </option>
            ))}
          </select>
        </label>
        <span className="schedule-count">
          <strong>{board.length}</strong> scheduled
        </span>
        <span className="schedule-count">
          <strong>{day_conflicts}</strong> conflicts
        </span>
      </section>
      <div className="schedule-columns">
        <section className="card stack schedule-board" aria-label="Day board">
          <p className="eyebrow">DAY BOARD</p>
          <h2>{day_heading(view.date)}</h2>
          {loading && !day_data ? <p className="muted">Loading schedule…</p> : null}
          {day_data && board.length === 0 ? (
            <div className="stack schedule-empty">
              <strong>No work scheduled</strong>
              <p className="muted">Schedule an appointment or pull in a ready work order.</p>
              <div>
                <button
                  type="button"
                  className="button-primary"
                  data-tutorial-id="new-calendar"
                  onClick={() => open_new()}
                >
                  + Schedule appointment
                </button>
              </div>
            </div>
          ) : null}
          {board.map((item) => (
            <AppointmentCard
              key={item.id}
              item={item}
              conflicted={day_data?.conflicted.has(item.id) ?? false}
              jobBusy={job_busy}
              onJob={() => when_settled(item, (stored) => void service_job(as_appointment(stored)))}
              onEdit={() => open_edit(item)}
              onDelete={() => when_settled(item, (stored) => void remove(as_appointment(stored)))}
            />
          ))}
        </section>
        <div className="stack">
          {data && data.ready.length > 0 ? (
            <section className="card stack" aria-label="Ready to place">
              <p className="eyebrow">READY TO PLACE</p>
              <h2>Unscheduled work orders</h2>
              {data.ready.slice(0, 6).map((order) => (
                <button
                  key={order.id}
                  type="button"
                  className="schedule-ready"
                  onClick={() => void schedule_order(order)}
                >
                  <strong>{field(order.data, 'number') || 'Work order'}</strong>
                  <span>{field(order.data, 'customer') || field(order.data, 'job') || 'No customer'}</span>
                  <span className="muted">{field(order.data, 'technician') || 'Assign a crew'} · Schedule →</span>
                </button>
              ))}
            </section>
          ) : null}
          <section className="card stack" aria-label="Daily route">
            <p className="eyebrow">MAP ROUTING</p>
            <h2>Daily route</h2>
            <p className="muted">{plural(stops.length, 'stop')}</p>
            <p className="muted">
              Stops follow your route order, then appointment time. Reorder them before opening turn-by-turn directions.
            </p>
            {stops.length === 0 ? (
              <p className="muted">Add service addresses to today’s scheduled work to build a route.</p>
            ) : null}
            <ol className="schedule-stops">
              {stops.map((stop, index) => (
                <li key={stop.id}>
                  <div>
                    <strong>{appointment_title(stop.data)}</strong>
                    <span>{field(stop.data, 'address')}</span>
                    <span className="muted">
                      {time_label(stop.data)}
                      {crew_text(stop.data) ? ` · ${crew_text(stop.data)}` : ''}
                    </span>
                  </div>
                  <span className="toolbar">
                    <button
                      type="button"
                      aria-label="Move stop up"
                      disabled={route_busy || index === 0}
                      onClick={() => void reorder(index, -1)}
                    >
                      ↑
                    </button>
                    <button
                      type="button"
                      aria-label="Move stop down"
                      disabled={route_busy || index === stops.length - 1}
                      onClick={() => void reorder(index, 1)}
                    >
                      ↓
                    </button>
                  </span>
                </li>
              ))}
            </ol>
            {stops.length > MAX_ROUTE_STOPS ? (
              <p className="alert alert-warning">
                Google Maps will open the first 10 stops. Split larger days by crew for separate routes.
              </p>
            ) : null}
            {optimizable ? (
              <button type="button" className="button-ghost" disabled={route_busy} onClick={() => void optimize()}>
                {route_busy ? 'Optimizing…' : 'Optimize with Google'}
              </button>
            ) : null}
            {route_notice ? <p role="status">{route_notice}</p> : null}
            {link ? (
              <a className="button-primary" href={link} target="_blank" rel="noreferrer">
                Open route in Google Maps ↗
              </a>
            ) : (
              <button type="button" className="button-primary" disabled>
                Open route in Google Maps
              </button>
            )}
            <p className="muted">
              Ostrabel owns the schedule. Addresses are sent to Google only when you optimize or open this route.
            </p>
          </section>
        </div>
      </div>
      {editor ? (
        <AppointmentEditor
          workspaceId={workspace.id}
          record={editor.record}
          initial={editor.initial}
          boardDate={view.date}
          draftKey={draft_storage_key(workspace.id, 'calendar', editor.record?.id)}
          team={team}
          workOrders={data?.workOrders ?? []}
          onSaved={after_save}
          onClose={close_editor}
          reopened={editor.reopened}
        />
      ) : null}
    </section>
  );
}

interface AppointmentCardProps {
  item: Appointment;
  conflicted: boolean;
  jobBusy: boolean;
  onJob: () => void;
  onEdit: () => void;
  onDelete: () => void;
}

function AppointmentCard({ item, conflicted, jobBusy, onJob, onEdit, onDelete }: AppointmentCardProps) {
  const data = item.data;
  const address = field(data, 'address').trim();
  const related = field(data, 'related_to');
  const crew = crew_text(data);
  const start = field(data, 'start_time') || field(data, 'time');
  const end = field(data, 'end_time');
  const assignment = [related, crew].filter((part) => part !== '').join(' · ');
  return (
    <article className="schedule-card" aria-label={appointment_title(data)}>
      <div className="schedule-card-time">
        <strong>{start || '—'}</strong>
        {end ? <span className="muted">{end}</span> : null}
      </div>
      <div className="stack schedule-card-body">
        <div className="toolbar">
          <strong>{appointment_title(data)}</strong>
          <span className="badge">{field(data, 'status') || 'Scheduled'}</span>
        </div>
        <span className="muted">{assignment || 'No assignment yet'}</span>
        {address ? (
          <a href={map_search_link(address)} target="_blank" rel="noreferrer">
            {address} ↗
          </a>
        ) : (
          <span className="muted">Add an address to route this stop</span>
        )}
        {folded_status(data) === 'needs rescheduling' ? (
          <p className="alert alert-warning">
            This slot could not be confirmed. Edit the appointment, choose another employee or time, and set Status to
            Scheduled.
          </p>
        ) : null}
        {conflicted ? <span className="badge badge-danger">Crew time conflict</span> : null}
        <div className="toolbar">
          {is_excluded_status(data) ? null : (
            <button
              type="button"
              className="button-ghost"
              data-tutorial-id="create-job-calendar"
              disabled={jobBusy}
              onClick={onJob}
            >
              {field(data, 'job_id') ? 'Check service job' : 'Create service job'}
            </button>
          )}
          <button type="button" className="button-ghost" data-tutorial-id="edit-calendar" onClick={onEdit}>
            Edit
          </button>
          <button type="button" className="button-ghost" data-tutorial-id="delete-calendar" onClick={onDelete}>
            Delete
          </button>
        </div>
      </div>
    </article>
  );
}
