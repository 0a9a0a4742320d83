// Failures as the page reads them: a status and a body {code, message, details, hint}.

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

interface DatabaseError {
  code?: string;
  message?: string;
  detail?: string;
  hint?: string;
}

const STATUS_BY_CODE: Record<string, number> = {
  '23P01': 409, // exclusion constraint (overlapping appointment)
  '23505': 409, // unique violation
  '23503': 409, // foreign key violation
  '42501': 403, // insufficient privilege, row-level security
  '23502': 400, // not null
  '23514': 400, // check constraint
  '22P02': 400, // invalid text representation
  '22023': 400, // invalid parameter value
  '22001': 400, // value too long
  '22003': 400, // numeric out of range
  '22007': 400, // invalid date/time
  '42703': 400, // undefined column
  '40001': 503, // serialization failure: retry
  '40P01': 503, // deadlock: retry
  '55000': 409, // object not in prerequisite state
};

/** Maps an error of the database to the answer; anything unexpected is a 500 without internals. */
export function from_database_error(error: unknown, signed_in: boolean): ApiError {
  if (error instanceof ApiError) return error;
  const e = (error ?? {}) as DatabaseError;
  const code = typeof e.code === 'string' ? e.code : '';
  let status = STATUS_BY_CODE[code];
  if (status === 403 && !signed_in) status = 401;
  if (status === undefined) {
    // Errors raised by our procedures with their own SQLSTATE class 22/23/42 are refusals too.
    if (/^(22|23)/.test(code)) status = 400;
    else return new ApiError(500, code || 'PGRST000', 'The backend could not complete the request.');
  }
  return new ApiError(status, code, e.message ?? 'Request refused.', e.detail ?? null, e.hint ?? null);
}
