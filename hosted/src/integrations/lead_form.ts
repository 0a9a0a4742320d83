// POST /functions/v1/lead-form: a contact form on a business's own web site files a lead. Any site
// may post (the answer allows every origin and no credentials): the business's form key is what
// admits a post. A body is at most 16 KB; posts are limited per client address and per key; a
// post whose honeypot field a person would leave empty is answered as accepted and dropped.
import { randomUUID } from 'node:crypto';
import type { IncomingMessage } from 'node:http';
import { attempts, type AttemptPolicy } from '../auth/attempts.js';
import type { AuthContext } from '../auth/context.js';
import { ApiError } from '../errors.js';
import { json_answer, type Answer } from '../http/answer.js';
import { read_body } from '../http/body.js';
import { sha256_hex } from './provider_access.js';

export const LEAD_FORM_BYTES = 16 * 1024;
export const LEAD_FORM_REFUSED = 'This lead form is not connected to a business.';
export const LEAD_FORM_INCOMPLETE = 'Enter a name and an e-mail address or phone number.';
export const LEAD_FORM_BUSY = 'Too many form submissions. Try again later.';
export const LEAD_FORM_NOT_JSON = 'Send the form as a JSON object.';

/** Posts from one client address, and to one form key, before a pause. */
export const CLIENT_POLICY: AttemptPolicy = { max: 10, window_s: 600, lockout_s: 600 };
export const KEY_POLICY: AttemptPolicy = { max: 60, window_s: 600, lockout_s: 300 };

const FIELD_LIMIT = 500;
const MESSAGE_LIMIT = 5000;

const CORS: Record<string, string> = {
  'Access-Control-Allow-Origin': '*',
  'Access-Control-Allow-Methods': 'POST, OPTIONS',
  'Access-Control-Allow-Headers': 'content-type',
  'Access-Control-Max-Age': '600',
};

interface LeadPost {
  workspace_id: string;
  form_key: string;
  fields: Record<string, string>;
  honeypot: string;
}

function read_post(buffer: Buffer): LeadPost {
  let value: unknown;
  try {
    value = JSON.parse(buffer.toString('utf8'));
  } catch {
    throw new ApiError(400, 'validation_failed', LEAD_FORM_NOT_JSON);
  }
  if (typeof value !== 'object' || value === null || Array.isArray(value))
    throw new ApiError(400, 'validation_failed', LEAD_FORM_NOT_JSON);
  const post = value as Record<string, unknown>;
  const field = (key: string, limit = FIELD_LIMIT) =>
    typeof post[key] === 'string' ? (post[key] as string).trim().slice(0, limit) : '';
  return {
    workspace_id: field('workspaceId', 200),
    form_key: field('formKey', 200),
    fields: {
      name: field('name'),
      company: field('company'),
      email: field('email'),
      phone: field('phone'),
      service: field('service'),
      message: field('message', MESSAGE_LIMIT),
    },
    honeypot: field('honeypot'),
  };
}

function lead_record(fields: Record<string, string>) {
  return {
    id: `rec_lead_${randomUUID()}`,
    module_id: 'leads',
    data: {
      lead: fields.service ? `${fields.name} · ${fields.service}` : fields.name,
      contact_name: fields.name,
      company: fields.company,
      email: fields.email,
      phone: fields.phone,
      service: fields.service,
      notes: fields.message,
      source: 'Website',
      stage: 'New',
    },
  };
}

async function file_lead(ctx: AuthContext, request: IncomingMessage, client: string): Promise<Answer> {
  const post = read_post(await read_body(request, LEAD_FORM_BYTES));
  const now_ms = ctx.clock.now_ms();
  const spec = { role: 'ostrabel_team' as const, claims: null, tenant: `client:${client}`, now_ms };
  const outcome = await ctx.db.transaction(spec, async (db) => {
    // Every post counts against its client, known key or not, so that keys cannot be guessed fast.
    if (await attempts.count(db, { kind: 'lead-form:client', key: client, policy: CLIENT_POLICY }, now_ms))
      return 'busy';
    const key_hash = sha256_hex(post.form_key);
    const found = await db.query(
      `SELECT 1 FROM private.integration_connections
       WHERE credential_hash = $1 AND workspace_id = $2 AND provider = 'website' AND status = 'connected'`,
      [key_hash, post.workspace_id],
    );
    if (post.form_key === '' || found.rowCount !== 1) return 'refused';
    if (await attempts.count(db, { kind: 'lead-form:key', key: key_hash, policy: KEY_POLICY }, now_ms)) return 'busy';
    if (post.honeypot !== '') return 'dropped';
    const { name, email, phone } = post.fields;
    if (name === '' || (email === '' && phone === '')) return 'incomplete';
    await db.query('SELECT private.integration_write_records($1, $2::jsonb)', [
      post.workspace_id,
      JSON.stringify([lead_record(post.fields)]),
    ]);
    return 'filed';
  });
  if (outcome === 'busy') throw new ApiError(429, 'rate_limited', LEAD_FORM_BUSY);
  if (outcome === 'refused') throw new ApiError(403, 'forbidden', LEAD_FORM_REFUSED);
  if (outcome === 'incomplete') throw new ApiError(400, 'validation_failed', LEAD_FORM_INCOMPLETE);
  return json_answer(200, { accepted: true });
}

/** The lead form's answer to a preflight or a post, with its own cross-origin headers. */
export async function lead_form(ctx: AuthContext, request: IncomingMessage, client: string): Promise<Answer> {
  const with_cors = (answer: Answer): Answer => ({ ...answer, headers: { ...answer.headers, ...CORS } });
  if (request.method === 'OPTIONS') return with_cors({ status: 204, body: null });
  if (request.method !== 'POST')
    return with_cors(
      json_answer(405, { code: 'method_not_allowed', message: 'Post the form.' }, { Allow: 'POST, OPTIONS' }),
    );
  try {
    return with_cors(await file_lead(ctx, request, client));
  } catch (error) {
    if (error instanceof ApiError) return with_cors(json_answer(error.status, error.body(), error.headers));
    throw error;
  }
}
