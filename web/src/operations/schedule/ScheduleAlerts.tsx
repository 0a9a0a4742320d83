// The reminders launcher of the shell header: the active business's due appointments,
// checked every 30 seconds and whenever the window comes back, with one system notification
// per reminder ever.
import { useCallback, useEffect, useRef, useState } from 'react';
import { parse_record_data } from '../../data/catalogue';
import { find_appointments_between } from '../../data/store';
import { display_locale } from '../../money/locale';
import { open_shell_page, use_active_business } from '../../shell/active_business';
import { Modal } from '../../ui';
import {
  DISMISSED_ALERTS_KEY,
  alert_dates,
  type ScheduleAlert,
  alert_place,
  alert_text,
  appointment_alerts,
  notification_body,
  notify_new_alerts,
  read_alert_ids,
  write_alert_ids,
} from './alerts';
import './schedule.css';

export const ALERT_POLL_MS = 30_000;

type Permission = 'default' | 'granted' | 'denied' | 'unsupported';

function notification_permission(): Permission {
  return typeof Notification === 'undefined' ? 'unsupported' : Notification.permission;
}

function raise(alert: ScheduleAlert): void {
  try {
    new Notification(`Ostrabel: ${alert.label}`, { body: notification_body(alert), tag: alert.id });
  } catch {
    // A notification the system refuses leaves the in-app reminder.
  }
}

/** The appointments of a business as alerts now; records that cannot be read are skipped. */
export async function load_alerts(workspace_id: string, now: Date): Promise<ScheduleAlert[]> {
  // Only the days that can have a reminder now are read, however long the schedule.
  const dates = alert_dates(now);
  const records = await find_appointments_between(workspace_id, dates[0], dates[dates.length - 1]);
  const appointments = records.flatMap((record) => {
    try {
      const parsed: unknown = JSON.parse(record.data_json);
      return parsed && typeof parsed === 'object' ? [{ id: record.id, data: parse_record_data(record.data_json) }] : [];
    } catch {
      return [];
    }
  });
  return appointment_alerts(appointments, now);
}

function ScheduleAlertsPanel() {
  const business = use_active_business();
  const [alerts, set_alerts] = useState<{ business: string; list: ScheduleAlert[] }>({ business: '', list: [] });
  const [dismissed, set_dismissed] = useState<string[]>(() => read_alert_ids(localStorage, DISMISSED_ALERTS_KEY));
  const [permission, set_permission] = useState<Permission>(notification_permission);
  const [open, set_open] = useState(false);
  const ticket = useRef(0);
  const business_id = business.id;

  const poll = useCallback(async () => {
    const mine = ++ticket.current;
    if (!business_id) return;
    try {
      const list = await load_alerts(business_id, new Date());
      if (mine !== ticket.current) return;
      set_alerts({ business: business_id, list });
      if (notification_permission() === 'granted') notify_new_alerts(localStorage, list, raise);
    } catch {
      // The last list stays until a poll succeeds.
    }
  }, [business_id]);

  useEffect(() => {
    void poll();
    const timer = window.setInterval(() => void poll(), ALERT_POLL_MS);
    const again = () => void poll();
    window.addEventListener('focus', again);
    document.addEventListener('visibilitychange', again);
    return () => {
      ticket.current += 1;
      window.clearInterval(timer);
      window.removeEventListener('focus', again);
      document.removeEventListener('visibilitychange', again);
    };
  }, [poll]);

  if (!business_id) return null;
  const list = alerts.business === business_id ? alerts.list : [];
  const shown = list.filter((alert) => !dismissed.includes(alert.id));

  const enable = async () => {
    if (typeof Notification === 'undefined') return;
    try {
      set_permission(await Notification.requestPermission());
    } catch {
      set_permission(notification_permission());
    }
    void poll();
  };
  const dismiss = (id: string) => {
    const next = [...dismissed.filter((item) => item !== id), id];
    write_alert_ids(localStorage, DISMISSED_ALERTS_KEY, next);
    set_dismissed(next.slice(-500));
  };
  const open_schedule = () => {
    if (open_shell_page('calendar')) set_open(false);
  };
  const when = (alert: ScheduleAlert) =>
    new Date(alert.startAt).toLocaleString(display_locale(), {
      weekday: 'short',
      month: 'short',
      day: 'numeric',
      hour: 'numeric',
      minute: '2-digit',
    });

  return (
    <>
      <button
        type="button"
        className="button-ghost"
        aria-label={`${shown.length} schedule alerts`}
        onClick={() => {
          set_open(true);
          void poll();
        }}
      >
        <span aria-hidden="true">🔔</span> Reminders{' '}
        {shown.length > 0 ? <span className="badge">{shown.length}</span> : null}
      </button>
      {open ? (
        <Modal
          title="Schedule reminders"
          eyebrow="OSTRABEL ALERTS"
          ariaLabel="Ostrabel schedule alerts"
          closeLabel="Close alerts"
          onClose={() => set_open(false)}
        >
          <div className="stack">
            <p className="muted">{business.name || 'Active business'} · checked every 30 seconds</p>
            {permission === 'default' ? (
              <div className="alert alert-info stack">
                <strong>Desktop alerts are off</strong>
                <span>Allow notifications to receive reminders while Ostrabel is open in the background.</span>
                <div>
                  <button type="button" className="button-primary" onClick={() => void enable()}>
                    Enable alerts
                  </button>
                </div>
              </div>
            ) : null}
            {permission === 'denied' ? (
              <div className="alert alert-warning stack">
                <strong>Desktop alerts are blocked</strong>
                <span>
                  In-app reminders still work. Browser notification permission can be changed in site settings.
                </span>
              </div>
            ) : null}
            {shown.length === 0 ? (
              <div className="stack">
                <strong>No active reminders</strong>
                <span className="muted">Ostrabel will alert you at each appointment’s selected reminder time.</span>
              </div>
            ) : (
              <div className="schedule-alerts-list">
                {shown.map((alert) => (
                  <article key={alert.id} className={`schedule-alert schedule-alert-${alert.phase}`}>
                    <strong>{alert_text(alert)}</strong>
                    <div>{alert.label}</div>
                    <div className="muted">{alert_place(alert) || 'No crew or address assigned'}</div>
                    <div className="muted">{when(alert)}</div>
                    <button type="button" className="button-ghost" onClick={() => dismiss(alert.id)}>
                      Dismiss
                    </button>
                  </article>
                ))}
              </div>
            )}
            <p className="muted">Completed and cancelled work never creates alerts.</p>
            <div>
              <button type="button" className="button-ghost" onClick={open_schedule}>
                Open Schedule →
              </button>
            </div>
          </div>
        </Modal>
      ) : null}
    </>
  );
}

export const ScheduleAlerts = ScheduleAlertsPanel;
