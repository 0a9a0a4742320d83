// Failures of hosted requests. Each message is the sentence shown to the user.

export const FUTURE_TOKEN_MESSAGE =
  'Your sign-in could not be accepted yet because of a server timing issue. Wait a moment and try again.';

export const BOOKING_OVERLAP_MESSAGE =
  'This employee already has an overlapping appointment. Open Schedule and choose another employee or time.';

export const NOT_CONFIGURED_MESSAGE = 'The hosted backend is not configured for this build.';

/** A hosted answer that was not a success; `status` is the HTTP status, `code` the body's code. */
export class HostedRequestError extends Error {
  readonly status: number;
  readonly code: string;
  readonly body: unknown;

  constructor(message: string, status: number, body: unknown = null) {
    super(message);
    this.name = 'HostedRequestError';
    this.status = status;
    this.body = body;
    this.code = text_field(body, 'code');
  }
}

/** The backend refused an appointment that overlaps another of the same employee. */
export class BookingOverlapError extends HostedRequestError {
  constructor(status: number, body: unknown) {
    super(BOOKING_OVERLAP_MESSAGE, status, body);
    this.name = 'BookingOverlapError';
  }
}

/** The request got no answer within its time-out. */
export class HostedTimeoutError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'HostedTimeoutError';
  }
}

/** A text field of a JSON body, or "" when absent or not text. */
export function text_field(body: unknown, key: string): string {
  if (body === null || typeof body !== 'object') return '';
  const value = (body as Record<string, unknown>)[key];
  return typeof value === 'string' ? value : '';
}

/** A 401 whose body says the access token was issued "in the future" (server clock skew). */
export function is_future_token_answer(status: number, body: unknown): boolean {
  return (
    status === 401 &&
    text_field(body, 'code') === 'PGRST303' &&
    /^jwt issued at future\.?$/i.test(text_field(body, 'message').trim())
  );
}

/** The error of a failed table or procedure request. */
export function rest_failure(status: number, body: unknown): HostedRequestError {
  if (text_field(body, 'code') === '23P01' && text_field(body, 'message').includes('calendar_employee_no_overlap')) {
    return new BookingOverlapError(status, body);
  }
  if (is_future_token_answer(status, body)) return new HostedRequestError(FUTURE_TOKEN_MESSAGE, status, body);
  const message = text_field(body, 'message') || text_field(body, 'details') || `Cloud request failed (${status}).`;
  return new HostedRequestError(message, status, body);
}
