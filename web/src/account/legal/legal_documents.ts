// The legal documents built into the page: their set, identity and versions. The texts and their
// SHA-256 come from the build (web/vite/built_facts.ts), which hashes the same files that the
// hosted backend publishes, so that an acceptance proves which texts were shown.
import built from 'virtual:ostrabel/legal-documents';

export interface LegalDocument {
  id: string;
  title: string;
  version: string;
  /** YYYY-MM-DD */
  effectiveDate: string;
  /** The SHA-256 of the body's UTF-8 text, 64 lower-case hex digits. */
  sha256: string;
  body: string;
}

export const legal_document_set_version = '1.0.0';

const SET: readonly Omit<LegalDocument, 'sha256' | 'body'>[] = [
  { id: 'terms', title: 'Terms of Service', version: '1.0.0', effectiveDate: '2026-09-16' },
  { id: 'privacy', title: 'Privacy Notice', version: '1.0.0', effectiveDate: '2026-09-16' },
  { id: 'cookies', title: 'Cookie and Browser Storage Notice', version: '1.0.0', effectiveDate: '2026-09-16' },
  { id: 'license', title: 'Desktop License Agreement', version: '1.1.0', effectiveDate: '2026-09-22' },
];

/** The documents that accepting the service terms covers. */
const ACCEPTANCE_SUBSET = ['terms', 'privacy', 'cookies'] as const;

export const LEGAL_DOCUMENTS: readonly LegalDocument[] = SET.map((document) => {
  const text = built[document.id];
  if (!text) throw new Error(`The legal document ${document.id} is missing from this build.`);
  return { ...document, sha256: text.sha256, body: text.body };
});

export function legal_document(id: string): LegalDocument | null {
  return LEGAL_DOCUMENTS.find((document) => document.id === id) ?? null;
}

/** Each document of the acceptance subset by id, mapped to its SHA-256. */
export const legal_acceptance_documents: Readonly<Record<string, string>> = Object.fromEntries(
  ACCEPTANCE_SUBSET.map((id) => [id, legal_document(id)!.sha256]),
);

export interface LegalAcceptancePayload {
  version: string;
  documents: Record<string, string>;
  adult: true;
  terms: true;
}

/** What the page sends when the user accepts the current service terms. */
export function legal_acceptance_payload(): LegalAcceptancePayload {
  return {
    version: legal_document_set_version,
    documents: { ...legal_acceptance_documents },
    adult: true,
    terms: true,
  };
}
