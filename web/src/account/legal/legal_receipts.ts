// The record of a user's acceptance of the current service terms, as the legal service answers
// it and as the page keeps it per user, so that a user who accepted can keep working while the
// service cannot be reached.
import { legal_acceptance_documents, legal_document_set_version } from './legal_documents';

export interface LegalReceipt {
  accepted: boolean;
  accepted_at: string | null;
  version: string | null;
  documents: Record<string, string>;
}

export const LEGAL_RECEIPT_PREFIX = 'ostrabel.legal-receipt.';

/** The answer of the service read as a receipt; anything unreadable reads as not accepted. */
export function read_legal_receipt(value: unknown): LegalReceipt {
  const record = value !== null && typeof value === 'object' ? (value as Record<string, unknown>) : {};
  const documents: Record<string, string> = {};
  if (record.documents !== null && typeof record.documents === 'object') {
    for (const [id, hash] of Object.entries(record.documents as Record<string, unknown>))
      if (typeof hash === 'string') documents[id] = hash;
  }
  return {
    accepted: record.accepted === true,
    accepted_at: typeof record.accepted_at === 'string' && record.accepted_at !== '' ? record.accepted_at : null,
    version: typeof record.version === 'string' ? record.version : null,
    documents,
  };
}

const sorted_pairs = (documents: Record<string, string>) =>
  JSON.stringify(Object.entries(documents).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)));

/** True when the receipt names this page's set version and exactly its accepted documents. */
export function receipt_matches_current_documents(receipt: LegalReceipt): boolean {
  return (
    receipt.version === legal_document_set_version &&
    sorted_pairs(receipt.documents) === sorted_pairs(legal_acceptance_documents)
  );
}

const is_valid = (receipt: LegalReceipt) =>
  receipt.accepted && receipt.accepted_at !== null && receipt_matches_current_documents(receipt);

/** Keeps an accepted, dated receipt of the current documents; removes the stored one otherwise. */
export function store_legal_receipt(user_id: string, receipt: LegalReceipt): void {
  if (!user_id) return;
  try {
    if (is_valid(receipt)) window.localStorage.setItem(LEGAL_RECEIPT_PREFIX + user_id, JSON.stringify(receipt));
    else window.localStorage.removeItem(LEGAL_RECEIPT_PREFIX + user_id);
  } catch {
    // Without storage the user is asked again when the service cannot be reached.
  }
}

/** Whether the user's stored receipt is accepted, dated and of the current documents. */
export function has_valid_legal_receipt(user_id: string): boolean {
  if (!user_id) return false;
  try {
    const text = window.localStorage.getItem(LEGAL_RECEIPT_PREFIX + user_id);
    return text !== null && is_valid(read_legal_receipt(JSON.parse(text)));
  } catch {
    return false;
  }
}
