// /auth/v1: grants, sign-up with acceptance, e-mail links, recovery, new password, sign-out.
import { beforeEach, describe, expect, it } from 'vitest';
import { PASSWORD, use_backend } from './harness.js';
import { ACCEPTANCE, ACCEPTED_DOCUMENTS as DOCS } from './legal.js';

const backend = use_backend();
const SITE = 'https://site.ostrabel.test/';

beforeEach(async () => {
  await backend.seed({
    users: [
      { email: 'ada@example.test', password: PASSWORD },
      { email: 'new@example.test', password: PASSWORD, confirmed: false },
    ],
  });
});


const grant = (body: unknown, type = 'password') => backend.call('POST', `/auth/v1/token?grant_type=${type}`, { body });
const mail = async (to: string) =>
  (await backend.control('GET', `mail?to=${encodeURIComponent(to)}`)).body as { kind: string; link: string | null }[];

/** Follows an e-mail link as the browser would and answers the fragment it lands on. */
async function follow(link: string): Promise<{ location: URL; fragment: URLSearchParams }> {
  const reply = await backend.call('GET', new URL(link).pathname + new URL(link).search, { no_key: true });
  expect(reply.status).toBe(303);
  const location = new URL(reply.headers.location);
  return { location, fragment: new URLSearchParams(location.hash.slice(1)) };
}

describe('password grant', () => {
  it('answers a session whose token names the user', async () => {
    const reply = await grant({ email: ' ADA@example.test ', password: PASSWORD });
    expect(reply.status).toBe(200);
    const session = reply.body;
    expect(session).toMatchObject({
      token_type: 'bearer',
      expires_in: 3600,
      user: { email: 'ada@example.test', app_metadata: { company_pin_profile: false } },
    });
    expect(session.expires_at - Math.floor(Date.now() / 1000)).toBeGreaterThan(3500);
    const claims = JSON.parse(Buffer.from(session.access_token.split('.')[1], 'base64url').toString());
    expect(claims.sub).toBe(session.user.id);
    expect(typeof session.refresh_token).toBe('string');
  });

  it.each([
    [
      'a wrong password',
      { email: 'ada@example.test', password: 'wrong password' },
      'invalid_grant',
      'Invalid login credentials',
    ],
    [
      'an unknown address',
      { email: 'nobody@example.test', password: PASSWORD },
      'invalid_grant',
      'Invalid login credentials',
    ],
    [
      'an unconfirmed address',
      { email: 'new@example.test', password: PASSWORD },
      'email_not_confirmed',
      'Email not confirmed',
    ],
  ])('refuses %s', async (_name, body, error, description) => {
    const reply = await grant(body);
    expect([reply.status, reply.body]).toEqual([400, { error, error_description: description }]);
  });

  it('the expiry follows the configured lifetime', async () => {
    await backend.control('POST', 'settings', { expires_in: 90 });
    const reply = await grant({ email: 'ada@example.test', password: PASSWORD });
    expect(reply.body.expires_in).toBe(90);
  });
});

describe('refresh grant', () => {
  it('answers a new session for the same user and session, and each refresh token works once', async () => {
    const first = (await grant({ email: 'ada@example.test', password: PASSWORD })).body;
    const second = await grant({ refresh_token: first.refresh_token }, 'refresh_token');
    expect(second.status).toBe(200);
    expect(second.body.user.id).toBe(first.user.id);
    expect(second.body.refresh_token).not.toBe(first.refresh_token);
    const reused = await grant({ refresh_token: first.refresh_token }, 'refresh_token');
    expect([reused.status, reused.body.error]).toEqual([400, 'invalid_grant']);
    expect((await grant({ refresh_token: second.body.refresh_token }, 'refresh_token')).status).toBe(200);
  });

  it('a signed-out session cannot be refreshed', async () => {
    const session = (await grant({ email: 'ada@example.test', password: PASSWORD })).body;
    await backend.call('POST', '/auth/v1/logout?scope=local', { token: session.access_token });
    const reply = await grant({ refresh_token: session.refresh_token }, 'refresh_token');
    expect([reply.status, reply.body.error]).toEqual([400, 'invalid_grant']);
  });

  it('refresh tokens are stored only as hashes', async () => {
    const session = (await grant({ email: 'ada@example.test', password: PASSWORD })).body;
    expect(
      await backend.sql('SELECT 1 FROM auth.refresh_tokens WHERE token_hash = $1', [session.refresh_token]),
    ).toEqual([]);
    expect(await backend.sql('SELECT 1 FROM auth.users WHERE password_hash = $1', [PASSWORD])).toEqual([]);
  });
});

describe('sign-up and confirmation', () => {
  it('creates an unconfirmed account, records the acceptance and mails a link that signs in', async () => {
    const reply = await backend.call('POST', `/auth/v1/signup?redirect_to=${encodeURIComponent(SITE)}`, {
      body: { email: 'sam@example.test', password: PASSWORD, data: { legal_acceptance: ACCEPTANCE } },
    });
    expect(reply.status).toBe(200);
    expect(reply.body.access_token).toBeUndefined();
    expect(reply.body.email).toBe('sam@example.test');
    expect((await grant({ email: 'sam@example.test', password: PASSWORD })).body.error).toBe('email_not_confirmed');
    const [letter] = await mail('sam@example.test');
    expect(letter.kind).toBe('signup');
    const { location, fragment } = await follow(letter.link!);
    expect(location.origin + location.pathname).toBe(SITE);
    expect(fragment.get('type')).toBe('signup');
    const user = await backend.call('GET', '/auth/v1/user', { token: fragment.get('access_token') });
    expect(user.body).toMatchObject({ id: reply.body.id, email: 'sam@example.test' });
    expect(user.body.email_confirmed_at).not.toBeNull();
    const receipt = await backend.call('POST', '/rest/v1/rpc/legal_command', {
      token: fragment.get('access_token'),
      body: { p_action: 'status', p_payload: {} },
    });
    expect(receipt.body).toMatchObject({ accepted: true, version: '1.0.0', documents: DOCS });
    expect((await grant({ email: 'sam@example.test', password: PASSWORD })).status).toBe(200);
  });

  it('a link works once, and not after it expired', async () => {
    await backend.call('POST', '/auth/v1/signup', { body: { email: 'sam@example.test', password: PASSWORD } });
    const [letter] = await mail('sam@example.test');
    expect((await follow(letter.link!)).fragment.has('access_token')).toBe(true);
    const again = await follow(letter.link!);
    expect(Object.fromEntries(again.fragment)).toEqual({
      error: 'access_denied',
      error_code: 'otp_expired',
      error_description: 'Email link is invalid or has expired',
    });

    await backend.call('POST', '/auth/v1/recover', { body: { email: 'ada@example.test' } });
    const [recovery] = await mail('ada@example.test');
    await backend.control('POST', 'clock', { offset_ms: 2 * 3600 * 1000 });
    expect((await follow(recovery.link!)).fragment.get('error_code')).toBe('otp_expired');
  });

  it('links lead back only to the site', async () => {
    await backend.call('POST', `/auth/v1/signup?redirect_to=${encodeURIComponent('https://evil.test/steal')}`, {
      body: { email: 'sam@example.test', password: PASSWORD },
    });
    const [letter] = await mail('sam@example.test');
    expect((await follow(letter.link!)).location.origin).toBe('https://site.ostrabel.test');
  });

  it.each([
    ['a short password', { email: 'sam@example.test', password: 'short' }, 422, 'weak_password'],
    ['an address that is none', { email: 'sam', password: PASSWORD }, 400, 'validation_failed'],
    [
      'an incomplete acceptance',
      { email: 'sam@example.test', password: PASSWORD, data: { legal_acceptance: { ...ACCEPTANCE, adult: false } } },
      422,
      'validation_failed',
    ],
    [
      'an acceptance of a document without a hash',
      {
        email: 'sam@example.test',
        password: PASSWORD,
        data: { legal_acceptance: { ...ACCEPTANCE, documents: { terms: 'x' } } },
      },
      422,
      'validation_failed',
    ],
  ])('refuses %s and creates nothing', async (_name, body, status, code) => {
    const reply = await backend.call('POST', '/auth/v1/signup', { body });
    expect([reply.status, reply.body.error_code]).toEqual([status, code]);
    expect(typeof reply.body.msg).toBe('string');
    expect(await backend.sql("SELECT 1 FROM auth.users WHERE email = 'sam@example.test'")).toEqual([]);
  });

  it('signing up with a taken address answers alike and tells only the owner of the address', async () => {
    const reply = await backend.call('POST', '/auth/v1/signup', {
      body: { email: 'ada@example.test', password: 'another password' },
    });
    expect(reply.status).toBe(200);
    expect(reply.body.access_token).toBeUndefined();
    expect((await mail('ada@example.test')).map((m) => m.kind)).toEqual(['already_registered']);
    expect((await grant({ email: 'ada@example.test', password: PASSWORD })).status).toBe(200);
  });

  it('with confirmation off, sign-up answers a session', async () => {
    await backend.control('POST', 'settings', { autoconfirm: true });
    const reply = await backend.call('POST', '/auth/v1/signup', {
      body: { email: 'sam@example.test', password: PASSWORD },
    });
    expect(reply.body.access_token).toEqual(expect.any(String));
    expect(reply.body.user.email).toBe('sam@example.test');
  });
});

describe('resend and recovery', () => {
  it('resends a confirmation to an unconfirmed account, at most once a minute', async () => {
    const first = await backend.call('POST', '/auth/v1/resend', {
      body: { email: 'new@example.test', type: 'signup' },
    });
    expect(first.status).toBe(200);
    const soon = await backend.call('POST', '/auth/v1/resend', { body: { email: 'new@example.test', type: 'signup' } });
    expect([soon.status, soon.body.error_code]).toEqual([429, 'over_email_send_rate_limit']);
    await backend.control('POST', 'clock', { offset_ms: 61_000 });
    expect(
      (await backend.call('POST', '/auth/v1/resend', { body: { email: 'new@example.test', type: 'signup' } })).status,
    ).toBe(200);
    expect((await mail('new@example.test')).map((m) => m.kind)).toEqual(['signup', 'signup']);
  });

  it('answers the same for unknown and confirmed addresses, and mails nobody', async () => {
    for (const body of [
      { email: 'nobody@example.test', type: 'signup' },
      { email: 'ada@example.test', type: 'signup' },
    ]) {
      expect((await backend.call('POST', '/auth/v1/resend', { body })).status).toBe(200);
    }
    expect((await backend.call('POST', '/auth/v1/recover', { body: { email: 'nobody@example.test' } })).status).toBe(
      200,
    );
    expect((await backend.control('GET', 'mail')).body).toEqual([]);
  });

  it('a second recovery request within a minute answers alike and mails nothing more', async () => {
    for (let i = 0; i < 2; i += 1) {
      expect((await backend.call('POST', '/auth/v1/recover', { body: { email: 'ada@example.test' } })).status).toBe(
        200,
      );
    }
    expect((await mail('ada@example.test')).map((m) => m.kind)).toEqual(['recovery']);
  });

  it('a recovery link signs in for a new password, which replaces the old one', async () => {
    await backend.call('POST', `/auth/v1/recover?redirect_to=${encodeURIComponent(SITE)}`, {
      body: { email: 'ada@example.test' },
    });
    const [letter] = await mail('ada@example.test');
    const { fragment } = await follow(letter.link!);
    expect(fragment.get('type')).toBe('recovery');
    const token = fragment.get('access_token');
    const short = await backend.call('PUT', '/auth/v1/user', { token, body: { password: 'short' } });
    expect([short.status, short.body.msg]).toEqual([422, 'Password should be at least 8 characters.']);
    const other = await backend.call('PUT', '/auth/v1/user', { token, body: { email: 'x@example.test' } });
    expect(other.status).toBe(422);
    const changed = await backend.call('PUT', '/auth/v1/user', { token, body: { password: 'a brand new secret' } });
    expect(changed.status).toBe(200);
    expect((await grant({ email: 'ada@example.test', password: PASSWORD })).status).toBe(400);
    expect((await grant({ email: 'ada@example.test', password: 'a brand new secret' })).status).toBe(200);
  });
});

describe('the signed-in user', () => {
  it('GET /user confirms a token and refuses a bad one', async () => {
    const session = (await grant({ email: 'ada@example.test', password: PASSWORD })).body;
    expect((await backend.call('GET', '/auth/v1/user', { token: session.access_token })).body.id).toBe(session.user.id);
    expect((await backend.call('GET', '/auth/v1/user', { token: `${session.access_token}x` })).status).toBe(401);
    expect((await backend.call('GET', '/auth/v1/user')).status).toBe(401);
  });

  it('sign-out ends only its own session', async () => {
    const one = (await grant({ email: 'ada@example.test', password: PASSWORD })).body;
    const two = (await grant({ email: 'ada@example.test', password: PASSWORD })).body;
    expect((await backend.call('POST', '/auth/v1/logout?scope=local', { token: one.access_token })).status).toBe(204);
    expect((await backend.call('GET', '/auth/v1/user', { token: one.access_token })).status).toBe(401);
    expect((await backend.call('GET', '/auth/v1/user', { token: two.access_token })).status).toBe(200);
  });
});
