// The dialog that schedules or edits one appointment; it stores the appointment through
// `store_appointment` and hands the save's follow-up to the schedule page.
import { useRef, useState, type FormEvent } from 'react';
import type { ModuleRecord, RecordData } from '../../data/types';
import { DraftRecoveryNotice } from '../../records/DraftRecoveryNotice';
import { use_draft_recovery } from '../../records/use_draft_recovery';
import { Field, Modal, failure_message } from '../../ui';
import { APPOINTMENT_STATUSES, type Appointment, field, link_work_order_to_appointment } from './appointments';
import { type WorkOrderRecord, work_order_defaults, work_order_label } from './dispatch';
import { load_work_order_defaults } from './dispatch_load';
import { REMINDER_CHOICES, editor_problem } from './editor_form';
import {
  SAVE_NOT_CONFIRMED,
  new_appointment_baseline,
  store_appointment,
  type AppointmentBaseline,
} from './save_appointment';
import { use_work_order_choices } from './use_work_order_choices';
import { team_line, type TeamAssignee, assignee_choices, assignee_value, choose_assignee } from './team_assignees';

export type TeamState = { status: 'loading' } | { status: 'failed' } | { status: 'ready'; team: TeamAssignee[] };

export interface AppointmentEditorProps {
  workspaceId: string;
  /** The stored appointment to edit; null for a new one. */
  record: ModuleRecord | null;
  initial: RecordData;
  boardDate: string;
  draftKey: string;
  team: TeamState;
  /** The open work orders; the one the appointment links is offered as well. */
  workOrders: readonly WorkOrderRecord[];
  /**
   * The appointment is stored: `follow_up` (the workflow engine and the schedule carried to
   * linked records) is for the caller to run; `reopen` holds what opens this editor again.
   */
  onSaved: (appointment: Appointment, follow_up: () => Promise<void>, reopen: ReopenedAppointment) => void;
  onClose: () => void;
  /** Opened again after a save: the save state it continues and why it opened (shown at once). */
  reopened?: ReopenedAppointment & { error: string };
}

/** What an editor opened again after its save continues from: its save state and its form. */
export interface ReopenedAppointment {
  baseline: AppointmentBaseline;
  form: RecordData;
}

export function AppointmentEditor({
  workspaceId,
  record,
  initial,
  boardDate,
  draftKey,
  team,
  workOrders,
  onSaved,
  onClose,
  reopened,
}: AppointmentEditorProps) {
  const [form, set_form] = useState<RecordData>(reopened?.form ?? initial);
  const [saving, set_saving] = useState(false);
  const [error, set_error] = useState(reopened?.error ?? '');
  const baseline = useRef(reopened?.baseline ?? new_appointment_baseline(record));
  const link_ticket = useRef(0);
  const recovery = use_draft_recovery(draftKey, form, set_form, draftKey !== '', reopened !== undefined);
  const waiting = recovery.candidate !== null;
  const locked = waiting || saving;
  const members = team.status === 'ready' ? team.team : [];
  const text = (key: string) => field(form, key);
  const order_choices = use_work_order_choices(workspaceId, workOrders, text('work_order_id'));
  const alerts_on = text('alert_enabled') !== 'false';

  const change = (next: RecordData) => {
    set_error('');
    set_form(next);
  };
  const set = (key: string, value: string) => change({ ...form, [key]: value });

  // The work order's job is read when it is chosen; only the last choice applies.
  const link = async (order_id: string) => {
    const mine = ++link_ticket.current;
    const order = order_choices.find((item) => item.id === order_id);
    let defaults: RecordData = {};
    if (order) {
      try {
        defaults = await load_work_order_defaults(workspaceId, order);
      } catch {
        defaults = work_order_defaults(order, []);
      }
    }
    if (mine !== link_ticket.current) return;
    set_error('');
    set_form((current) => link_work_order_to_appointment(current, order_id, defaults));
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (locked || text('event').trim() === '' || text('date').trim() === '') return;
    const problem = editor_problem(form);
    if (problem) {
      set_error(problem);
      return;
    }
    set_saving(true);
    try {
      const saved = await store_appointment(workspaceId, baseline.current, form, boardDate);
      if (!saved) return;
      recovery.clear();
      onSaved(saved.appointment, saved.follow_up, { baseline: baseline.current, form });
    } catch (failure) {
      set_error(failure_message(failure, SAVE_NOT_CONFIRMED));
    } finally {
      set_saving(false);
    }
  };

  const team_note = team_line(team.status);
  const who = text('customer') || text('contact');

  return (
    <Modal
      title={record ? 'Edit appointment' : 'Schedule appointment'}
      eyebrow="DISPATCH DETAILS"
      locked={saving}
      onClose={onClose}
    >
      <form className="stack appointment-editor" onSubmit={(event) => void submit(event)}>
        <DraftRecoveryNotice recovery={recovery} />
        {text('customer_id') ? <p className="muted">Appointment for {who}</p> : null}
        <fieldset disabled={locked} className="appointment-fields">
          <Field label="Event / job">
            {(id) => (
              <input
                id={id}
                required
                placeholder="Service visit or appointment"
                value={text('event')}
                onChange={(event) => set('event', event.target.value)}
              />
            )}
          </Field>
          <Field label="Date">
            {(id) => (
              <input
                id={id}
                type="date"
                required
                value={text('date')}
                onChange={(event) => set('date', event.target.value)}
              />
            )}
          </Field>
          <Field label="Status">
            {(id) => (
              <select
                id={id}
                data-tutorial-id="status-calendar"
                value={text('status') || 'Scheduled'}
                onChange={(event) => set('status', event.target.value)}
              >
                {APPOINTMENT_STATUSES.map((status) => (
                  <option key={status}>{status}</option>
                ))}
              </select>
            )}
          </Field>
          <Field label="Start">
            {(id) => (
              <input
                id={id}
                type="time"
                required
                value={text('start_time') || text('time')}
                onChange={(event) => change({ ...form, start_time: event.target.value, time: event.target.value })}
              />
            )}
          </Field>
          <Field label="End">
            {(id) => (
              <input
                id={id}
                type="time"
                value={text('end_time')}
                onChange={(event) => set('end_time', event.target.value)}
              />
            )}
          </Field>
          <Field label="Remind me">
            {(id) => (
              <select
                id={id}
                disabled={!alerts_on}
                value={text('reminder_minutes') || '30'}
                onChange={(event) => set('reminder_minutes', event.target.value)}
              >
                {REMINDER_CHOICES.map(([value, label]) => (
                  <option key={value} value={value}>
                    {label}
                  </option>
                ))}
              </select>
            )}
          </Field>
          <div className="field">
            <span className="field-label">My reminder</span>
            <button
              type="button"
              className="button-ghost"
              aria-pressed={alerts_on}
              onClick={() => set('alert_enabled', alerts_on ? 'false' : 'true')}
            >
              {alerts_on ? 'Alerts on' : 'Alerts off'}
            </button>
          </div>
          <p className="muted appointment-note">
            Reminders appear inside Ostrabel while it is open. Enable desktop alerts from the bell. Customer
            confirmations are reviewed and sent separately after saving.
          </p>
          <Field label="Customer email for confirmation">
            {(id) => (
              <input
                id={id}
                type="email"
                placeholder="customer@example.com"
                value={text('customer_email')}
                onChange={(event) => set('customer_email', event.target.value)}
              />
            )}
          </Field>
          <Field label="Service address">
            {(id) => (
              <input
                id={id}
                placeholder="Street, city, state, ZIP"
                value={text('address')}
                onChange={(event) => set('address', event.target.value)}
              />
            )}
          </Field>
          <Field label="Assigned employee">
            {(id) => (
              <>
                <select
                  id={id}
                  data-tutorial-id="assign-calendar"
                  value={assignee_value(members, form)}
                  onChange={(event) => change(choose_assignee(members, form, event.target.value))}
                >
                  {assignee_choices(members, form).map((choice) => (
                    <option key={`${choice.value}:${choice.label}`} value={choice.value}>
                      {choice.label}
                    </option>
                  ))}
                </select>
                <small className="muted">{team_note}</small>
              </>
            )}
          </Field>
          <Field label="Related to">
            {(id) => (
              <input
                id={id}
                placeholder="Customer, job, or project"
                value={text('related_to')}
                onChange={(event) => set('related_to', event.target.value)}
              />
            )}
          </Field>
          <Field label="Link work order">
            {(id) => (
              <select id={id} value={text('work_order_id')} onChange={(event) => void link(event.target.value)}>
                <option value="">No linked work order</option>
                {order_choices.map((order) => (
                  <option key={order.id} value={order.id}>
                    {work_order_label(order.data)}
                  </option>
                ))}
              </select>
            )}
          </Field>
          <Field label="Dispatch notes">
            {(id) => (
              <textarea id={id} rows={3} value={text('notes')} onChange={(event) => set('notes', event.target.value)} />
            )}
          </Field>
        </fieldset>
        {error ? (
          <p className="alert alert-error" role="alert">
            {error}
          </p>
        ) : null}
        <div className="toolbar modal-actions">
          <button type="button" className="button-ghost" disabled={saving} onClick={onClose}>
            Cancel
          </button>
          <button
            type="submit"
            className="button-primary"
            data-tutorial-id="save-calendar"
            disabled={locked || text('event').trim() === '' || text('date').trim() === ''}
          >
            {saving ? 'Saving…' : 'Save appointment'}
          </button>
        </div>
      </form>
    </Modal>
  );
}
