// The earlier work of a report's customer and job that a technician may review: the job, its
// work orders, quotes, invoices and tasks, and the customer's other approved photo reports.
// Each candidate has a stable key and a version that changes whenever the record changes.
import type pg from 'pg';
import { bad_request, conflict } from '../company/request.js';
import { field, record_of, records_linked, type StoredRecord } from './records.js';
import type { ReportRow } from './store.js';

export const MAX_CANDIDATES = 40;
export const MAX_SOURCES = 12;
export const SOURCE_GONE =
  'A saved source is no longer in the available history. Reload and choose the records you reviewed.';

export interface SourceRecord {
  source_key: string;
  label: string;
  module_id: string;
  updated_at: string;
  summary: Record<string, string>;
  version: number;
}

const MODULES = ['jobs', 'work-orders', 'quotes', 'invoices', 'tasks'];
const SUMMARY_FIELDS: Record<string, string[]> = {
  jobs: ['service', 'status', 'notes'],
  'work-orders': ['status', 'problem_complaint', 'work_performed', 'notes'],
  quotes: ['status', 'total', 'notes'],
  invoices: ['status', 'total', 'balance'],
  tasks: ['task', 'status', 'due_date', 'notes'],
};

const version_of = (at: string) => {
  const ms = Date.parse(at);
  return Number.isFinite(ms) ? ms : 0;
};

function summary(data: Record<string, unknown>, keys: string[]): Record<string, string> {
  const out: Record<string, string> = {};
  for (const key of keys) {
    const value = field(data, key).trim();
    if (value) out[key] = value.slice(0, 500);
  }
  return out;
}

function record_source(record: StoredRecord): SourceRecord {
  const number = field(record.data, 'number') || field(record.data, 'task') || record.id;
  const kind = record.module_id.replace(/-/g, ' ').replace(/s$/, '');
  return {
    source_key: `${record.module_id}:${record.id}`,
    label: `${kind[0].toUpperCase()}${kind.slice(1)} ${number}`.slice(0, 200),
    module_id: record.module_id,
    updated_at: record.updated_at,
    summary: summary(record.data, SUMMARY_FIELDS[record.module_id] ?? []),
    version: version_of(record.updated_at),
  };
}

/** The history candidates of a report, newest first. */
export async function history_of(client: pg.ClientBase, report: ReportRow): Promise<SourceRecord[]> {
  const job = await record_of(client, report.workspace_id, 'jobs', report.job_id);
  const linked = await records_linked(
    client,
    report.workspace_id,
    MODULES,
    [
      { field: 'job_id', id: report.job_id },
      { field: 'source_job_id', id: report.job_id },
      { field: 'customer_id', id: report.customer_id },
      { field: 'contact_id', id: report.customer_id },
    ],
    MAX_CANDIDATES,
  );
  const records: StoredRecord[] = job ? [job] : [];
  for (const record of linked) if (!records.some((r) => r.id === record.id)) records.push(record);
  const earlier = await client.query<ReportRow>(
    `SELECT id, revision, content, context, updated_at, approved_at FROM private.photo_reports
     WHERE workspace_id = $1 AND id <> $2 AND status = 'approved'
       AND (job_id = $3 OR (customer_id <> '' AND customer_id = $4))
     ORDER BY updated_at DESC, id LIMIT 10`,
    [report.workspace_id, report.id, report.job_id, report.customer_id],
  );
  const reports = earlier.rows.map((row) => ({
    source_key: `photo-reports:${row.id}`,
    label: `Photo report ${row.content.title || row.id.slice(0, 8)}`.slice(0, 200),
    module_id: 'photo-reports',
    updated_at: row.updated_at.toISOString(),
    summary: summary(row.content as unknown as Record<string, unknown>, [
      'work_performed',
      'customer_summary',
      'follow_up',
    ]),
    version: row.revision,
  }));
  return [...records.map(record_source), ...reports].slice(0, MAX_CANDIDATES);
}

/** The chosen sources, each a current candidate at the version the page saw. */
export async function chosen_sources(
  client: pg.ClientBase,
  report: ReportRow,
  value: unknown,
): Promise<SourceRecord[]> {
  if (!Array.isArray(value)) throw bad_request('Send the reviewed sources as a list.');
  if (value.length > MAX_SOURCES) throw bad_request(`Choose at most ${MAX_SOURCES} history records.`);
  const candidates = new Map((await history_of(client, report)).map((c) => [c.source_key, c]));
  const chosen: SourceRecord[] = [];
  for (const item of value) {
    const key = item && typeof item === 'object' ? (item as Record<string, unknown>).source_key : undefined;
    const version = item && typeof item === 'object' ? (item as Record<string, unknown>).version : undefined;
    const candidate = typeof key === 'string' ? candidates.get(key) : undefined;
    if (!candidate || candidate.version !== version) throw conflict(SOURCE_GONE);
    if (!chosen.includes(candidate)) chosen.push(candidate);
  }
  return chosen;
}
