// A job's, a customer's or the business's photo reports, with the start of a new report and the
// editor of the report opened from it.
import { useId, useMemo, useState } from 'react';
import { PhotoReportEditor } from './PhotoReportEditor';
import { filter_jobs, report_party, report_status_label, report_updated_line } from './report_list';
import { use_photo_reports_list } from './use_photo_reports_list';
import type { EditorPrompts } from './use_photo_report_editor';
import './photo_reports.css';

export interface PhotoReportsListProps {
  workspaceId: string;
  jobId?: string;
  workOrderId?: string;
  customerId?: string;
  /** Opens the jobs page; offered when the business has no jobs yet. */
  onOpenJobs?: () => void;
  prompts?: EditorPrompts;
}

export function PhotoReportsList(props: PhotoReportsListProps) {
  const { workspaceId, jobId = '', customerId = '' } = props;
  const list = use_photo_reports_list(props);
  const [open_id, set_open_id] = useState('');
  const [search, set_search] = useState('');
  const [chosen, set_chosen] = useState('');
  const job_field = useId();
  const history = customerId !== '' && jobId === '';
  const free = jobId === '' && customerId === '';
  const shown_jobs = useMemo(() => filter_jobs(list.jobs ?? [], search, chosen), [list.jobs, search, chosen]);
  const job = jobId || chosen;

  const open_report = async () => {
    const id = await list.create(job);
    if (id) set_open_id(id);
  };

  return (
    <section className="photo-reports-list" aria-label={history ? 'Photo service history' : 'Photo reports'}>
      {history ? <h3>Photo service history</h3> : null}
      {!history && free && list.jobs !== null && list.jobs.length === 0 ? (
        <div className="photo-start">
          <strong>Create a job first</strong>
          <p>A job connects your photos to the right customer.</p>
          {props.onOpenJobs ? (
            <button type="button" className="button-primary" onClick={props.onOpenJobs}>
              Go to Jobs
            </button>
          ) : null}
        </div>
      ) : null}
      {!history && !(free && list.jobs !== null && list.jobs.length === 0) ? (
        <div className="photo-start">
          <strong>Which job are you visiting?</strong>
          <p>Choose the customer’s job below, then open the camera. Photos stay linked to that job.</p>
          {free ? (
            <>
              <label className="field">
                <span>Find a customer or job</span>
                <input
                  type="search"
                  value={search}
                  placeholder="Customer, job number or service"
                  onChange={(event) => set_search(event.target.value)}
                />
              </label>
              <div className="field">
                <label htmlFor={job_field}>Job</label>
                <select id={job_field} value={chosen} onChange={(event) => set_chosen(event.target.value)}>
                  <option value="">Choose a job…</option>
                  {shown_jobs.map((choice) => (
                    <option key={choice.id} value={choice.id}>
                      {choice.label}
                    </option>
                  ))}
                </select>
              </div>
            </>
          ) : null}
          <div className="form-actions">
            <button
              type="button"
              className="button-primary"
              disabled={list.creating || !job || !list.can_edit}
              onClick={() => void open_report()}
            >
              {list.creating ? 'Opening…' : 'Open photo report'}
            </button>
          </div>
        </div>
      ) : null}
      {list.error ? (
        <div className="alert" role="alert">
          <span>{list.error}</span>{' '}
          <button type="button" className="button-ghost" onClick={list.reload}>
            Retry
          </button>
        </div>
      ) : null}
      {list.loading ? <p className="status-text">Loading saved reports…</p> : null}
      {!list.loading && !list.error && list.reports.length === 0 ? (
        <div className="empty-state">
          <strong>No visit reports yet</strong>
          <p>
            {history
              ? 'Reports for jobs explicitly linked to this customer will appear here.'
              : 'Choose a saved job to document its first visit.'}
          </p>
        </div>
      ) : null}
      {list.reports.length > 0 ? (
        <ul className="photo-report-cards">
          {list.reports.map((report) => (
            <li key={report.id}>
              <button type="button" className="photo-report-card" onClick={() => set_open_id(report.id)}>
                <small>{report_status_label(report)}</small>
                <strong>{report.content.title}</strong>
                <span>{report_party(report)}</span>
                <small>{report_updated_line(report)}</small>
                <span>Open report →</span>
              </button>
            </li>
          ))}
        </ul>
      ) : null}
      {list.older && !list.loading ? (
        <button type="button" className="button-ghost" onClick={list.load_older}>
          Load older reports
        </button>
      ) : null}
      {open_id ? (
        <PhotoReportEditor
          workspaceId={workspaceId}
          reportId={open_id}
          prompts={props.prompts}
          onClose={() => {
            set_open_id('');
            list.reload();
          }}
        />
      ) : null}
    </section>
  );
}
