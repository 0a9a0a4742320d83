// Refusals as the page reads them: a status and a body {code, message, details, hint}. The
// message is a sentence of this system: the database's own wording (which names tables,
// constraints and policies) never reaches a caller; the texts that this system's procedures
// raise themselves do.

export interface ErrorBody {
  code: string;
  message: string;
  details: string | null;
  hint: string | null;
}

export class ApiError extends Error {
  constructor(
    readonly status: number,
    readonly code: string,
    message: string,
    readonly details: string | null = null,
    readonly hint: string | null = null,
    /** Headers the answer carries (Retry-After). */
    readonly headers: Record<string, string> = {},
  ) {
    super(message);
  }

  body(): ErrorBody {
    return { code: this.code, message: this.message, details: this.details, hint: this.hint };
  }
}

/** A query form the gateway does not speak. */
export function bad_query(message: string, details: string | null = null): ApiError {
  return new ApiError(400, 'PGRST100', message, details, 'Only the query forms of this system are served.');
}

export const UNEXPECTED_MESSAGE = 'The backend could not complete the request.';
export const CONNECTION_LOST_MESSAGE = 'The cloud service lost its connection to the database. Try again in a moment.';
export const COLLISION_MESSAGE = 'This change collided with another one made at the same moment. Try again.';
export const TOO_SLOW_MESSAGE = 'The request took too long and was stopped. Try again in a moment.';
export const OVERLAP_MESSAGE = 'This employee already has an overlapping appointment (calendar_employee_no_overlap).';

interface DatabaseError {
  code?: string;
  message?: string;
  detail?: string;
  hint?: string;
  routine?: string;
  constraint?: string;
}

interface Refusal {
  status: number;
  message: string;
}

/** The answer to each refusal of the database, by SQLSTATE. */
const REFUSALS: Record<string, Refusal> = {
  '23505': { status: 409, message: 'A record with the same key already exists.' },
  '23503': { status: 409, message: 'This change refers to a record that is not in this business.' },
  '23P01': { status: 409, message: 'This change overlaps another record.' },
  '42501': { status: 403, message: 'You do not have permission to make this change in this business.' },
  '23502': { status: 400, message: 'A required value is missing.' },
  '23514': { status: 400, message: 'A value is not allowed here.' },
  '22P02': { status: 400, message: 'A value is not in the form this field takes.' },
  '22023': { status: 400, message: 'A value is not allowed here.' },
  '22001': { status: 400, message: 'A value is too long.' },
  '22003': { status: 400, message: 'A number is out of range.' },
  '22007': { status: 400, message: 'A date or time is not valid.' },
  '22008': { status: 400, message: 'A date or time is out of range.' },
  '42703': { status: 400, message: 'A column is not known.' },
  '55000': { status: 409, message: 'This record cannot be changed in its current state.' },
  '40001': { status: 503, message: COLLISION_MESSAGE },
  '40P01': { status: 503, message: COLLISION_MESSAGE },
  '57014': { status: 503, message: TOO_SLOW_MESSAGE },
};

/** Refusals of a whole class of SQLSTATEs, where no code of its own is listed. */
const CLASS_REFUSALS: Record<string, Refusal> = {
  '22': { status: 400, message: 'A value is not in the form this field takes.' },
  '23': { status: 409, message: 'This change conflicts with another record.' },
  // Program limits: a key too long to index, a value too deeply nested.
  '54': { status: 400, message: 'A value is too large.' },
};

/**
 * SQLSTATEs of a connection that is gone or cannot be had: the server shut the session down,
 * is starting or stopping, has no room, or the socket failed.
 */
export function is_connection_failure(error: unknown): boolean {
  const e = (error ?? {}) as { code?: unknown; message?: unknown };
  const code = typeof e.code === 'string' ? e.code : '';
  if (/^(08|57P)/.test(code) || code === '53300') return true;
  if (['ECONNREFUSED', 'ECONNRESET', 'ENOENT', 'EPIPE', 'ETIMEDOUT'].includes(code)) return true;
  const message = typeof e.message === 'string' ? e.message : '';
  return /Connection terminated|connection is closed|Client has encountered a connection error|not queryable/i.test(
    message,
  );
}

export function connection_lost(): ApiError {
  return new ApiError(503, '08006', CONNECTION_LOST_MESSAGE);
}

/** Whether the database raised it from one of this system's procedures (RAISE), in its own words. */
function raised_by_procedure(e: DatabaseError): boolean {
  return e.routine === 'exec_stmt_raise';
}

/** Maps an error of the database to the answer; anything unexpected is a 500 without internals. */
export function from_database_error(error: unknown, signed_in: boolean): ApiError {
  if (error instanceof ApiError) return error;
  if (is_connection_failure(error)) return connection_lost();
  const e = (error ?? {}) as DatabaseError;
  const code = typeof e.code === 'string' ? e.code : '';
  const refusal = REFUSALS[code] ?? CLASS_REFUSALS[code.slice(0, 2)];
  if (!refusal) return new ApiError(500, code || 'PGRST000', UNEXPECTED_MESSAGE);
  const status = refusal.status === 403 && !signed_in ? 401 : refusal.status;
  if (raised_by_procedure(e) && e.message) {
    return new ApiError(status, code, e.message, e.detail ?? null, e.hint ?? null);
  }
  const message =
    code === '23P01' && e.constraint === 'calendar_employee_no_overlap' ? OVERLAP_MESSAGE : refusal.message;
  return new ApiError(status, code, message);
}
