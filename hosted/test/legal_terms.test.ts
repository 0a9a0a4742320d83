// rpc/legal_command: acceptance of the published service terms, receipts and privacy requests.
import { beforeEach, describe, expect, it } from 'vitest';
import { PASSWORD, use_backend } from './harness.js';
import { ACCEPTANCE, ACCEPTED_DOCUMENTS, document_sha256 } from './legal.js';

const backend = use_backend();
let token = '';
let other = '';

beforeEach(async () => {
  await backend.seed({
    users: [
      { email: 'ada@example.test', password: PASSWORD },
      { email: 'bo@example.test', password: PASSWORD },
    ],
  });
  token = await backend.token('ada@example.test');
  other = await backend.token('bo@example.test');
});

const legal = (action: string, payload: unknown = {}, as = token) =>
  backend.call('POST', '/rest/v1/rpc/legal_command', { token: as, body: { p_action: action, p_payload: payload } });
const acceptances = () => backend.sql('SELECT count(*)::int AS n FROM private.legal_acceptances');

/** Publishes other texts for the length of `work`, as a later migration would. */
async function with_changed_terms(work: () => Promise<void>): Promise<void> {
  await backend.sql("UPDATE private.legal_documents SET sha256 = repeat('e', 64) WHERE id = 'terms'");
  try {
    await work();
  } finally {
    await backend.sql('UPDATE private.legal_documents SET sha256 = $1 WHERE id = $2', [
      document_sha256('terms'),
      'terms',
    ]);
  }
}

describe('published documents', () => {
  it('are the texts the page is built with', async () => {
    const rows = await backend.sql(
      'SELECT id, version, sha256, in_acceptance FROM private.legal_documents ORDER BY id',
    );
    expect(rows).toEqual([
      { id: 'cookies', version: '1.0.0', sha256: document_sha256('cookies'), in_acceptance: true },
      { id: 'license', version: '1.1.0', sha256: document_sha256('license'), in_acceptance: false },
      { id: 'privacy', version: '1.0.0', sha256: document_sha256('privacy'), in_acceptance: true },
      { id: 'terms', version: '1.0.0', sha256: document_sha256('terms'), in_acceptance: true },
    ]);
  });
});

describe('acceptance', () => {
  it('a user who accepted nothing gets a receipt naming the published documents, not accepted', async () => {
    const reply = await legal('status');
    expect([reply.status, reply.body]).toEqual([
      200,
      { accepted: false, accepted_at: null, version: '1.0.0', documents: ACCEPTED_DOCUMENTS },
    ]);
  });

  it('accepting the published documents answers the receipt, which status repeats', async () => {
    const accepted = await legal('accept', ACCEPTANCE);
    expect(accepted.status).toBe(200);
    expect(accepted.body).toEqual({
      accepted: true,
      accepted_at: expect.stringMatching(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/),
      version: '1.0.0',
      documents: ACCEPTED_DOCUMENTS,
    });
    expect((await legal('status')).body).toEqual(accepted.body);
    expect((await legal('status', {}, other)).body.accepted).toBe(false);
  });

  it.each([
    ['another hash of one document', { ...ACCEPTANCE, documents: { ...ACCEPTED_DOCUMENTS, privacy: 'f'.repeat(64) } }],
    ['another set version', { ...ACCEPTANCE, version: '0.9.0' }],
    ['a document left out', { ...ACCEPTANCE, documents: { terms: ACCEPTED_DOCUMENTS.terms } }],
    [
      'a document that acceptance does not cover',
      { ...ACCEPTANCE, documents: { ...ACCEPTED_DOCUMENTS, license: document_sha256('license') } },
    ],
  ])('an acceptance with %s is refused and records nothing', async (_case, payload) => {
    const reply = await legal('accept', payload);
    expect([reply.status, reply.body.message]).toEqual([
      400,
      'These are not the service terms published now. Refresh this page, review the current terms and accept them again.',
    ]);
    expect(await acceptances()).toEqual([{ n: 0 }]);
  });

  it.each([
    ['without the age confirmation', { ...ACCEPTANCE, adult: false }],
    ['without agreeing to the terms', { ...ACCEPTANCE, terms: 'yes' }],
    ['with a hash that is none', { ...ACCEPTANCE, documents: { ...ACCEPTED_DOCUMENTS, terms: 'x' } }],
  ])('an acceptance %s is refused as incomplete', async (_case, payload) => {
    const reply = await legal('accept', payload);
    expect(reply.status).toBe(400);
    expect(reply.body.message).toMatch(/^The acceptance (is incomplete|names a document it cannot prove)\./);
    expect(await acceptances()).toEqual([{ n: 0 }]);
  });

  it('once other terms are published, an earlier acceptance no longer counts', async () => {
    await legal('accept', ACCEPTANCE);
    await with_changed_terms(async () => {
      const status = await legal('status');
      expect(status.body).toMatchObject({ accepted: false, accepted_at: null });
      expect(status.body.documents.terms).toBe('e'.repeat(64));
      expect((await legal('accept', ACCEPTANCE)).status).toBe(400);
    });
    expect((await legal('status')).body.accepted).toBe(true);
  });

  it('a sign-up that accepts other documents is refused; one confirmed after the terms changed records nothing', async () => {
    const stale = await backend.call('POST', '/auth/v1/signup', {
      body: {
        email: 'cy@example.test',
        password: PASSWORD,
        data: { legal_acceptance: { ...ACCEPTANCE, version: '0.9.0' } },
      },
    });
    expect([stale.status, stale.body.error_code]).toEqual([422, 'validation_failed']);
    expect(await backend.sql("SELECT 1 FROM auth.users WHERE email = 'cy@example.test'")).toEqual([]);

    await backend.call('POST', '/auth/v1/signup', {
      body: { email: 'cy@example.test', password: PASSWORD, data: { legal_acceptance: ACCEPTANCE } },
    });
    const [letter] = (await backend.control('GET', 'mail?to=cy%40example.test')).body as { link: string }[];
    await with_changed_terms(async () => {
      const followed = await backend.call('GET', new URL(letter.link).pathname + new URL(letter.link).search, {
        no_key: true,
      });
      expect(followed.status).toBe(303);
      const fragment = new URLSearchParams(new URL(followed.headers.location).hash.slice(1));
      expect((await legal('status', {}, fragment.get('access_token')!)).body.accepted).toBe(false);
    });
    expect(await acceptances()).toEqual([{ n: 0 }]);
  });
});

describe('privacy requests', () => {
  const request = (id: string, kind = 'access', detail: unknown = 'Everything about me') => ({ id, kind, detail });

  it('a request is received once by its id; a retry answers what the first one did', async () => {
    const id = '0b6f7d1c-1111-4aaa-8bbb-000000000001';
    const first = await legal('request', request(id));
    expect(first.body).toEqual({
      id,
      kind: 'access',
      detail: 'Everything about me',
      status: 'received',
      response: null,
      received_at: expect.any(String),
    });
    expect((await legal('request', request(id))).body).toEqual(first.body);
    expect((await legal('requests')).body).toEqual([first.body]);
  });

  it('an opt-out from marketing is completed at once', async () => {
    const reply = await legal('request', request('0b6f7d1c-1111-4aaa-8bbb-000000000002', 'email_opt_out', null));
    expect(reply.body).toMatchObject({
      kind: 'email_opt_out',
      status: 'completed',
      response: 'Optional marketing email is suppressed.',
      detail: '',
    });
  });

  it('an id sent again with other details is refused; an id of another account is not theirs to use', async () => {
    const id = '0b6f7d1c-1111-4aaa-8bbb-000000000003';
    await legal('request', request(id));
    const changed = await legal('request', request(id, 'deletion'));
    expect([changed.status, changed.body.message]).toEqual([409, 'This request was already sent with different details.']);
    const stranger = await legal('request', request(id), other);
    expect([stranger.status, stranger.body.message]).toEqual([
      403,
      'This request id belongs to another account or business.',
    ]);
    expect((await legal('requests', {}, other)).body).toEqual([]);
  });

  it.each([
    ['no id', { kind: 'access' }],
    ['a short id', request('abc')],
    ['an unknown kind', request('0b6f7d1c-1111-4aaa-8bbb-000000000004', 'everything')],
    ['details over 2,000 characters', request('0b6f7d1c-1111-4aaa-8bbb-000000000005', 'other', 'x'.repeat(2001))],
    ['details that are no text', request('0b6f7d1c-1111-4aaa-8bbb-000000000006', 'other', 42)],
  ])('a request with %s is refused and records nothing', async (_case, payload) => {
    const reply = await legal('request', payload);
    expect([reply.status, reply.body.message]).toEqual([
      400,
      'The privacy request is incomplete. Choose a request type and keep the details under 2,000 characters.',
    ]);
    expect((await legal('requests')).body).toEqual([]);
  });

  it('details of exactly 2,000 characters are taken', async () => {
    const reply = await legal('request', request('0b6f7d1c-1111-4aaa-8bbb-000000000007', 'other', 'x'.repeat(2000)));
    expect(reply.status).toBe(200);
  });

  it('nothing is answered to a caller who is not signed in', async () => {
    const reply = await backend.call('POST', '/rest/v1/rpc/legal_command', { body: { p_action: 'status' } });
    expect(reply.status).toBe(401);
  });
});
