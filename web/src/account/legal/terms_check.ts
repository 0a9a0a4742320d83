// Whether the signed-in user has accepted the current service terms, and accepting them: the
// steps of the service-terms gate, apart from its screens.
import { call_legal_command, LegalRequestError } from './legal_command';
import { legal_acceptance_payload } from './legal_documents';
import { has_valid_legal_receipt, receipt_matches_current_documents, store_legal_receipt } from './legal_receipts';

export const TERMS_CHANGED_MESSAGE = 'The service terms have changed. Refresh this page before continuing.';
export const TERMS_CHECK_FAILED_MESSAGE = 'Could not check the saved terms.';
export const ACCEPTANCE_NOT_CONFIRMED_MESSAGE = 'Acceptance was not confirmed. Please retry.';
export const ACCEPTANCE_NOT_SAVED_MESSAGE = 'Acceptance was not saved.';

export type TermsCheck = { accepted: true } | { accepted: false; message: string };

const message_of = (error: unknown, fallback: string) => (error instanceof Error && error.message.trim()) || fallback;

/**
 * Asks the legal service for the user's receipt and keeps it. When the service cannot be reached,
 * a receipt of the current documents kept from an earlier check lets the user through.
 */
export async function check_service_terms(user_id: string): Promise<TermsCheck> {
  try {
    const receipt = await call_legal_command('status');
    store_legal_receipt(user_id, receipt);
    if (!receipt_matches_current_documents(receipt)) throw new Error(TERMS_CHANGED_MESSAGE);
    return receipt.accepted ? { accepted: true } : { accepted: false, message: '' };
  } catch (error) {
    if (error instanceof LegalRequestError && error.unavailable && has_valid_legal_receipt(user_id))
      return { accepted: true };
    return { accepted: false, message: message_of(error, TERMS_CHECK_FAILED_MESSAGE) };
  }
}

/** Accepts the current terms; fails with the sentence to show when that was not confirmed. */
export async function accept_service_terms(user_id: string): Promise<void> {
  let receipt;
  try {
    receipt = await call_legal_command('accept', legal_acceptance_payload());
  } catch (error) {
    throw new Error(message_of(error, ACCEPTANCE_NOT_SAVED_MESSAGE));
  }
  if (!receipt.accepted || !receipt_matches_current_documents(receipt))
    throw new Error(ACCEPTANCE_NOT_CONFIRMED_MESSAGE);
  store_legal_receipt(user_id, receipt);
}
