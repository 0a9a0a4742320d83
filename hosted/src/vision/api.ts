// /functions/v1/vision-api/<operation>?workspace=<business>: the job photo reports of a business.
//   GET  reports   ?job= | ?customer=, &page= (0, 1, …): {reports (100 a page, newest change first), canEdit}
//   GET  report    ?id=: {report, photos (each with a link good for 10 minutes and its sha256), aiAvailable, canEdit}
//   POST command   {action, report_id, revision, payload}: {result}; actions create, save, photo_caption,
//                  remove_photo, approve, follow_up, and the history actions below
//   POST workflow  {action, report_id, revision, payload}: {result}; actions history, sources, operation,
//                  prepare, confirm, advance
//   POST draft     {report_id, revision}: {draft, sourceRecords}, or the refusal that drafting is not enabled
//   POST photo     multipart form: file, report_id, revision, stage, caption: {photo, revision}
//   GET  file      ?photo=&expires=&signature=: the photo's bytes (a signed link; no token needed)
// Everyone with access to the business reads; Team members, Admins and the owner change reports.
import { createHash } from 'node:crypto';
import { ApiError } from '../errors.js';
import { json_answer, type Answer } from '../http/answer.js';
import type { AuthContext } from '../auth/context.js';
import {
  bad_request,
  body_fields,
  company_transaction,
  conflict,
  not_found,
  refused,
  signed_in,
  type FunctionRequest,
} from '../company/request.js';
import { SIGN_IN_FOR_REPORTS, as_caller, require_editor } from './access.js';
import { REPORT_COMMANDS, editable_draft, report_id_of, type CommandHandler } from './commands.js';
import { ContentError, checked_content } from './content.js';
import { DRAFTER_FAILED, NOT_CONFIGURED, type Drafter } from './drafter.js';
import { chosen_sources, history_of } from './history.js';
import { MAX_PHOTO_BYTES, photo_type } from './images.js';
import { LINK_EXPIRED, LINK_INVALID, check_photo_link } from './links.js';
import { FormError, form_boundary, read_form, type UploadForm } from './multipart.js';
import { OPERATION_ACTIONS } from './operation.js';
import {
  check_draft,
  check_revision,
  list_reports,
  load_report,
  photo_json,
  report_json,
  report_photos,
  save_report,
  type LinkBase,
} from './store.js';

export interface VisionSettings {
  /** Signs the photo links; every gateway of one database needs the same. */
  link_secret: Buffer;
  drafter: Drafter | null;
}

export const PAGE_SIZE = 100;
export const MAX_REPORT_PHOTOS = 8;
export const TOO_MANY_PHOTOS = 'A report can have at most 8 photos. Remove a photo before adding another.';
export const NOT_AN_IMAGE = 'Choose a JPEG, PNG, or WebP photo. Convert HEIC photos to JPEG first.';
export const PHOTO_TOO_LARGE = 'The photo is still too large. Choose a smaller image.';
export const CHOOSE_STAGE = 'Choose the visit stage of the photo: before, during or after.';
export const NEEDS_PHOTO = 'Add a photo before asking for an AI draft.';
export const SEND_REVISION = 'Send the revision this change was based on.';

/** The body of a photo upload: the form's bytes, read up to this size. */
export const PHOTO_FORM_BYTES = MAX_PHOTO_BYTES + 64 * 1024;
/** JSON bodies of the service: a report's content (six texts of 6,000 characters and twenty findings,
 * every character possibly sent as a six-byte escape) fits. */
export const VISION_JSON_BYTES = 1024 * 1024;

function settings_of(ctx: AuthContext): VisionSettings {
  if (!ctx.vision) throw new ApiError(503, 'not_configured', 'Photo reports are not available on this server.');
  return ctx.vision;
}

const links_of = (ctx: AuthContext): LinkBase => ({
  public_url: ctx.public_url,
  secret: settings_of(ctx).link_secret,
  now_ms: ctx.clock.now_ms(),
});

function revision_of(value: unknown): number {
  if (typeof value !== 'number' || !Number.isInteger(value) || value < 0) throw bad_request(SEND_REVISION);
  return value;
}

const history: CommandHandler = async (client, caller, input) => {
  const report = await load_report(client, caller.business, input.report_id);
  return history_of(client, report);
};

const sources: CommandHandler = async (client, caller, input) => {
  const report = await editable_draft(client, caller, input);
  const chosen = await chosen_sources(client, report, input.payload.sources);
  const saved = await save_report(
    client,
    report,
    { source_records: chosen as unknown as Record<string, unknown>[] },
    {
      kind: 'sources',
      user_id: caller.claims.sub,
      detail: { count: chosen.length },
      now: caller.now,
    },
  );
  return report_json(saved);
};

const ACTIONS: Record<string, CommandHandler> = { ...REPORT_COMMANDS, history, sources, ...OPERATION_ACTIONS };
/** Actions that read, or whose revision is the operation's own or none. */
const WITHOUT_REVISION = new Set(['history', 'operation']);

async function run_action(ctx: AuthContext, request: FunctionRequest): Promise<Answer> {
  const fields = body_fields(request);
  const action = typeof fields.action === 'string' ? fields.action : '';
  const handler = Object.hasOwn(ACTIONS, action) ? ACTIONS[action] : undefined;
  if (!handler) throw bad_request('This photo report action is not available.');
  const payload = fields.payload ?? {};
  if (payload === null || typeof payload !== 'object' || Array.isArray(payload))
    throw bad_request('The payload must be an object.');
  const input = {
    report_id: report_id_of(fields.report_id),
    revision: WITHOUT_REVISION.has(action) ? -1 : revision_of(fields.revision),
    payload: payload as Record<string, unknown>,
  };
  const result = await as_caller(ctx, request, (client, caller) => handler(client, caller, input));
  return json_answer(200, { result });
}

async function reports(ctx: AuthContext, request: FunctionRequest): Promise<Answer> {
  const page_text = request.params.get('page') ?? '0';
  if (!/^\d{1,6}$/.test(page_text)) throw bad_request('Ask for a page of reports by its number (0, 1, …).');
  const job = request.params.get('job')?.trim() || null;
  const customer = request.params.get('customer')?.trim() || null;
  return as_caller(ctx, request, async (client, caller) => {
    const rows = await list_reports(client, caller.business, { job, customer }, Number(page_text), PAGE_SIZE);
    return json_answer(200, {
      reports: rows.map((row) => ({ ...report_json(row), photo_count: row.photo_count })),
      canEdit: caller.can_edit,
    });
  });
}

async function report(ctx: AuthContext, request: FunctionRequest): Promise<Answer> {
  const id = report_id_of(request.params.get('id'));
  return as_caller(ctx, request, async (client, caller) => {
    const row = await load_report(client, caller.business, id);
    const links = links_of(ctx);
    const photos = await report_photos(client, row.id);
    return json_answer(200, {
      report: report_json(row),
      photos: photos.map((photo) => photo_json(photo, links)),
      aiAvailable: settings_of(ctx).drafter !== null,
      canEdit: caller.can_edit,
    });
  });
}

function read_upload(request: FunctionRequest): UploadForm {
  const boundary = form_boundary(request.raw?.content_type ?? '');
  if (!request.raw || !boundary) throw bad_request('Send the photo as a form upload.');
  try {
    return read_form(request.raw.bytes, boundary);
  } catch (error) {
    if (error instanceof FormError) throw bad_request(error.message);
    throw error;
  }
}

/** The photo a form sends, checked: its kind by its bytes, its size, stage, caption and revision. */
function checked_upload(form: UploadForm) {
  const file = form.files.get('file');
  if (!file || file.bytes.length === 0) throw bad_request('Choose a photo to upload.');
  const type = photo_type(file.bytes);
  if (!type) throw bad_request(NOT_AN_IMAGE);
  if (file.bytes.length > MAX_PHOTO_BYTES) throw new ApiError(413, 'too_large', PHOTO_TOO_LARGE);
  const stage = form.fields.get('stage') ?? '';
  if (!['before', 'during', 'after'].includes(stage)) throw bad_request(CHOOSE_STAGE);
  const caption = (form.fields.get('caption') ?? '').trim();
  if (caption.length > 500) throw bad_request('A photo description can have at most 500 characters.');
  const revision = form.fields.get('revision') ?? '';
  if (!/^\d{1,9}$/.test(revision)) throw bad_request(SEND_REVISION);
  const sha256 = createHash('sha256').update(file.bytes).digest('hex');
  return { bytes: file.bytes, type, stage, caption, revision: Number(revision), sha256 };
}

async function photo(ctx: AuthContext, request: FunctionRequest): Promise<Answer> {
  signed_in(request, SIGN_IN_FOR_REPORTS);
  const form = read_upload(request);
  const report_id = report_id_of(form.fields.get('report_id'));
  return as_caller(ctx, request, async (client, caller) => {
    require_editor(caller);
    const { bytes, type, stage, caption, revision, sha256 } = checked_upload(form);
    const row = await load_report(client, caller.business, report_id, true);
    const photos = await report_photos(client, row.id);
    // The same photo sent again after its answer was lost: it is already stored.
    const stored = photos.find((p) => p.sha256 === sha256 && p.stage === stage && p.caption === caption);
    if (stored) return json_answer(200, { photo: photo_json(stored, links_of(ctx)), revision: row.revision });
    check_revision(row, revision);
    check_draft(row);
    if (photos.length >= MAX_REPORT_PHOTOS) throw conflict(TOO_MANY_PHOTOS);
    const inserted = await client.query(
      `INSERT INTO private.photo_report_photos (report_id, stage, caption, content_type, sha256, size, bytes, created_by,
         created_at)
       VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)
       RETURNING id, report_id, stage, caption, content_type, sha256, size, created_at`,
      [row.id, stage, caption, type, sha256, bytes.length, bytes, caller.claims.sub, caller.now],
    );
    const saved = await save_report(
      client,
      row,
      {},
      {
        kind: 'photo_added',
        user_id: caller.claims.sub,
        detail: { photo_id: inserted.rows[0].id, sha256 },
        now: caller.now,
      },
    );
    return json_answer(200, { photo: photo_json(inserted.rows[0], links_of(ctx)), revision: saved.revision });
  });
}

async function file(ctx: AuthContext, request: FunctionRequest): Promise<Answer> {
  const now_ms = ctx.clock.now_ms();
  const check = check_photo_link(settings_of(ctx).link_secret, request.params, now_ms);
  if (!check.ok) throw refused(check.expired ? LINK_EXPIRED : LINK_INVALID);
  const found = await company_transaction(ctx, request, null, (client) =>
    client.query<{ content_type: string; bytes: Buffer }>(
      'SELECT content_type, bytes FROM private.photo_report_photos WHERE id = $1',
      [check.photo_id],
    ),
  );
  const row = found.rows[0];
  if (!row) throw not_found('This photo was removed from its report.');
  const remaining_s = Math.max(0, Math.floor((Number(request.params.get('expires')) * 1000 - now_ms) / 1000));
  return {
    status: 200,
    headers: {
      'Content-Type': row.content_type,
      'Cache-Control': `private, max-age=${remaining_s}`,
      'Content-Disposition': 'inline',
    },
    body: row.bytes,
  };
}

async function draft(ctx: AuthContext, request: FunctionRequest): Promise<Answer> {
  const fields = body_fields(request);
  const input = { report_id: report_id_of(fields.report_id), revision: revision_of(fields.revision), payload: {} };
  const drafter = settings_of(ctx).drafter;
  // The report is read in one short transaction; the drafter is asked outside it.
  const { row, photos } = await as_caller(ctx, request, async (client, caller) => {
    const row = await editable_draft(client, caller, input);
    return { row, photos: await report_photos(client, row.id) };
  });
  if (!drafter) throw new ApiError(503, 'not_configured', NOT_CONFIGURED);
  if (photos.length === 0) throw bad_request(NEEDS_PHOTO);
  const sources = row.source_records.map((s) => ({
    label: String(s.label ?? ''),
    source_key: String(s.source_key ?? ''),
    version: Number(s.version ?? 0),
  }));
  const suggestion = await drafter({
    report_id: row.id,
    title: row.content.title,
    technician_notes: row.content.technician_notes,
    photos: photos.map((p) => ({ id: p.id, stage: p.stage, caption: p.caption })),
    sources,
  });
  let checked;
  try {
    checked = checked_content({ ...suggestion, title: row.content.title }, new Set(photos.map((p) => p.id)));
  } catch (error) {
    if (error instanceof ContentError) throw new ApiError(502, 'drafter_failed', DRAFTER_FAILED);
    throw error;
  }
  const { customer_summary, findings, follow_up, limitations, materials } = checked;
  return json_answer(200, {
    draft: { customer_summary, findings, follow_up, limitations, materials },
    sourceRecords: sources,
  });
}

type Operation = (ctx: AuthContext, request: FunctionRequest) => Promise<Answer>;

const OPERATIONS = new Map<string, Operation>([
  ['GET reports', reports],
  ['GET report', report],
  ['POST command', run_action],
  ['POST workflow', run_action],
  ['POST draft', draft],
  ['POST photo', photo],
  ['GET file', file],
]);

/** `path` is the function's own path, after "vision-api/". */
export function vision_api(ctx: AuthContext, request: FunctionRequest, path: string): Promise<Answer> {
  const operation = OPERATIONS.get(`${request.method} ${path.replace(/\/+$/, '')}`);
  if (!operation) throw not_found('Unknown photo report request.');
  return operation(ctx, request);
}

/** Whether a request is a photo link, which a browser opens without the publishable key. */
export const is_photo_link = (method: string, path: string) => method === 'GET' && path === 'vision-api/file';
/** The refusal of an upload whose body passed its limit, in the photo's own words. */
export function photo_too_large(error: unknown): never {
  if (error instanceof ApiError && error.status === 413)
    throw new ApiError(413, 'too_large', PHOTO_TOO_LARGE, null, null, { Connection: 'close' });
  throw error;
}

/** Whether a request is a photo upload, whose body is a form rather than JSON. */
export const is_photo_upload = (method: string, path: string) => method === 'POST' && path === 'vision-api/photo';
