import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  ACCOUNT_CHANGED_MESSAGE,
  ACTIVE_SESSION_KEY,
  DEVICE_SECRET_KEY,
  INVALID_PROFILE_SESSION_MESSAGE,
  LINK_EXPIRED_MESSAGE,
  LINK_INVALID_MESSAGE,
  PASSWORD_UPDATE_FAILED_MESSAGE,
  REFRESH_OTHER_USER_MESSAGE,
  SESSION_KEY,
  UNCONFIRMED_NOT_SENT_MESSAGE,
  UNCONFIRMED_SENT_MESSAGE,
  adopt_company_profile_session,
  current_session,
  is_shared_computer_paired,
  load_session,
  normalise_session,
  refresh_session,
  sign_in_with_password,
  sign_out_session,
  sign_up,
  store_session,
  update_password,
  type Session,
} from './index';

const BASE = 'https://backend.example.test';
const KEY = 'test_publishable_key_0123456789abcdefghijklmnop';

interface Sent {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: any;
  keepalive: boolean;
}
type Reply = { status: number; body?: unknown } | ((sent: Sent) => { status: number; body?: unknown });

function fake_fetch(replies: Reply[]) {
  const sent: Sent[] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit = {}) => {
      const request: Sent = {
        url,
        method: init.method ?? 'GET',
        headers: { ...(init.headers as Record<string, string>) },
        body: init.body === undefined ? undefined : JSON.parse(init.body as string),
        keepalive: init.keepalive === true,
      };
      sent.push(request);
      const next = replies.shift();
      if (!next) throw new TypeError('Failed to fetch');
      const reply = typeof next === 'function' ? next(request) : next;
      return new Response(reply.body === undefined ? null : JSON.stringify(reply.body), { status: reply.status });
    }),
  );
  return sent;
}

const now = () => Math.floor(Date.now() / 1000);
const user = (id = 'user-1', extra: Record<string, unknown> = {}) => ({
  id,
  email: `${id}@example.test`,
  app_metadata: { company_pin_profile: false, ...extra },
});
const answer = (id = 'user-1', n = 2) => ({
  access_token: `access-${id}-${n}`,
  refresh_token: `refresh-${id}-${n}`,
  expires_in: 3600,
  user: user(id),
});
const stored = (seconds_left: number, id = 'user-1'): Session => ({
  access_token: `access-${id}-1`,
  refresh_token: `refresh-${id}-1`,
  token_type: 'bearer',
  expires_in: 3600,
  expires_at: now() + seconds_left,
  user: user(id),
});

beforeEach(() => {
  vi.stubEnv('VITE_HOSTED_BACKEND_URL', BASE);
  vi.stubEnv('VITE_HOSTED_BACKEND_PUBLISHABLE_KEY', KEY);
  vi.stubEnv('VITE_PUBLIC_SITE_ORIGIN', 'https://site.example.test');
  localStorage.clear();
  sessionStorage.clear();
  window.history.replaceState(null, '', '/');
});

afterEach(() => {
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
});

describe('normalising answers', () => {
  it.each([
    [
      'both tokens, defaults filled',
      { access_token: 'a', refresh_token: 'r' },
      { token_type: 'bearer', expires_in: 3600 },
    ],
    [
      'the given lifetime, expiry counted from now',
      { access_token: 'a', refresh_token: 'r', expires_in: 90, expires_at: 1 },
      { expires_in: 90 },
    ],
    [
      'other fields kept',
      { access_token: 'a', refresh_token: 'r', token_type: 'Bearer', extra: 1 },
      { token_type: 'Bearer', extra: 1 },
    ],
  ])('%s', (_name, input, expected) => {
    const session = normalise_session(input, 1000)!;
    expect(session).toMatchObject(expected);
    expect(session.expires_at).toBe(1000 + session.expires_in);
  });

  it.each([
    [null],
    [{}],
    [{ access_token: 'a' }],
    [{ refresh_token: 'r' }],
    [{ access_token: '', refresh_token: 'r' }],
  ])('%j is no session', (input) => {
    expect(normalise_session(input)).toBeNull();
  });
});

describe('where the session is kept', () => {
  it('in local storage normally; unreadable JSON reads as none', () => {
    store_session(stored(3000));
    expect(JSON.parse(localStorage.getItem(SESSION_KEY)!).user.id).toBe('user-1');
    expect(load_session()?.user.id).toBe('user-1');
    localStorage.setItem(SESSION_KEY, '{broken');
    expect(load_session()).toBeNull();
  });

  it('per tab on a shared computer, where the newest sign-in signs out every other tab', () => {
    localStorage.setItem(DEVICE_SECRET_KEY, 'a'.repeat(64));
    store_session(stored(3000, 'first'));
    expect(localStorage.getItem(SESSION_KEY)).toBeNull();
    expect(load_session()?.user.id).toBe('first');
    const first_tab = {
      session: sessionStorage.getItem(SESSION_KEY)!,
      token: sessionStorage.getItem(ACTIVE_SESSION_KEY)!,
    };
    // Another tab signs in.
    sessionStorage.clear();
    store_session(stored(3000, 'second'));
    expect(load_session()?.user.id).toBe('second');
    // Back in the first tab.
    sessionStorage.setItem(SESSION_KEY, first_tab.session);
    sessionStorage.setItem(ACTIVE_SESSION_KEY, first_tab.token);
    expect(load_session()).toBeNull();
  });

  it.each([
    ['a'.repeat(64), true],
    ['0123456789abcdef'.repeat(4), true],
    ['A'.repeat(64), false],
    ['a'.repeat(63), false],
    ['a'.repeat(65), false],
    ['g'.repeat(64), false],
    ['paired', false],
    ['', false],
  ])('a device secret %j makes the computer shared: %s', (secret, shared) => {
    localStorage.setItem(DEVICE_SECRET_KEY, secret);
    expect(is_shared_computer_paired()).toBe(shared);
    store_session(stored(3000));
    expect(localStorage.getItem(SESSION_KEY) === null).toBe(shared);
    expect(load_session()?.user.id).toBe('user-1');
  });

  it('keeps the tab token when the same user stores again, and a PIN profile session is per tab without a device secret', () => {
    store_session({ ...stored(3000), user: user('pin', { company_pin_profile: true }) });
    const token = sessionStorage.getItem(ACTIVE_SESSION_KEY);
    expect(token).toMatch(/^[0-9a-f-]{36}$/);
    expect(localStorage.getItem(ACTIVE_SESSION_KEY)).toBe(token);
    store_session({ ...stored(2000), user: user('pin', { company_pin_profile: true }) });
    expect(sessionStorage.getItem(ACTIVE_SESSION_KEY)).toBe(token);
    store_session(null);
    expect([localStorage.getItem(ACTIVE_SESSION_KEY), sessionStorage.getItem(SESSION_KEY)]).toEqual([null, null]);
  });
});

describe('current_session and refresh', () => {
  it.each([
    [59, true],
    [61, false],
  ])('a session expiring in %i s is refreshed: %s', async (seconds, refreshed) => {
    store_session(stored(seconds));
    const sent = fake_fetch([{ status: 200, body: answer() }]);
    const session = await current_session();
    expect(sent.length).toBe(refreshed ? 1 : 0);
    expect(session?.access_token).toBe(refreshed ? 'access-user-1-2' : 'access-user-1-1');
    if (refreshed) {
      expect(sent[0].url).toBe(`${BASE}/auth/v1/token?grant_type=refresh_token`);
      expect(sent[0].body).toEqual({ refresh_token: 'refresh-user-1-1' });
      expect(sent[0].headers.apikey).toBe(KEY);
      expect(load_session()?.access_token).toBe('access-user-1-2');
    }
  });

  it('a refresh answering another user fails and leaves the stored session untouched', async () => {
    const old = stored(10);
    store_session(old);
    fake_fetch([{ status: 200, body: answer('someone-else') }]);
    await expect(refresh_session(old)).rejects.toThrow(REFRESH_OTHER_USER_MESSAGE);
    expect(load_session()).toEqual(old);
  });

  it('through current_session that failure signs out, and the other user is never stored', async () => {
    store_session(stored(10));
    fake_fetch([{ status: 200, body: answer('someone-else') }]);
    expect(await current_session()).toBeNull();
    expect(localStorage.getItem(SESSION_KEY)).toBeNull();
  });

  it('when another tab refreshed first, the stored result is adopted', async () => {
    const old = stored(10);
    store_session(old);
    const theirs = { ...stored(3600), access_token: 'their-access', refresh_token: 'their-refresh' };
    fake_fetch([
      () => {
        store_session(theirs);
        return { status: 400, body: { error: 'invalid_grant', error_description: 'Invalid Refresh Token' } };
      },
    ]);
    expect((await current_session())?.access_token).toBe('their-access');
    expect(load_session()?.access_token).toBe('their-access');
  });

  it('a session replaced by another user before the refresh fails with the account sentence', async () => {
    const old = stored(10);
    store_session(stored(3600, 'other'));
    await expect(refresh_session(old)).rejects.toThrow(ACCOUNT_CHANGED_MESSAGE);
  });

  it('callers asking at once share one refresh', async () => {
    store_session(stored(5));
    const sent = fake_fetch([{ status: 200, body: answer() }]);
    const [a, b] = await Promise.all([current_session(), current_session()]);
    expect(sent).toHaveLength(1);
    expect(a?.access_token).toBe(b?.access_token);
  });

  it('a refused refresh of the unchanged session signs out', async () => {
    store_session(stored(5));
    fake_fetch([{ status: 400, body: { error: 'invalid_grant', error_description: 'Invalid Refresh Token' } }]);
    expect(await current_session()).toBeNull();
    expect(load_session()).toBeNull();
  });
});

describe('e-mail links', () => {
  const link = (fragment: string) => window.history.replaceState(null, '', `/?view=signin#${fragment}`);

  it('adopts the session only after the service confirms its token, and leaves no fragment', async () => {
    link('access_token=acc&refresh_token=ref&expires_in=600&expires_at=0&token_type=bearer&type=recovery');
    const sent = fake_fetch([{ status: 200, body: user('linked') }]);
    const session = await current_session();
    expect(sent[0]).toMatchObject({ url: `${BASE}/auth/v1/user`, method: 'GET' });
    expect(sent[0].headers.Authorization).toBe('Bearer acc');
    expect(session).toMatchObject({
      access_token: 'acc',
      refresh_token: 'ref',
      redirect_type: 'recovery',
      expires_in: 600,
      user: { id: 'linked' },
    });
    expect(session!.expires_at).toBeGreaterThanOrEqual(now() + 599);
    expect(load_session()?.user.id).toBe('linked');
    expect(window.location.hash).toBe('');
    expect(window.location.search).toBe('?view=signin');
  });

  it('refuses a token the service does not confirm and stores nothing', async () => {
    link('access_token=forged&refresh_token=ref');
    fake_fetch([{ status: 401, body: { code: 'PGRST301', message: 'bad' } }]);
    await expect(current_session()).rejects.toThrow(LINK_INVALID_MESSAGE);
    expect(load_session()).toBeNull();
    expect(window.location.hash).toBe('');
  });

  it('keeps the fragment when the service cannot be reached, so a reload tries again', async () => {
    link('access_token=acc&refresh_token=ref');
    fake_fetch([]);
    await expect(current_session()).rejects.toThrow('Failed to fetch');
    expect(window.location.hash).toContain('access_token');
    expect(load_session()).toBeNull();
  });

  it.each([
    [
      'error=access_denied&error_code=otp_expired&error_description=Email+link+is+invalid+or+has+expired',
      LINK_EXPIRED_MESSAGE,
    ],
    ['error=access_denied&error_description=Token+was+revoked', 'Token was revoked'],
    ['error=server_error', LINK_INVALID_MESSAGE],
  ])('a link error %s fails with its sentence and leaves no fragment', async (fragment, message) => {
    link(fragment);
    await expect(current_session()).rejects.toThrow(message);
    expect(window.location.hash).toBe('');
  });
});

describe('signing in', () => {
  it('stores the session of a password sign-in', async () => {
    const sent = fake_fetch([{ status: 200, body: answer('ada', 1) }]);
    const session = await sign_in_with_password('ada@example.test', 'secret secret');
    expect(sent[0].url).toBe(`${BASE}/auth/v1/token?grant_type=password`);
    expect(sent[0].body).toEqual({ email: 'ada@example.test', password: 'secret secret' });
    expect(load_session()).toEqual(session);
  });

  it.each([
    [{ error: 'invalid_grant', error_description: 'Invalid login credentials' }, 'Invalid login credentials'],
    [{ msg: 'Too many attempts', error_description: 'ignored' }, 'Too many attempts'],
    [{ message: 'From message' }, 'From message'],
    [{}, 'Authentication failed.'],
  ])('a refusal %j shows %s', async (body, message) => {
    fake_fetch([{ status: 400, body }]);
    await expect(sign_in_with_password('ada@example.test', 'x')).rejects.toThrow(message);
    expect(load_session()).toBeNull();
  });

  it.each([
    [{ status: 200, body: {} }, UNCONFIRMED_SENT_MESSAGE],
    [
      { status: 429, body: { msg: 'For security purposes, you can only request this after 60 seconds.' } },
      UNCONFIRMED_NOT_SENT_MESSAGE,
    ],
  ])('an unconfirmed e-mail asks for a new link: %j', async (resend, message) => {
    const sent = fake_fetch([
      { status: 400, body: { error: 'email_not_confirmed', error_description: 'Email not confirmed' } },
      resend,
    ]);
    await expect(sign_in_with_password('new@example.test', 'secret secret')).rejects.toThrow(message);
    expect(sent[1].url).toBe(`${BASE}/auth/v1/resend?redirect_to=${encodeURIComponent('https://site.example.test/')}`);
    expect(sent[1].body).toEqual({ email: 'new@example.test', type: 'signup' });
  });

  it('sign-up sends the acceptance and stores a session only when one is answered', async () => {
    const sent = fake_fetch([
      { status: 200, body: user('new') },
      { status: 200, body: answer('auto', 1) },
    ]);
    const unconfirmed = await sign_up('new@example.test', 'secret secret', { version: '1.0.0' });
    expect(sent[0].body).toEqual({
      email: 'new@example.test',
      password: 'secret secret',
      data: { legal_acceptance: { version: '1.0.0' } },
    });
    expect(unconfirmed).toMatchObject({ session: null, user: { id: 'new' } });
    expect(load_session()).toBeNull();
    const confirmed = await sign_up('auto@example.test', 'secret secret');
    expect(sent[1].body).toEqual({ email: 'auto@example.test', password: 'secret secret' });
    expect(confirmed.user?.id).toBe('auto');
    expect(load_session()?.user.id).toBe('auto');
  });
});

describe('new password, company profiles and sign-out', () => {
  it('a new password drops the recovery mark; a refusal without text has its own sentence', async () => {
    const recovery = { ...stored(3000), redirect_type: 'recovery' };
    fake_fetch([
      { status: 200, body: user() },
      { status: 500, body: {} },
    ]);
    const next = await update_password(recovery, 'new secret 1');
    expect(next.redirect_type).toBeUndefined();
    expect(load_session()?.redirect_type).toBeUndefined();
    await expect(update_password(next, 'new secret 2')).rejects.toThrow(PASSWORD_UPDATE_FAILED_MESSAGE);
  });

  it('adopts only company profile sessions', () => {
    expect(() => adopt_company_profile_session(answer('plain'))).toThrow(INVALID_PROFILE_SESSION_MESSAGE);
    const session = adopt_company_profile_session({
      ...answer('pin'),
      user: user('pin', { company_pin_profile: true }),
    });
    expect(session.user.id).toBe('pin');
    expect(sessionStorage.getItem(SESSION_KEY)).not.toBeNull();
  });

  it('sign-out clears the session first and tells the service with a keep-alive request', async () => {
    store_session(stored(3000));
    const sent = fake_fetch([{ status: 500, body: {} }]);
    await sign_out_session();
    expect(load_session()).toBeNull();
    expect(sent[0]).toMatchObject({ url: `${BASE}/auth/v1/logout?scope=local`, method: 'POST', keepalive: true });
    expect(sent[0].headers.Authorization).toBe('Bearer access-user-1-1');
  });
});
