// Reports and photos as the tables keep them and as the function answers them.
import type pg from 'pg';
import { conflict, not_found } from '../company/request.js';
import { photo_link_query } from './links.js';
import { checked_content, type ReportContent } from './content.js';

export const REPORT_NOT_FOUND = 'This photo report was not found. Reload the list of reports.';
export const STALE_REVISION =
  'This report changed since you opened it. Reload the saved report, then make your change again.';
export const NOT_A_DRAFT = 'This report is approved and preserved. Start a new visit report for later work.';

export interface ReportRow {
  id: string;
  workspace_id: string;
  job_id: string;
  work_order_id: string;
  customer_id: string;
  revision: number;
  status: 'draft' | 'approved';
  content: ReportContent;
  context: Record<string, string>;
  source_records: Record<string, unknown>[];
  created_at: Date;
  updated_at: Date;
  approved_at: Date | null;
  approved_by: string | null;
  follow_up_task_id: string | null;
}

export interface PhotoRow {
  id: string;
  report_id: string;
  stage: string;
  caption: string;
  content_type: string;
  sha256: string;
  size: number;
  created_at: Date;
}

const iso = (at: Date | null) => (at ? at.toISOString() : null);

export function report_json(row: ReportRow): Record<string, unknown> {
  return {
    id: row.id,
    workspace_id: row.workspace_id,
    job_id: row.job_id,
    work_order_id: row.work_order_id,
    customer_id: row.customer_id,
    revision: row.revision,
    status: row.status,
    content: row.content,
    context: row.context,
    source_records: row.source_records,
    follow_up_task_id: row.follow_up_task_id,
    created_at: iso(row.created_at),
    updated_at: iso(row.updated_at),
    approved_at: iso(row.approved_at),
    approved_by: row.approved_by,
  };
}

/** Where the photo links point: the gateway's own address, as the browser reaches it. */
export interface LinkBase {
  public_url: string;
  secret: Buffer;
  now_ms: number;
}

export function photo_json(row: PhotoRow, links: LinkBase): Record<string, unknown> {
  return {
    id: row.id,
    url: `${links.public_url}/functions/v1/vision-api/file?${photo_link_query(links.secret, row.id, links.now_ms)}`,
    stage: row.stage,
    caption: row.caption,
    created_at: iso(row.created_at),
    sha256: row.sha256,
    size: row.size,
    content_type: row.content_type,
  };
}

const REPORT_COLUMNS = `id, workspace_id, job_id, work_order_id, customer_id, revision, status, content, context,
  source_records, created_at, updated_at, approved_at, approved_by, follow_up_task_id`;

// A list holds the title of each report's content, not its texts.
const LIST_COLUMNS = REPORT_COLUMNS.replace(/(\w+)/g, 'r.$1')
  .replace('r.content', "jsonb_build_object('title', coalesce(r.content ->> 'title', '')) AS content")
  .replace('r.source_records', "'[]'::jsonb AS source_records");

/** A report of the business, locked for a change when `lock`; a refusal when there is none. */
export async function load_report(
  client: pg.ClientBase,
  workspace_id: string,
  report_id: string | null,
  lock = false,
): Promise<ReportRow> {
  const found = report_id
    ? await client.query<ReportRow>(
        `SELECT ${REPORT_COLUMNS} FROM private.photo_reports WHERE id = $1 AND workspace_id = $2${lock ? ' FOR UPDATE' : ''}`,
        [report_id, workspace_id],
      )
    : { rows: [] };
  if (!found.rows[0]) throw not_found(REPORT_NOT_FOUND);
  return found.rows[0];
}

export async function find_report(client: pg.ClientBase, report_id: string): Promise<ReportRow | null> {
  const found = await client.query<ReportRow>(`SELECT ${REPORT_COLUMNS} FROM private.photo_reports WHERE id = $1`, [
    report_id,
  ]);
  return found.rows[0] ?? null;
}

export async function list_reports(
  client: pg.ClientBase,
  workspace_id: string,
  filter: { job: string | null; customer: string | null },
  page: number,
  page_size: number,
): Promise<(ReportRow & { photo_count: number })[]> {
  const where = ['r.workspace_id = $1'];
  const values: unknown[] = [workspace_id];
  if (filter.job) {
    values.push(filter.job);
    where.push(`r.job_id = $${values.length}`);
  }
  if (filter.customer) {
    values.push(filter.customer);
    where.push(`r.customer_id = $${values.length}`);
  }
  values.push(page_size, page * page_size);
  const found = await client.query(
    `SELECT ${LIST_COLUMNS},
       (SELECT count(*)::int FROM private.photo_report_photos p WHERE p.report_id = r.id) AS photo_count
     FROM private.photo_reports r WHERE ${where.join(' AND ')}
     ORDER BY r.updated_at DESC, r.id LIMIT $${values.length - 1} OFFSET $${values.length}`,
    values,
  );
  return found.rows;
}

export async function report_photos(client: pg.ClientBase, report_id: string): Promise<PhotoRow[]> {
  const found = await client.query<PhotoRow>(
    `SELECT id, report_id, stage, caption, content_type, sha256, size, created_at
     FROM private.photo_report_photos WHERE report_id = $1 ORDER BY position`,
    [report_id],
  );
  return found.rows;
}

/** Refuses a change based on another revision than the stored one. */
export function check_revision(report: { revision: number }, based_on: number): void {
  if (report.revision !== based_on) throw conflict(STALE_REVISION);
}

export function check_draft(report: ReportRow): void {
  if (report.status !== 'draft') throw conflict(NOT_A_DRAFT);
}

/** Writes the report's changed columns with the next revision and records the event. */
export async function save_report(
  client: pg.ClientBase,
  report: ReportRow,
  changes: Partial<
    Pick<ReportRow, 'content' | 'status' | 'approved_at' | 'approved_by' | 'source_records' | 'follow_up_task_id'>
  >,
  event: { kind: string; user_id: string; detail?: Record<string, unknown>; now: Date; bump?: boolean },
): Promise<ReportRow> {
  const next = {
    ...report,
    ...changes,
    updated_at: event.now,
    revision: report.revision + (event.bump === false ? 0 : 1),
  };
  // The content is checked once more as a whole before it is stored.
  checked_content(next.content, new Set(next.content.findings.flatMap((f) => f.photo_ids)));
  await client.query(
    `UPDATE private.photo_reports SET content = $2, status = $3, approved_at = $4, approved_by = $5,
       source_records = $6, follow_up_task_id = $7, revision = $8, updated_at = $9 WHERE id = $1`,
    [
      report.id,
      JSON.stringify(next.content),
      next.status,
      next.approved_at,
      next.approved_by,
      JSON.stringify(next.source_records),
      next.follow_up_task_id,
      next.revision,
      next.updated_at,
    ],
  );
  await add_event(client, next, event);
  return next;
}

export async function add_event(
  client: pg.ClientBase,
  report: { id: string; revision: number },
  event: { kind: string; user_id: string; detail?: Record<string, unknown>; now: Date },
): Promise<void> {
  await client.query(
    `INSERT INTO private.photo_report_events (report_id, revision, kind, user_id, detail, at)
     VALUES ($1, $2, $3, $4, $5, $6)`,
    [report.id, report.revision, event.kind, event.user_id, JSON.stringify(event.detail ?? {}), event.now],
  );
}
