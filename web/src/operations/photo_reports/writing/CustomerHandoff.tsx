// Step "03" of an approved report: the customer's report and the linked follow-up task.
import { useState } from 'react';
import { request_cloud_refresh } from '../../../account/hosted/refresh';
import { Field } from '../../../ui';
import { download_customer_report } from './report_download';
import type { PhotoReport, RunOperation, VisionCall } from './report_types';
import { shown_time } from './shown_time';

export const FOLLOW_UP_SAVED =
  'Follow-up is saved in Tasks and linked to this job. Repeating this action keeps the same task. Close this panel to refresh Tasks.';

export interface CustomerHandoffProps {
  report: PhotoReport;
  can_edit: boolean;
  disabled: boolean;
  run: RunOperation;
  request: VisionCall;
  /** Fetches the photos' links; the browser's fetch when not given. */
  fetcher?: typeof fetch;
}

export function CustomerHandoff({ report, can_edit, disabled, run, request, fetcher }: CustomerHandoffProps) {
  const [due_date, set_due_date] = useState('');
  const [assigned_to, set_assigned_to] = useState('');

  const download = () =>
    void run('Preparing customer report', () => download_customer_report(request, report.id, fetcher));

  const create_follow_up = () =>
    void run('Creating follow-up', async () => {
      await request('command', {
        action: 'follow_up',
        report_id: report.id,
        revision: report.revision,
        payload: { due_date, assigned_to },
      });
      request_cloud_refresh();
      return FOLLOW_UP_SAVED;
    });

  return (
    <section className="report-step" aria-labelledby="report-step-03">
      <header className="report-step-head">
        <span className="report-step-number">03</span>
        <h3 id="report-step-03">Customer handoff</h3>
      </header>
      <p className="muted">Approved {shown_time(report.approved_at)}. This saved version is preserved.</p>
      <button type="button" className="button-primary" disabled={disabled} onClick={download}>
        Download customer report
      </button>
      {can_edit && report.content.follow_up.trim() !== '' && (
        <div className="report-follow-up">
          <Field label="Follow-up due date">
            {(id) => (
              <input
                id={id}
                type="date"
                value={due_date}
                disabled={disabled}
                onChange={(event) => set_due_date(event.target.value)}
              />
            )}
          </Field>
          <Field label="Assign to">
            {(id) => (
              <input
                id={id}
                value={assigned_to}
                maxLength={200}
                placeholder="Technician / crew"
                disabled={disabled}
                onChange={(event) => set_assigned_to(event.target.value)}
              />
            )}
          </Field>
          <button type="button" className="button-ghost" disabled={disabled} onClick={create_follow_up}>
            Create linked follow-up
          </button>
        </div>
      )}
    </section>
  );
}
