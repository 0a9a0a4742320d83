// The privacy request form's choices and texts.
import type { PrivacyRequest, PrivacyRequestKind } from './legal_command';

export const PRIVACY_REQUEST_KINDS: readonly { kind: PrivacyRequestKind; label: string }[] = [
  { kind: 'deletion', label: 'Delete information' },
  { kind: 'access', label: 'Access or export information' },
  { kind: 'correction', label: 'Correct information' },
  { kind: 'email_opt_out', label: 'Unsubscribe from marketing' },
  { kind: 'other', label: 'Other privacy request' },
];

export const PRIVACY_DETAIL_LIMIT = 2000;
export const PRIVACY_REQUEST_FAILED_MESSAGE =
  'The request was not confirmed. Retry with the same details or contact support.';

/** The kind the form starts with: an opt-out when the address asks for it, else deletion. */
export function initial_privacy_kind(query: string): PrivacyRequestKind {
  return new URLSearchParams(query).get('privacy') === 'email_opt_out' ? 'email_opt_out' : 'deletion';
}

/** The sentence shown once a request was received. */
export function privacy_request_received_text(request: PrivacyRequest): string {
  const result =
    request.kind === 'email_opt_out' && request.status === 'completed'
      ? request.response || 'Optional marketing email is suppressed.'
      : 'We have recorded your request; deletion or export is not yet complete.';
  return `Request received: ${request.id}. ${result}`;
}

/** One line of the list of saved requests. */
export function privacy_request_line(request: PrivacyRequest, format_date: (iso: string) => string): string {
  const date = request.received_at ? format_date(request.received_at) : '';
  return [request.kind.replaceAll('_', ' '), request.status, date, request.id].join(' · ');
}

/** A new id for a request: kept by the form until the user starts another request. */
export function new_privacy_request_id(): string {
  return crypto.randomUUID();
}
