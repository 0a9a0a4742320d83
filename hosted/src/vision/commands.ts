// The report commands: create, save, photo_caption, remove_photo, approve and follow_up. Each
// change names the revision it was based on and is refused when the report moved on since.
import type pg from 'pg';
import { bad_request, conflict, not_found } from '../company/request.js';
import { require_editor, type Caller } from './access.js';
import { ContentError, checked_content, empty_content, without_photo } from './content.js';
import { field, record_of } from './records.js';
import {
  check_draft,
  check_revision,
  load_report,
  report_json,
  report_photos,
  save_report,
  type ReportRow,
} from './store.js';

export const CHOOSE_JOB = 'Choose a saved job for this report.';
export const REPORT_ID_TAKEN = 'This report id is already used for another job. Open photo report again.';
export const CAPTION_LENGTH = 'Add a photo description between 3 and 500 characters.';
export const PHOTO_NOT_FOUND = 'This photo is no longer in the report. Reload the saved report.';
export const CAPTIONS_NEEDED =
  'Add a description of what each photo shows before approving this report. Use Edit photo description under the photo.';
export const WRITING_NEEDED = 'Record the work you performed and the customer summary before approving this report.';
export const REVIEW_NEEDED =
  'Confirm that you reviewed the photos, findings, work performed and summary before approving.';
export const NOT_APPROVED = 'Approve the report before creating its follow-up.';
export const NO_FOLLOW_UP = 'This report has no recommended follow-up to create.';
export const DUE_DATE = 'Choose a follow-up due date (YYYY-MM-DD) or leave it empty.';
export const ASSIGNEE = 'Assign the follow-up to at most 200 characters.';

export interface CommandInput {
  report_id: string | null;
  revision: number;
  payload: Record<string, unknown>;
}

export type CommandHandler = (client: pg.ClientBase, caller: Caller, input: CommandInput) => Promise<unknown>;

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;

/** The report id of a request: a UUID in lower case, or null. */
export function report_id_of(value: unknown): string | null {
  const id = typeof value === 'string' ? value.trim().toLowerCase() : '';
  return UUID.test(id) ? id : null;
}

function text(payload: Record<string, unknown>, key: string): string {
  const value = payload[key];
  return typeof value === 'string' ? value : '';
}

function content_from(payload: Record<string, unknown>, photo_ids: string[]) {
  try {
    return checked_content(payload.content, new Set(photo_ids));
  } catch (error) {
    if (error instanceof ContentError) throw bad_request(error.message);
    throw error;
  }
}

/** A draft report the caller may change, locked, at the revision the change was based on. */
export async function editable_draft(client: pg.ClientBase, caller: Caller, input: CommandInput): Promise<ReportRow> {
  require_editor(caller);
  const report = await load_report(client, caller.business, input.report_id, true);
  check_revision(report, input.revision);
  check_draft(report);
  return report;
}

const create: CommandHandler = async (client, caller, input) => {
  require_editor(caller);
  if (!input.report_id) throw bad_request('A new report needs the id the page proposed.');
  const job_id = text(input.payload, 'job_id').trim();
  const work_order_id = text(input.payload, 'work_order_id').trim();
  const existing = await client.query<ReportRow>(
    'SELECT id, workspace_id, job_id, work_order_id FROM private.photo_reports WHERE id = $1',
    [input.report_id],
  );
  if (existing.rows[0]) {
    const prior = existing.rows[0];
    // The same creation sent again (its answer was lost): the report it made.
    if (prior.workspace_id === caller.business && prior.job_id === job_id && prior.work_order_id === work_order_id)
      return report_json(await load_report(client, caller.business, prior.id));
    throw conflict(REPORT_ID_TAKEN);
  }
  if (input.revision !== 0) throw conflict('A new report starts at revision 0. Open photo report again.');
  const job = await record_of(client, caller.business, 'jobs', job_id);
  if (!job) throw bad_request(CHOOSE_JOB);
  const order = work_order_id ? await record_of(client, caller.business, 'work-orders', work_order_id) : null;
  if (work_order_id && !order) throw bad_request('The work order of this report was not found.');
  const context = {
    customer: field(job.data, 'customer') || field(order?.data ?? {}, 'customer'),
    address: field(job.data, 'location') || field(job.data, 'address') || field(order?.data ?? {}, 'address'),
    job_number: field(job.data, 'number'),
    work_order_number: order ? field(order.data, 'number') : '',
  };
  const customer_id = field(job.data, 'customer_id') || field(job.data, 'contact_id');
  const label = context.job_number ? `Job ${context.job_number}` : context.customer || 'Job';
  const content = empty_content(`${label} visit`.slice(0, 160));
  const inserted = await client.query<{ id: string }>(
    `INSERT INTO private.photo_reports (id, workspace_id, job_id, work_order_id, customer_id, revision, status, content,
       context, created_by, created_at, updated_at)
     VALUES ($1, $2, $3, $4, $5, 1, 'draft', $6, $7, $8, $9, $9)
     ON CONFLICT (id) DO NOTHING RETURNING id`,
    [
      input.report_id,
      caller.business,
      job_id,
      work_order_id,
      customer_id,
      JSON.stringify(content),
      JSON.stringify(context),
      caller.claims.sub,
      caller.now,
    ],
  );
  // The same creation sent at the same moment made it first: answered as a repeat.
  if (!inserted.rows[0]) return create(client, caller, input);
  const report = await load_report(client, caller.business, input.report_id);
  await client.query(
    `INSERT INTO private.photo_report_events (report_id, revision, kind, user_id, at) VALUES ($1, 1, 'created', $2, $3)`,
    [report.id, caller.claims.sub, caller.now],
  );
  return report_json(report);
};

const save: CommandHandler = async (client, caller, input) => {
  const report = await editable_draft(client, caller, input);
  const photos = await report_photos(client, report.id);
  const content = content_from(
    input.payload,
    photos.map((p) => p.id),
  );
  const saved = await save_report(
    client,
    report,
    { content },
    { kind: 'saved', user_id: caller.claims.sub, now: caller.now },
  );
  return report_json(saved);
};

async function photo_of(client: pg.ClientBase, report: ReportRow, payload: Record<string, unknown>) {
  const id = report_id_of(payload.id);
  const photos = await report_photos(client, report.id);
  const photo = photos.find((p) => p.id === id);
  if (!photo) throw not_found(PHOTO_NOT_FOUND);
  return photo;
}

const photo_caption: CommandHandler = async (client, caller, input) => {
  const report = await editable_draft(client, caller, input);
  const photo = await photo_of(client, report, input.payload);
  const caption = text(input.payload, 'caption').trim();
  if (caption.length < 3 || caption.length > 500) throw bad_request(CAPTION_LENGTH);
  await client.query('UPDATE private.photo_report_photos SET caption = $2 WHERE id = $1', [photo.id, caption]);
  const saved = await save_report(
    client,
    report,
    {},
    {
      kind: 'photo_caption',
      user_id: caller.claims.sub,
      detail: { photo_id: photo.id },
      now: caller.now,
    },
  );
  return report_json(saved);
};

const remove_photo: CommandHandler = async (client, caller, input) => {
  const report = await editable_draft(client, caller, input);
  const photo = await photo_of(client, report, input.payload);
  await client.query('DELETE FROM private.photo_report_photos WHERE id = $1', [photo.id]);
  const saved = await save_report(
    client,
    report,
    { content: without_photo(report.content, photo.id) },
    {
      kind: 'photo_removed',
      user_id: caller.claims.sub,
      detail: { photo_id: photo.id, sha256: photo.sha256 },
      now: caller.now,
    },
  );
  return report_json(saved);
};

const approve: CommandHandler = async (client, caller, input) => {
  const report = await editable_draft(client, caller, input);
  const photos = await report_photos(client, report.id);
  const content = content_from(
    input.payload,
    photos.map((p) => p.id),
  );
  if (input.payload.reviewed !== true) throw bad_request(REVIEW_NEEDED);
  if (photos.some((p) => p.caption.trim().length < 3)) throw bad_request(CAPTIONS_NEEDED);
  if (content.work_performed.trim() === '' || content.customer_summary.trim() === '') throw bad_request(WRITING_NEEDED);
  const saved = await save_report(
    client,
    report,
    { content, status: 'approved', approved_at: caller.now, approved_by: caller.place.email },
    { kind: 'approved', user_id: caller.claims.sub, now: caller.now },
  );
  return report_json(saved);
};

/** The id of the follow-up task of a report: one per report, whatever the number of requests. */
export const follow_up_task_id = (report_id: string) => `rec_task_photo_${report_id}`;

/** Creates the report's follow-up task once; answers its id. */
export async function ensure_follow_up_task(
  client: pg.ClientBase,
  report: ReportRow,
  details: { due_date: string; assigned_to: string },
): Promise<string> {
  const id = report.follow_up_task_id ?? follow_up_task_id(report.id);
  const follow_up = report.content.follow_up.trim();
  const first_line = follow_up.split('\n')[0].trim().slice(0, 160);
  const task = {
    task: `Follow up: ${first_line}`,
    related_to: report.context.job_number ? `Job ${report.context.job_number}` : report.job_id,
    due_date: details.due_date,
    priority: 'Medium',
    status: 'To Do',
    assigned_to: details.assigned_to || 'Owner',
    recurrence: 'None',
    notes: follow_up,
    job_id: report.job_id,
    work_order_id: report.work_order_id,
    customer_id: report.customer_id,
    customer: report.context.customer ?? '',
    source_photo_report_id: report.id,
  };
  const existing = await record_of(client, report.workspace_id, 'tasks', id);
  if (!existing)
    await client.query('SELECT private.vision_put_record($1, $2, $3, $4, true)', [
      report.workspace_id,
      'tasks',
      id,
      JSON.stringify(task),
    ]);
  return id;
}

const follow_up: CommandHandler = async (client, caller, input) => {
  require_editor(caller);
  const report = await load_report(client, caller.business, input.report_id, true);
  check_revision(report, input.revision);
  if (report.status !== 'approved') throw conflict(NOT_APPROVED);
  if (report.content.follow_up.trim() === '') throw bad_request(NO_FOLLOW_UP);
  const due_date = text(input.payload, 'due_date').trim();
  if (
    due_date !== '' &&
    (!/^\d{4}-\d{2}-\d{2}$/.test(due_date) ||
      Number.isNaN(Date.parse(`${due_date}T00:00:00Z`)) ||
      new Date(`${due_date}T00:00:00Z`).toISOString().slice(0, 10) !== due_date)
  )
    throw bad_request(DUE_DATE);
  const assigned_to = text(input.payload, 'assigned_to').trim();
  if (assigned_to.length > 200) throw bad_request(ASSIGNEE);
  const task_id = await ensure_follow_up_task(client, report, { due_date, assigned_to });
  const saved =
    report.follow_up_task_id === task_id
      ? report
      : await save_report(
          client,
          report,
          { follow_up_task_id: task_id },
          {
            kind: 'follow_up',
            user_id: caller.claims.sub,
            detail: { task_id },
            now: caller.now,
            bump: false,
          },
        );
  return { task_id, report: report_json(saved) };
};

export const REPORT_COMMANDS: Record<string, CommandHandler> = {
  create,
  save,
  photo_caption,
  remove_photo,
  approve,
  follow_up,
};
