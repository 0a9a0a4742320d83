// What the company functions share: their request, the fields of their JSON bodies, their
// refusals ({code, message}) and their transactions, run as the company-access role in the
// caller's share of the connections.
import type pg from 'pg';
import { ApiError } from '../errors.js';
import type { AuthContext } from '../auth/context.js';
import type { AccessClaims } from '../auth/jwt.js';
import type { JsonBody } from '../http/json_body.js';

export interface FunctionRequest {
  method: string;
  /** The part after /functions/v1/: the function's name, then its own path. */
  path: string;
  params: URLSearchParams;
  body: JsonBody | undefined;
  /** The bytes of a body that is not JSON (a form upload), with its content type. */
  raw?: { bytes: Buffer; content_type: string };
  claims: AccessClaims | null;
  /** Whose share of the database connections the request draws on. */
  tenant: string;
  /** The caller's network address. */
  client: string;
  now_ms: number;
}

export const bad_request = (message: string) => new ApiError(400, 'validation_failed', message);
export const refused = (message: string) => new ApiError(403, 'forbidden', message);
export const not_found = (message: string) => new ApiError(404, 'not_found', message);
export const conflict = (message: string) => new ApiError(409, 'conflict', message);

/** The members of a JSON object body ({} without a body). */
export function body_fields(request: FunctionRequest): Record<string, unknown> {
  if (request.body === undefined) return {};
  const value = request.body.value;
  if (value === null || typeof value !== 'object' || Array.isArray(value))
    throw bad_request('The request body must be a JSON object.');
  return value as Record<string, unknown>;
}

/** A text member, or null when absent or not text (numbers are not taken for texts). */
export function text_in(fields: Record<string, unknown>, key: string): string | null {
  const value = fields[key];
  return typeof value === 'string' ? value : null;
}

const MAX_ID_LENGTH = 200;

/** The business a request names (trimmed, non-empty). */
export function workspace_id(value: string | null): string {
  const id = (value ?? '').trim();
  if (id === '' || id.length > MAX_ID_LENGTH) throw bad_request('Choose a company.');
  return id;
}

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;

/** An id of an account, profile or computer, or null when it is not one. */
export function uuid_of(value: string | null): string | null {
  const id = (value ?? '').trim().toLowerCase();
  return UUID.test(id) ? id : null;
}

/** A name of a person or a computer: trimmed, 1 to 80 characters. */
export function name_of(value: string | null, what: string): string {
  const name = (value ?? '').trim().replace(/\s+/g, ' ');
  if (name === '' || name.length > 80) throw bad_request(`Enter ${what} of at most 80 characters.`);
  return name;
}

/** The claims of a signed-in caller, else a 401 with the function's sentence. */
export function signed_in(request: FunctionRequest, message: string): AccessClaims {
  if (!request.claims) throw new ApiError(401, 'not_signed_in', message);
  return request.claims;
}

/**
 * One transaction of a company function. With claims, only while their session is still open;
 * calls that need no sign-in run without, so that a stale token sent along changes nothing.
 */
export function company_transaction<T>(
  ctx: AuthContext,
  request: FunctionRequest,
  claims: AccessClaims | null,
  work: (client: pg.PoolClient) => Promise<T>,
): Promise<T> {
  return ctx.db.transaction(
    { role: 'ostrabel_team', claims, tenant: request.tenant, now_ms: ctx.clock.now_ms() },
    work,
  );
}
