import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

interface LegalStub {
  answer: unknown;
  failure: Error | null;
  calls: unknown[][];
}
const legal = vi.hoisted((): LegalStub => ({ answer: null, failure: null, calls: [] }));
vi.mock('./legal_command', async (original) => {
  const real = await original<typeof import('./legal_command')>();
  return {
    ...real,
    call_legal_command: async (...args: unknown[]) => {
      legal.calls.push(args);
      if (legal.failure) throw legal.failure;
      return legal.answer;
    },
  };
});

import { LegalRequestError } from './legal_command';
import { legal_acceptance_documents, legal_document_set_version } from './legal_documents';
import { has_valid_legal_receipt, type LegalReceipt } from './legal_receipts';
import { accept_service_terms, check_service_terms } from './terms_check';

const current = (changes: Partial<LegalReceipt> = {}): LegalReceipt => ({
  accepted: true,
  accepted_at: '2026-12-01T10:00:00Z',
  version: legal_document_set_version,
  documents: { ...legal_acceptance_documents },
  ...changes,
});

beforeEach(() => {
  legal.answer = null;
  legal.failure = null;
  legal.calls.length = 0;
});
afterEach(() => window.localStorage.clear());

describe('check_service_terms', () => {
  it('lets a user through who accepted the current documents, and keeps the receipt', async () => {
    legal.answer = current();
    expect(await check_service_terms('user-1')).toEqual({ accepted: true });
    expect(has_valid_legal_receipt('user-1')).toBe(true);
    expect(has_valid_legal_receipt('user-2')).toBe(false);
  });

  it('asks a user who has not accepted, with no message', async () => {
    legal.answer = current({ accepted: false, accepted_at: null });
    expect(await check_service_terms('user-1')).toEqual({ accepted: false, message: '' });
  });

  it.each([
    ['an older set version', current({ version: '0.9.0' })],
    ['a changed document', current({ documents: { ...legal_acceptance_documents, terms: 'b'.repeat(64) } })],
    ['a document missing', current({ documents: { terms: legal_acceptance_documents.terms } })],
  ])('asks for a refresh after a receipt of %s', async (_name, receipt) => {
    legal.answer = receipt;
    expect(await check_service_terms('user-1')).toEqual({
      accepted: false,
      message: 'The service terms have changed. Refresh this page before continuing.',
    });
  });

  it('lets through while the service is down only a user with a kept receipt of the current documents', async () => {
    legal.failure = new LegalRequestError('The connection is unavailable.', true);
    expect(await check_service_terms('user-1')).toEqual({ accepted: false, message: 'The connection is unavailable.' });
    legal.failure = null;
    legal.answer = current();
    await check_service_terms('user-1');
    legal.failure = new LegalRequestError('The connection is unavailable.', true);
    expect(await check_service_terms('user-1')).toEqual({ accepted: true });
    // A refusal by the service is not an outage: the kept receipt does not count.
    legal.failure = new LegalRequestError('Not allowed.', false);
    expect(await check_service_terms('user-1')).toEqual({ accepted: false, message: 'Not allowed.' });
  });
});

describe('accept_service_terms', () => {
  it('sends the set version and the hash of each accepted document', async () => {
    legal.answer = current();
    await accept_service_terms('user-1');
    expect(legal.calls[0]).toEqual([
      'accept',
      { version: legal_document_set_version, documents: legal_acceptance_documents, adult: true, terms: true },
    ]);
    expect(Object.keys(legal_acceptance_documents).sort()).toEqual(['cookies', 'privacy', 'terms']);
    for (const hash of Object.values(legal_acceptance_documents)) expect(hash).toMatch(/^[0-9a-f]{64}$/);
  });

  it('fails when the answer does not confirm the current documents', async () => {
    legal.answer = current({ version: '0.9.0' });
    await expect(accept_service_terms('user-1')).rejects.toThrow('Acceptance was not confirmed. Please retry.');
    expect(has_valid_legal_receipt('user-1')).toBe(false);
  });

  it("fails with the service's sentence when the call fails", async () => {
    legal.failure = new LegalRequestError('Your request has not been confirmed. Retry or contact support.', false);
    await expect(accept_service_terms('user-1')).rejects.toThrow(
      'Your request has not been confirmed. Retry or contact support.',
    );
  });
});
