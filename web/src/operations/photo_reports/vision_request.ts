// The photo service (`vision-api` on the hosted backend): one request frame with the headers,
// time-outs and failure wording every photo report call shares, and the typed operations.
import { hosted_backend_config, hosted_function_url, is_cloud_enabled } from '../../account/hosted/config';
import { current_session } from '../../account/session/operations';
import {
  photos_of,
  report_of,
  reports_of,
  type PhotoReport,
  type PhotoStage,
  type ReportContent,
  type ReportPhoto,
} from './report_model';

export const PHOTO_REPORTS_HOSTED_MESSAGE = 'Open Ostrabel on the website and sign in to use shared photo reports.';
export const SIGN_IN_MESSAGE = 'Sign in to your Ostrabel account to open photo reports.';
export const SIGN_IN_EXPIRED_MESSAGE = 'Your sign-in expired. Sign in again.';
export const UNREACHABLE_MESSAGE = 'Could not reach photo reports. Check your connection and retry.';

export type VisionOperation = 'reports' | 'report' | 'command' | 'workflow' | 'draft' | 'photo';

/** How long an operation may take before the page gives up. */
export function vision_timeout_ms(operation: VisionOperation): number {
  return operation === 'draft' ? 65_000 : 45_000;
}

export interface VisionRequestOptions {
  method?: 'GET' | 'POST';
  /** Sent as JSON, or as form data when it is a FormData. */
  body?: unknown;
  signal?: AbortSignal;
}

/** What the frame needs from outside; tests hand in their own. */
export interface VisionTransport {
  cloud_enabled: () => boolean;
  access_token: () => Promise<string | null>;
  fetch: typeof fetch;
}

const default_transport: VisionTransport = {
  cloud_enabled: is_cloud_enabled,
  access_token: async () => (await current_session())?.access_token ?? null,
  fetch: (input, init) => fetch(input, init),
};

let transport: VisionTransport = default_transport;

/** Replaces how requests leave the page (tests); null restores the browser's. */
export function set_vision_transport(next: VisionTransport | null): void {
  transport = next ?? default_transport;
}

function message_of(data: unknown): string {
  if (data !== null && typeof data === 'object' && 'message' in data) {
    const message = data.message;
    if (typeof message === 'string' && message.trim() !== '') return message;
  }
  return '';
}

/**
 * One call of the service: `<backend>/functions/v1/vision-api/<operation>?workspace=<id>` plus
 * the query. Answers the JSON object of a successful reply; every failure throws an Error
 * with the sentence the screens show.
 */
export async function vision_request(
  workspace_id: string,
  operation: VisionOperation,
  options: VisionRequestOptions = {},
  query: Record<string, string | number | undefined> = {},
): Promise<Record<string, unknown>> {
  if (!transport.cloud_enabled()) throw new Error(PHOTO_REPORTS_HOSTED_MESSAGE);
  const token = await transport.access_token();
  if (!token) throw new Error(SIGN_IN_MESSAGE);
  const params = new URLSearchParams({ workspace: workspace_id });
  for (const [key, value] of Object.entries(query)) if (value !== undefined) params.set(key, String(value));
  const url = `${hosted_function_url('vision-api')}/${operation}?${params.toString()}`;
  const form = typeof FormData !== 'undefined' && options.body instanceof FormData;
  const headers: Record<string, string> = {
    apikey: hosted_backend_config().publishableKey,
    Authorization: `Bearer ${token}`,
  };
  if (!form) headers['Content-Type'] = 'application/json';

  const controller = new AbortController();
  const stop = () => controller.abort();
  if (options.signal?.aborted) controller.abort();
  else options.signal?.addEventListener('abort', stop, { once: true });
  const timer = setTimeout(stop, vision_timeout_ms(operation));
  let status: number;
  let ok: boolean;
  let data: unknown = null;
  let json = false;
  try {
    const response = await transport.fetch(url, {
      method: options.method ?? (options.body === undefined ? 'GET' : 'POST'),
      headers,
      body: options.body === undefined ? undefined : form ? (options.body as FormData) : JSON.stringify(options.body),
      signal: controller.signal,
    });
    status = response.status;
    ok = response.ok;
    const body = await response.text();
    try {
      data = JSON.parse(body);
      json = true;
    } catch {
      json = false;
    }
  } catch {
    throw new Error(UNREACHABLE_MESSAGE);
  } finally {
    clearTimeout(timer);
    options.signal?.removeEventListener('abort', stop);
  }
  if (ok && json && data !== null && typeof data === 'object' && !Array.isArray(data)) {
    return data as Record<string, unknown>;
  }
  const message = message_of(data);
  if (message) throw new Error(message);
  throw new Error(status === 401 ? SIGN_IN_EXPIRED_MESSAGE : UNREACHABLE_MESSAGE);
}

export interface ReportsPage {
  reports: PhotoReport[];
  canEdit: boolean;
}

export interface LoadedReport {
  report: PhotoReport;
  photos: ReportPhoto[];
  aiAvailable: boolean;
  canEdit: boolean;
}

/** The filter of a reports list: a job's, a customer's, or all. */
export interface ReportsFilter {
  job?: string;
  customer?: string;
}

export async function list_reports(workspace_id: string, filter: ReportsFilter, page: number): Promise<ReportsPage> {
  const query: Record<string, string | number | undefined> = { page };
  if (filter.job) query.job = filter.job;
  else if (filter.customer) query.customer = filter.customer;
  const answer = await vision_request(workspace_id, 'reports', { method: 'GET' }, query);
  return { reports: reports_of(answer.reports), canEdit: answer.canEdit === true };
}

export async function load_report(workspace_id: string, report_id: string): Promise<LoadedReport> {
  const answer = await vision_request(workspace_id, 'report', { method: 'GET' }, { id: report_id });
  const report = report_of(answer.report);
  if (!report) throw new Error('The photo report could not be read. Reload and try again.');
  return {
    report,
    photos: photos_of(answer.photos),
    aiAvailable: answer.aiAvailable === true,
    canEdit: answer.canEdit === true,
  };
}

/** Sends a command; answers its `result`. */
export async function send_command(
  workspace_id: string,
  action: string,
  report_id: string,
  revision: number,
  payload: Record<string, unknown>,
): Promise<unknown> {
  const answer = await vision_request(workspace_id, 'command', {
    method: 'POST',
    body: { action, report_id, revision, payload },
  });
  return answer.result;
}

function saved_report(result: unknown): PhotoReport {
  const report = report_of(result);
  if (!report) throw new Error('The photo report could not be read. Reload and try again.');
  return report;
}

export async function create_report(
  workspace_id: string,
  report_id: string,
  job_id: string,
  work_order_id: string,
): Promise<PhotoReport> {
  const payload: Record<string, unknown> = { job_id, work_order_id: work_order_id || null };
  return saved_report(await send_command(workspace_id, 'create', report_id, 0, payload));
}

export async function save_report(
  workspace_id: string,
  report: PhotoReport,
  content: ReportContent,
): Promise<PhotoReport> {
  return saved_report(await send_command(workspace_id, 'save', report.id, report.revision, { content }));
}

export async function set_photo_caption(workspace_id: string, report: PhotoReport, photo_id: string, caption: string) {
  await send_command(workspace_id, 'photo_caption', report.id, report.revision, { id: photo_id, caption });
}

export async function remove_photo(workspace_id: string, report: PhotoReport, photo_id: string) {
  await send_command(workspace_id, 'remove_photo', report.id, report.revision, { id: photo_id });
}

export interface PhotoUpload {
  blob: Blob;
  name: string;
  stage: PhotoStage;
  caption: string;
}

export async function upload_photo(workspace_id: string, report: PhotoReport, photo: PhotoUpload): Promise<void> {
  const form = new FormData();
  form.append('file', photo.blob, photo.name);
  form.append('report_id', report.id);
  form.append('revision', String(report.revision));
  form.append('stage', photo.stage);
  form.append('caption', photo.caption);
  await vision_request(workspace_id, 'photo', { method: 'POST', body: form });
}
