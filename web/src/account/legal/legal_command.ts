// The legal service of the hosted backend (`rpc/legal_command`): the user's receipt, acceptance
// of the service terms, and privacy requests.
import { support_email_address } from '../../build_config';
import { HostedRequestError, hosted_rpc, is_cloud_enabled, text_field } from '../hosted';
import { current_session } from '../session';
import type { LegalAcceptancePayload } from './legal_documents';
import { read_legal_receipt, type LegalReceipt } from './legal_receipts';

export const LEGAL_UNREACHABLE_MESSAGE =
  'The connection is unavailable. Your request has not been confirmed. Retry or contact support.';
export const LEGAL_NOT_CONFIRMED_MESSAGE = 'Your request has not been confirmed. Retry or contact support.';

/** A legal request that failed; `unavailable` when the service could not answer it. */
export class LegalRequestError extends Error {
  readonly unavailable: boolean;

  constructor(message: string, unavailable: boolean) {
    super(message);
    this.name = 'LegalRequestError';
    this.unavailable = unavailable;
  }
}

export function sign_in_to_save_message(): string {
  const address = support_email_address();
  return `Sign in to save this request, or email ${address || 'support'}.`;
}

export type PrivacyRequestKind = 'deletion' | 'access' | 'correction' | 'email_opt_out' | 'other';

export interface PrivacyRequest {
  id: string;
  kind: string;
  detail: string;
  status: string;
  response: string | null;
  received_at: string;
}

export interface LegalActions {
  status: { payload: Record<string, never>; answer: LegalReceipt };
  accept: { payload: LegalAcceptancePayload; answer: LegalReceipt };
  requests: { payload: Record<string, never>; answer: PrivacyRequest[] };
  request: { payload: { id: string; kind: PrivacyRequestKind; detail: string }; answer: PrivacyRequest };
}

function read_privacy_request(value: unknown): PrivacyRequest {
  const r = value !== null && typeof value === 'object' ? (value as Record<string, unknown>) : {};
  const text = (key: string) => {
    const value = r[key];
    return typeof value === 'string' ? value : '';
  };
  return {
    id: text('id'),
    kind: text('kind'),
    detail: text('detail'),
    status: text('status'),
    response: typeof r.response === 'string' && r.response !== '' ? r.response : null,
    received_at: text('received_at'),
  };
}

const READERS: { [A in keyof LegalActions]: (value: unknown) => LegalActions[A]['answer'] } = {
  status: read_legal_receipt,
  accept: read_legal_receipt,
  requests: (value) => (Array.isArray(value) ? value.map(read_privacy_request) : []),
  request: read_privacy_request,
};

/** Calls the legal service for the signed-in user. */
export async function call_legal_command<A extends keyof LegalActions>(
  action: A,
  payload?: LegalActions[A]['payload'],
): Promise<LegalActions[A]['answer']> {
  const session = is_cloud_enabled() ? await current_session() : null;
  if (!session?.access_token) throw new LegalRequestError(sign_in_to_save_message(), false);
  let answer: unknown;
  try {
    answer = await hosted_rpc('legal_command', { p_action: action, p_payload: payload ?? {} }, session);
  } catch (error) {
    if (error instanceof HostedRequestError) {
      const message = text_field(error.body, 'message') || LEGAL_NOT_CONFIRMED_MESSAGE;
      throw new LegalRequestError(message, error.status >= 500);
    }
    throw new LegalRequestError(LEGAL_UNREACHABLE_MESSAGE, true);
  }
  return READERS[action](answer);
}
