// The legal documents the page is built with, read from their texts: what a page sends when its
// user accepts the service terms.
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const DOCUMENTS_DIR = new URL('../../web/src/account/legal/documents/', import.meta.url);

/** The SHA-256 of a built-in document's text, as the page computes it when it is built. */
export function document_sha256(id: string): string {
  return createHash('sha256')
    .update(readFileSync(fileURLToPath(new URL(`${id}.md`, DOCUMENTS_DIR))))
    .digest('hex');
}

/** The documents that accepting the service terms covers. */
export const ACCEPTED_DOCUMENTS = {
  terms: document_sha256('terms'),
  privacy: document_sha256('privacy'),
  cookies: document_sha256('cookies'),
};

export const ACCEPTANCE = { version: '1.0.0', documents: ACCEPTED_DOCUMENTS, adult: true, terms: true };
