// Accounts that cannot be taken over before their owner confirms them, answers that do not tell
// who has an account, and sessions that end.
import { beforeEach, describe, expect, it } from 'vitest';
import { PASSWORD, use_backend } from './harness.js';

const backend = use_backend();

beforeEach(async () => {
  // Times read back are exact: the gateway's clock moves only when a test moves it.
  await backend.control('POST', 'clock', { stopped: true });
  await backend.seed({
    users: [
      { email: 'ada@example.test', password: PASSWORD },
      { email: 'pending@example.test', password: PASSWORD, confirmed: false },
    ],
  });
});

const grant = (body: unknown, type = 'password') => backend.call('POST', `/auth/v1/token?grant_type=${type}`, { body });
const sign_in = (email: string, password: string) => grant({ email, password });
const signup = (email: string, password: string) =>
  backend.call('POST', '/auth/v1/signup', { body: { email, password } });
const links = async (to: string, kind = 'signup') =>
  ((await backend.control('GET', `mail?to=${encodeURIComponent(to)}`)).body as { kind: string; link: string }[])
    .filter((m) => m.kind === kind)
    .map((m) => m.link);
const later = (seconds: number) => backend.control('POST', 'clock', { offset_ms: seconds * 1000 });

async function follow(link: string): Promise<URLSearchParams> {
  const url = new URL(link);
  const reply = await backend.call('GET', url.pathname + url.search, { no_key: true });
  expect(reply.status).toBe(303);
  return new URLSearchParams(new URL(reply.headers.location).hash.slice(1));
}

describe('a sign-up over an address that is not confirmed yet', () => {
  const OWNER = 'owner password 1';
  const SQUATTER = 'squatter password';

  it("activates only the owner's password when the owner signs up after a squatter and confirms", async () => {
    expect((await signup('victim@example.test', SQUATTER)).status).toBe(200);
    await later(61);
    expect((await signup('victim@example.test', OWNER)).status).toBe(200);
    const [squatters_link, owners_link] = await links('victim@example.test');
    // The squatter's sign-up was replaced: its link no longer confirms anything.
    expect((await follow(squatters_link)).get('error_code')).toBe('otp_expired');
    expect((await follow(owners_link)).get('type')).toBe('signup');
    expect((await sign_in('victim@example.test', OWNER)).status).toBe(200);
    const squatter = await sign_in('victim@example.test', SQUATTER);
    expect([squatter.status, squatter.body]).toEqual([
      400,
      { error: 'invalid_grant', error_description: 'Invalid login credentials' },
    ]);
  });

  it('a resent link carries the password of the latest sign-up', async () => {
    await signup('victim@example.test', SQUATTER);
    await later(61);
    await signup('victim@example.test', OWNER);
    await later(122);
    expect(
      (await backend.call('POST', '/auth/v1/resend', { body: { email: 'victim@example.test', type: 'signup' } }))
        .status,
    ).toBe(200);
    const resent = (await links('victim@example.test')).at(-1)!;
    await follow(resent);
    expect((await sign_in('victim@example.test', OWNER)).status).toBe(200);
    expect((await sign_in('victim@example.test', SQUATTER)).status).toBe(400);
  });

  it('a recovery link confirms the address without keeping the pending password', async () => {
    await signup('victim@example.test', SQUATTER);
    await backend.call('POST', '/auth/v1/recover', { body: { email: 'victim@example.test' } });
    const [recovery] = await links('victim@example.test', 'recovery');
    const fragment = await follow(recovery);
    expect(fragment.get('type')).toBe('recovery');
    expect((await sign_in('victim@example.test', SQUATTER)).status).toBe(400);
    // The squatter's confirmation link died with the confirmation.
    const [squatters_link] = await links('victim@example.test');
    expect((await follow(squatters_link)).get('error_code')).toBe('otp_expired');
    const changed = await backend.call('PUT', '/auth/v1/user', {
      token: fragment.get('access_token'),
      body: { password: OWNER },
    });
    expect(changed.status).toBe(200);
    expect((await sign_in('victim@example.test', OWNER)).status).toBe(200);
  });
});

describe('answers that do not tell whether an address has an account', () => {
  const shape = (body: Record<string, unknown>) =>
    Object.fromEntries(Object.entries(body).map(([key, value]) => [key, value === null ? 'null' : typeof value]));

  it('sign-up answers the same fields for a new, an unconfirmed and a confirmed address', async () => {
    const answers = [];
    for (const email of ['new@example.test', 'pending@example.test', 'ada@example.test']) {
      const reply = await signup(email, 'another password');
      expect(reply.status).toBe(200);
      answers.push(shape(reply.body));
    }
    expect(answers[1]).toEqual(answers[0]);
    expect(answers[2]).toEqual(answers[0]);
    expect(Object.keys(answers[0])).toContain('confirmation_sent_at');
  });

  it('resend answers alike, and refuses a second request within the interval alike, for any address', async () => {
    for (const email of ['nobody@example.test', 'pending@example.test', 'ada@example.test']) {
      const body = { email, type: 'signup' };
      const first = await backend.call('POST', '/auth/v1/resend', { body });
      const second = await backend.call('POST', '/auth/v1/resend', { body });
      expect([email, first.status, second.status, second.body.error_code]).toEqual([
        email,
        200,
        429,
        'over_email_send_rate_limit',
      ]);
      expect(Number(second.headers['retry-after'])).toBeGreaterThan(0);
    }
    expect((await backend.control('GET', 'mail')).body.map((m: { to: string }) => m.to)).toEqual([
      'pending@example.test',
    ]);
  });

  it('a sign-in with an unknown address fails like a wrong password', async () => {
    const unknown = await sign_in('nobody@example.test', PASSWORD);
    const wrong = await sign_in('ada@example.test', 'wrong password');
    expect([unknown.status, unknown.body]).toEqual([wrong.status, wrong.body]);
  });
});

describe('sessions', () => {
  const session = async () => (await sign_in('ada@example.test', PASSWORD)).body;
  const works = async (s: { access_token: string }) =>
    (await backend.call('GET', '/auth/v1/user', { token: s.access_token })).status === 200;
  const refreshes = async (s: { refresh_token: string }) =>
    (await grant({ refresh_token: s.refresh_token }, 'refresh_token')).status === 200;

  it('a password change ends every other session of the user, and keeps the one that made it', async () => {
    const elsewhere = await session();
    const here = await session();
    const changed = await backend.call('PUT', '/auth/v1/user', {
      token: here.access_token,
      body: { password: 'a brand new secret' },
    });
    expect(changed.status).toBe(200);
    expect(await works(elsewhere)).toBe(false);
    expect(await refreshes(elsewhere)).toBe(false);
    expect((await backend.call('GET', '/rest/v1/workspaces', { token: elsewhere.access_token })).body.code).toBe(
      'PGRST301',
    );
    expect(await works(here)).toBe(true);
    expect(await refreshes(here)).toBe(true);
  });

  it('a password changed through a recovery link ends the sessions signed in before', async () => {
    const before = await session();
    await backend.call('POST', '/auth/v1/recover', { body: { email: 'ada@example.test' } });
    const [link] = await links('ada@example.test', 'recovery');
    const recovered = await follow(link);
    await backend.call('PUT', '/auth/v1/user', {
      token: recovered.get('access_token'),
      body: { password: 'a brand new secret' },
    });
    expect(await works(before)).toBe(false);
    expect(await works({ access_token: recovered.get('access_token')! })).toBe(true);
  });

  it('sign-out with scope=global ends every session of the user', async () => {
    const one = await session();
    const two = await session();
    expect((await backend.call('POST', '/auth/v1/logout?scope=global', { token: one.access_token })).status).toBe(204);
    expect([await works(one), await works(two), await refreshes(two)]).toEqual([false, false, false]);
    expect((await sign_in('ada@example.test', PASSWORD)).status).toBe(200);
  });

  it('a refresh token stops working after the idle lifetime', async () => {
    await backend.control('POST', 'settings', { refresh_idle_s: 3600 });
    const first = await session();
    await later(3599);
    const kept = (await grant({ refresh_token: first.refresh_token }, 'refresh_token')).body;
    expect(typeof kept.refresh_token).toBe('string');
    await later(3599 + 3600);
    expect(await refreshes(kept)).toBe(false);
  });

  it('a session ends at its absolute lifetime however often it is refreshed, and its tokens do not outlive it', async () => {
    await backend.control('POST', 'settings', { session_lifetime_s: 3 * 3600, refresh_idle_s: 3600 });
    let current = await session();
    for (const hours of [0.9, 1.8, 2.7]) {
      await later(hours * 3600);
      const next = await grant({ refresh_token: current.refresh_token }, 'refresh_token');
      expect(next.status).toBe(200);
      current = next.body;
    }
    // Refreshed at 2.7 hours: its access token lasts to the end of the session, not an hour.
    expect(current.expires_in).toBe(0.3 * 3600);
    await later(3 * 3600);
    expect(await refreshes(current)).toBe(false);
    expect(await works(current)).toBe(false);
  });

  it('a used refresh token sent again after the grace time ends its session', async () => {
    const first = await session();
    const second = (await grant({ refresh_token: first.refresh_token }, 'refresh_token')).body;
    // A copy of the old token sent at once (another tab) is refused and harms nothing.
    expect(await refreshes(first)).toBe(false);
    expect(await works(second)).toBe(true);
    await later(11);
    expect(await refreshes(first)).toBe(false);
    expect(await works(second)).toBe(false);
    expect(await refreshes(second)).toBe(false);
  });
});
