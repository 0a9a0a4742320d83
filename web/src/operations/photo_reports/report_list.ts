// The rules of the reports list: paging, the job picker and the labels of report cards.
import type { PhotoReport } from './report_model';

/** Reports a page of the list holds at most. */
export const REPORTS_PAGE_SIZE = 100;

/** The list after a page arrived: page 0 replaces it, later pages add the reports not yet listed. */
export function merge_reports_page(
  listed: readonly PhotoReport[],
  page: number,
  arrived: readonly PhotoReport[],
): PhotoReport[] {
  if (page === 0) return [...arrived];
  const known = new Set(listed.map((report) => report.id));
  return [...listed, ...arrived.filter((report) => !known.has(report.id))];
}

/** "Load older reports" is offered while the last page came full. */
export function has_older_reports(last_page_size: number): boolean {
  return last_page_size === REPORTS_PAGE_SIZE;
}

/** A local job as the picker shows it. */
export interface JobChoice {
  id: string;
  label: string;
}

/** A job's label: its number, customer and service joined by " · ", else its id. */
export function job_label(id: string, data: Record<string, unknown>): string {
  const parts = ['number', 'customer', 'service']
    .map((field) => data[field])
    .filter(
      (value): value is string | number =>
        (typeof value === 'string' && value.trim() !== '') || typeof value === 'number',
    )
    .map((value) => String(value).trim());
  return parts.length > 0 ? parts.join(' · ') : id;
}

/** The jobs whose label holds the search text (ignoring case); the chosen job always stays. */
export function filter_jobs(jobs: readonly JobChoice[], search: string, chosen: string): JobChoice[] {
  const needle = search.trim().toLowerCase();
  if (!needle) return [...jobs];
  return jobs.filter((job) => job.id === chosen || job.label.toLowerCase().includes(needle));
}

/** The second line of a report card: its customer, else "Job <number>". */
export function report_party(report: PhotoReport): string {
  if (report.context.customer) return report.context.customer;
  return report.context.job_number ? `Job ${report.context.job_number}` : '';
}

export function report_status_label(report: PhotoReport): string {
  return report.status === 'approved' ? 'Approved' : 'Draft · needs review';
}

export function shown_time(value: string): string {
  if (!value) return '';
  const time = new Date(value);
  return Number.isNaN(time.getTime()) ? value : time.toLocaleString();
}

/** "<job number> · <updated time>" with the parts it has. */
export function report_updated_line(report: PhotoReport): string {
  return [report.context.job_number, shown_time(report.updated_at)].filter(Boolean).join(' · ');
}
