import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  BookingOverlapError,
  FUTURE_TOKEN_MESSAGE,
  HostedRequestError,
  HostedTimeoutError,
  hosted_backend_config,
  hosted_function_request,
  hosted_function_url,
  hosted_rest_request,
  hosted_rpc,
  is_cloud_enabled,
  set_hosted_session_refresher,
  type SessionRefresher,
} from './index';
import { install_fake_desktop_host, type FakeDesktopHost } from '../../test/fake_desktop_host';

const BASE = 'https://backend.example.test';
const KEY = 'sb_publishable_0123456789abcdefghijklmnopqrstu';

interface SentRequest {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: unknown;
  at: number;
}

type Reply = { status: number; body?: unknown; raw?: string } | (() => Promise<Response>);

// A stand-in for `fetch` that answers from a queue and records what it was sent.
function fake_fetch(replies: Reply[]) {
  const sent: SentRequest[] = [];
  const fetch = vi.fn(async (url: string, init: RequestInit = {}) => {
    sent.push({
      url,
      method: init.method ?? 'GET',
      headers: { ...(init.headers as Record<string, string>) },
      body: init.body === undefined ? undefined : JSON.parse(init.body as string),
      at: Date.now(),
    });
    const reply = replies.shift();
    if (!reply) throw new Error('no reply queued');
    if (typeof reply === 'function') return reply();
    const text = reply.raw ?? (reply.body === undefined ? '' : JSON.stringify(reply.body));
    return new Response(reply.status === 204 ? null : text, { status: reply.status });
  });
  vi.stubGlobal('fetch', fetch);
  return sent;
}

const session = (expires_in_s = 3600) => ({
  access_token: 'token-1',
  expires_at: Math.floor(Date.now() / 1000) + expires_in_s,
});

let host: FakeDesktopHost | null = null;

beforeEach(() => {
  vi.stubEnv('VITE_HOSTED_BACKEND_URL', `${BASE}/`);
  vi.stubEnv('VITE_HOSTED_BACKEND_PUBLISHABLE_KEY', ` ${KEY} `);
});

afterEach(() => {
  host?.uninstall();
  host = null;
  set_hosted_session_refresher(null);
  vi.useRealTimers();
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
});

describe('hosted backend configuration', () => {
  it('drops the trailing "/" of the base URL and trims the key', () => {
    const config = hosted_backend_config();
    expect(config.baseUrl).toBe(BASE);
    expect(config.publishableKey).toBe(KEY);
  });

  it('is empty in this build, so the cloud is off', () => {
    vi.unstubAllEnvs();
    expect(hosted_backend_config()).toMatchObject({ baseUrl: '', publishableKey: '' });
    expect(is_cloud_enabled()).toBe(false);
  });

  it.each([
    ['both set, in a browser', BASE, KEY, false, true],
    ['no key', BASE, '', false, false],
    ['no address', '', KEY, false, false],
    ['an http address', 'http://backend.example.test', KEY, false, false],
    ['both set, in the desktop runtime', BASE, KEY, true, false],
  ])('is_cloud_enabled with %s', (_case, url, key, desktop, enabled) => {
    vi.stubEnv('VITE_HOSTED_BACKEND_URL', url);
    vi.stubEnv('VITE_HOSTED_BACKEND_PUBLISHABLE_KEY', key);
    if (desktop) host = install_fake_desktop_host();
    expect(is_cloud_enabled()).toBe(enabled);
  });

  it('falls back to the page origin for the public site base URL', () => {
    vi.stubEnv('VITE_PUBLIC_SITE_ORIGIN', 'https://www.ostrabel.com');
    expect(hosted_backend_config().publicSiteBaseUrl).toBe('https://www.ostrabel.com/');
    vi.stubEnv('VITE_PUBLIC_SITE_ORIGIN', '');
    expect(hosted_backend_config().publicSiteBaseUrl).toBe(`${window.location.origin}/`);
  });

  it('addresses functions under /functions/v1/ unless overridden', () => {
    vi.stubEnv('VITE_TEAM_API_URL', 'https://team.example.test/api/');
    expect(hosted_function_url('team-api')).toBe('https://team.example.test/api');
    expect(hosted_function_url('integration-api')).toBe(`${BASE}/functions/v1/integration-api`);
    expect(hosted_function_url('company-pin-api')).toBe(`${BASE}/functions/v1/company-pin-api`);
  });
});

describe('hosted_rest_request', () => {
  it('sends the key, JSON type, bearer token and client info; caller headers win', async () => {
    const sent = fake_fetch([{ status: 200, body: [{ id: 'a' }] }]);
    const rows = await hosted_rest_request('module_records?select=id', session(), {
      headers: { Prefer: 'return=representation', 'X-Client-Info': 'custom' },
    });
    expect(rows).toEqual([{ id: 'a' }]);
    expect(sent[0]).toMatchObject({
      url: `${BASE}/rest/v1/module_records?select=id`,
      method: 'GET',
      headers: {
        apikey: KEY,
        'Content-Type': 'application/json',
        Authorization: 'Bearer token-1',
        'X-Client-Info': 'custom',
        Prefer: 'return=representation',
      },
    });
  });

  it('sends no Authorization header without a session, and a JSON body when given', async () => {
    const sent = fake_fetch([{ status: 201, body: { ok: true } }]);
    await hosted_rest_request('/workspaces', null, { method: 'POST', body: { name: 'A' } });
    expect(sent[0].url).toBe(`${BASE}/rest/v1/workspaces`);
    expect(sent[0].headers.Authorization).toBeUndefined();
    expect(sent[0].headers['X-Client-Info']).toBe('ostrabel/records-v2');
    expect(sent[0].body).toEqual({ name: 'A' });
  });

  it.each([
    ['204', { status: 204 }],
    ['an empty body', { status: 200, raw: '' }],
    ['a body that is not JSON', { status: 200, raw: 'OK' }],
  ])('answers null for %s', async (_case, reply) => {
    fake_fetch([reply]);
    expect(await hosted_rest_request('x', session())).toBeNull();
  });

  it('calls a remote procedure with POST and a JSON object body', async () => {
    const sent = fake_fetch([{ status: 200, body: { done: 1 } }]);
    expect(await hosted_rpc('legal_command', { p_action: 'status' }, session())).toEqual({ done: 1 });
    expect(sent[0]).toMatchObject({
      url: `${BASE}/rest/v1/rpc/legal_command`,
      method: 'POST',
      body: { p_action: 'status' },
    });
  });

  it('retries a read refused for a future token after 500 ms, then 1,500 ms', async () => {
    vi.useFakeTimers();
    const refused = { status: 401, body: { code: 'PGRST303', message: 'JWT issued at future' } };
    const sent = fake_fetch([refused, refused, { status: 200, body: [1] }]);
    const request = hosted_rest_request('workspaces', session());
    await vi.runAllTimersAsync();
    expect(await request).toEqual([1]);
    expect(sent).toHaveLength(3);
    expect(sent[1].at - sent[0].at).toBeGreaterThanOrEqual(500);
    expect(sent[2].at - sent[1].at).toBeGreaterThanOrEqual(1500);
  });

  it('gives up after three refused reads with the timing sentence', async () => {
    vi.useFakeTimers();
    const refused = { status: 401, body: { code: 'PGRST303', message: 'jwt ISSUED at future.' } };
    const sent = fake_fetch([refused, refused, refused]);
    const request = hosted_rest_request('workspaces', session());
    const outcome = expect(request).rejects.toThrow(FUTURE_TOKEN_MESSAGE);
    await vi.runAllTimersAsync();
    await outcome;
    expect(sent).toHaveLength(3);
  });

  it.each(['POST', 'PATCH', 'DELETE'])('never retries a %s', async (method) => {
    const sent = fake_fetch([{ status: 401, body: { code: 'PGRST303', message: 'JWT issued at future' } }]);
    await expect(hosted_rest_request('workspaces', session(), { method, body: {} })).rejects.toThrow(
      FUTURE_TOKEN_MESSAGE,
    );
    expect(sent).toHaveLength(1);
  });

  it.each([
    ['another 401 code', { status: 401, body: { code: 'PGRST301', message: 'JWT expired' } }, 'JWT expired'],
    [
      'a message with more words',
      { status: 401, body: { code: 'PGRST303', message: 'JWT issued at future time' } },
      'JWT issued at future time',
    ],
  ])('does not retry %s', async (_case, reply, message) => {
    const sent = fake_fetch([reply]);
    await expect(hosted_rest_request('workspaces', session())).rejects.toThrow(message);
    expect(sent).toHaveLength(1);
  });

  it.each([
    ['the body message', { status: 400, body: { message: 'Bad filter', details: 'col x' } }, 'Bad filter'],
    ['the details', { status: 409, body: { details: 'Key exists' } }, 'Key exists'],
    ['the status for an empty 500', { status: 500, raw: '' }, 'Cloud request failed (500).'],
    ['the status for a body that is not JSON', { status: 502, raw: '<html>' }, 'Cloud request failed (502).'],
  ])('fails with %s', async (_case, reply, message) => {
    fake_fetch([reply]);
    const error = await hosted_rest_request('x', session()).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(HostedRequestError);
    expect((error as HostedRequestError).message).toBe(message);
    expect((error as HostedRequestError).status).toBe(reply.status);
  });

  it('fails with BookingOverlapError for an overlapping appointment', async () => {
    fake_fetch([
      {
        status: 409,
        body: {
          code: '23P01',
          message: 'conflicting key value violates exclusion constraint "calendar_employee_no_overlap"',
        },
      },
    ]);
    const error = await hosted_rest_request('module_records', session(), { method: 'POST', body: [] }).catch(
      (e: unknown) => e,
    );
    expect(error).toBeInstanceOf(BookingOverlapError);
    expect((error as Error).message).toBe(
      'This employee already has an overlapping appointment. Open Schedule and choose another employee or time.',
    );
  });

  it('passes a network failure through unchanged', async () => {
    const offline = new TypeError('Failed to fetch');
    fake_fetch([() => Promise.reject(offline)]);
    await expect(hosted_rest_request('x', session())).rejects.toBe(offline);
  });

  it.each([
    ['before the call', true],
    ['while the request is out', false],
  ])('passes the caller giving up %s on to the request', async (_case, before) => {
    const caller = new AbortController();
    let sent_signal: AbortSignal | undefined;
    // Like the browser's fetch: an aborted signal rejects, at once or when it fires.
    fake_fetch([
      () =>
        new Promise<Response>((_done, fail) => {
          sent_signal = (vi.mocked(fetch).mock.calls[0][1] as RequestInit).signal!;
          const abort = () => fail(new DOMException('aborted', 'AbortError'));
          if (sent_signal.aborted) abort();
          else sent_signal.addEventListener('abort', abort);
        }),
    ]);
    if (before) caller.abort();
    const request = hosted_rest_request('x', session(), { signal: caller.signal });
    if (!before) {
      // Gives up once the request is out, whenever that is.
      await vi.waitFor(() => expect(sent_signal).toBeDefined(), { timeout: 30_000 });
      expect(sent_signal?.aborted).toBe(false);
      caller.abort();
    }
    await expect(request).rejects.toMatchObject({ name: 'AbortError' });
    expect(sent_signal?.aborted).toBe(true);
  });

  it('refuses to send without a configured backend', async () => {
    vi.stubEnv('VITE_HOSTED_BACKEND_URL', '');
    const sent = fake_fetch([]);
    await expect(hosted_rest_request('x', session())).rejects.toThrow('not configured');
    expect(sent).toHaveLength(0);
  });

  it.each([
    ['expires within 60 s', { access_token: 'old', expires_at: Math.floor(Date.now() / 1000) + 30 }, 'Bearer new'],
    ['has no expiry', { access_token: 'old' }, 'Bearer new'],
    ['is fresh', { access_token: 'old', expires_at: Math.floor(Date.now() / 1000) + 600 }, 'Bearer old'],
  ])('refreshes the session first when it %s', async (_case, current, bearer) => {
    const refresh: SessionRefresher = async (s) => ({ ...s, access_token: 'new' });
    set_hosted_session_refresher(refresh);
    const sent = fake_fetch([{ status: 200, body: [] }]);
    await hosted_rest_request('x', current);
    expect(sent[0].headers.Authorization).toBe(bearer);
  });
});

describe('hosted_function_request', () => {
  it('posts to the function with the bearer token and no client info', async () => {
    const sent = fake_fetch([{ status: 200, body: { profiles: [] } }]);
    const answer = await hosted_function_request('company-pin-api', session(), {
      body: { action: 'list' },
      failure_message: 'Could not reach the company sign-in service. Check your connection.',
    });
    expect(answer).toEqual({ profiles: [] });
    expect(sent[0]).toMatchObject({
      url: `${BASE}/functions/v1/company-pin-api`,
      method: 'POST',
      body: { action: 'list' },
      headers: { apikey: KEY, Authorization: 'Bearer token-1' },
    });
    expect(sent[0].headers['X-Client-Info']).toBeUndefined();
  });

  it.each([
    ['the body message', { status: 403, body: { message: 'Not allowed' } }, 'Not allowed'],
    ['its own sentence', { status: 500, raw: '' }, 'Team request failed (500).'],
  ])('fails with %s', async (_case, reply, message) => {
    fake_fetch([reply]);
    await expect(
      hosted_function_request('team-api', session(), {
        path: '/members',
        failure_message: (s) => `Team request failed (${s}).`,
      }),
    ).rejects.toThrow(message);
  });

  it.each([
    ['company-pin-api', 30_000],
    ['integration-api', 45_000],
    ['integration-sync-api', 45_000],
  ])('gives %s %i ms before failing', async (name, limit) => {
    vi.useFakeTimers();
    fake_fetch([
      () =>
        new Promise<Response>((_done, fail) => {
          const signal = (vi.mocked(fetch).mock.calls[0][1] as RequestInit).signal!;
          signal.addEventListener('abort', () => fail(new DOMException('aborted', 'AbortError')));
        }),
    ]);
    let settled = false;
    const request = hosted_function_request(name, session(), { failure_message: 'Could not connect.' });
    request.catch(() => {}).finally(() => (settled = true));
    await vi.advanceTimersByTimeAsync(limit - 1);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await expect(request).rejects.toBeInstanceOf(HostedTimeoutError);
    await expect(request).rejects.toThrow('Could not connect.');
  });

  it('waits without limit for the team function', async () => {
    vi.useFakeTimers();
    let answer: (r: Response) => void = () => {};
    fake_fetch([() => new Promise<Response>((done) => (answer = done))]);
    const request = hosted_function_request('team-api', session(), { failure_message: 'x' });
    await vi.advanceTimersByTimeAsync(10 * 60_000);
    answer(new Response('{"members":[]}', { status: 200 }));
    expect(await request).toEqual({ members: [] });
  });
});
