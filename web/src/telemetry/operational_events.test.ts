import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const session = vi.hoisted(() => ({ current: null as null | { access_token: string; user?: { id: string } } }));
vi.mock('../account/session', async (actual) => ({
  ...(await actual<typeof import('../account/session')>()),
  current_session: async () => session.current,
}));

import { report_operational_event } from './operational_events';
import { token_subject } from '../account/session';

const BASE = 'https://backend.example.test';
const sent: { url: string; headers: Record<string, string>; body: unknown }[] = [];

function jwt(claims: object): string {
  const part = btoa(JSON.stringify(claims)).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  return `eyJhbGciOiJIUzI1NiJ9.${part}.signature`;
}

beforeEach(() => {
  sent.length = 0;
  vi.stubEnv('VITE_HOSTED_BACKEND_URL', BASE);
  vi.stubEnv('VITE_HOSTED_BACKEND_PUBLISHABLE_KEY', 'sb_publishable_0123456789abcdefghijklmnopqrstu');
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit) => {
      sent.push({ url, headers: init.headers as Record<string, string>, body: JSON.parse(init.body as string) });
      return new Response(null, { status: 201 });
    }),
  );
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date('2026-12-01T10:00:00Z'));
  session.current = { access_token: jwt({ sub: 'user-7' }) };
  window.history.replaceState(null, '', '/#page=invoices&workspace=ws-1');
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
  window.history.replaceState(null, '', '/');
});

describe('report_operational_event', () => {
  it('sends one fixed sentence and redacted fields, never the message or the stack', async () => {
    const accepted = await report_operational_event({
      eventType: 'runtime_error',
      errorCode: 'TypeError for ana@example.com',
      message: 'secret text',
      stack: 'at https://app.example.com/x.js',
    });
    expect(accepted).toBe(true);
    expect(sent).toHaveLength(1);
    expect(sent[0].url).toBe(`${BASE}/rest/v1/operational_events`);
    expect(sent[0].headers.Authorization).toBe(`Bearer ${session.current!.access_token}`);
    const [row] = sent[0].body as Record<string, unknown>[];
    expect(row).toMatchObject({
      workspace_id: 'ws-1',
      user_id: 'user-7',
      source: 'web',
      event_type: 'runtime_error',
      feature: 'invoices',
      severity: 'error',
      error_code: 'TypeError for [redacted-email]',
      message: 'Client-side operational error reported.',
    });
    expect(JSON.stringify(row)).not.toContain('secret text');
    expect(JSON.stringify(row)).not.toContain('x.js');
  });

  it('reports one fingerprint once in 30 seconds, and again from the 30th second on', async () => {
    const event = { eventType: 'throttled', errorCode: 'RangeError' };
    expect(await report_operational_event(event)).toBe(true);
    vi.setSystemTime(new Date('2026-12-01T10:00:29.999Z'));
    expect(await report_operational_event(event)).toBe(false);
    expect(await report_operational_event({ ...event, errorCode: 'TypeError' })).toBe(true);
    vi.setSystemTime(new Date('2026-12-01T10:00:30Z'));
    expect(await report_operational_event(event)).toBe(true);
    expect(sent).toHaveLength(3);
  });

  it('sends nothing while signed out, or without a backend', async () => {
    session.current = null;
    expect(await report_operational_event({ eventType: 'signed_out' })).toBe(false);
    session.current = { access_token: jwt({ sub: 'user-7' }) };
    vi.stubEnv('VITE_HOSTED_BACKEND_URL', '');
    expect(await report_operational_event({ eventType: 'no_backend' })).toBe(false);
    expect(sent).toHaveLength(0);
  });

  it('answers false, without failing, when the backend refuses the report', async () => {
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => new Response('{"message":"no"}', { status: 403 })),
    );
    expect(await report_operational_event({ eventType: 'refused' })).toBe(false);
  });
});

describe('token_subject', () => {
  it.each([
    ['a token with a subject', jwt({ sub: 'abc-123' }), 'abc-123'],
    ['a token without one', jwt({ role: 'x' }), ''],
    ['a subject that is not text', jwt({ sub: 5 }), ''],
    ['no token at all', 'not-a-token', ''],
  ])('reads %s', (_name, token, subject) => {
    expect(token_subject(token)).toBe(subject);
  });
});
