import { describe, expect, it } from 'vitest';
import { authorization_target, connection_status_label, type IntegrationConnection } from './connections';
import { lead_form_snippet } from './lead_form_snippet';

const base: IntegrationConnection = { provider: 'stripe', configured: true };

describe('connection_status_label', () => {
  it.each<[string, IntegrationConnection | null, string]>([
    ['no record', null, 'Checking connection'],
    [
      'running, even after an error',
      { ...base, status: 'error', syncState: 'running' },
      'Waiting to sync · checking records',
    ],
    [
      'waiting for a retry',
      { ...base, status: 'connected', syncState: 'retry_wait' },
      'Waiting to sync · retry available',
    ],
    ['needing review', { ...base, status: 'connected', syncState: 'needs_review' }, 'Needs review'],
    ['access expired', { ...base, status: 'connected', syncState: 'reconnect_required' }, 'Reconnect required'],
    ['in error', { ...base, status: 'error', syncNeedsAttention: true }, 'Reconnect required'],
    [
      'needing attention',
      { ...base, status: 'connected', lastSyncedAt: 'x', syncNeedsAttention: true },
      'Sync needs attention',
    ],
    ['synced', { ...base, status: 'connected', lastSyncedAt: '2026-12-15T05:00:00Z' }, 'Synced'],
    ['connected, never synced', { ...base, status: 'connected' }, 'Connected · first sync pending'],
    ['authorisation pending', { ...base, status: 'pending' }, 'Authorization not finished'],
    ['configured only', base, 'Ready to connect'],
    ['not configured', { ...base, configured: false }, 'Not available yet'],
  ])('%s', (_case, connection, label) => {
    expect(connection_status_label(connection)).toBe(label);
  });
});

describe('the authorisation address', () => {
  const hosts = ['connect.stripe.test', 'accounts.google.test:8443'];
  it.each([
    ['https://connect.stripe.test/oauth/authorize?state=abc', true],
    ['https://accounts.google.test:8443/o/oauth2/auth', true],
    ['https://connect.stripe.test:9443/oauth/authorize', true],
    ['http://connect.stripe.test/oauth/authorize', false],
    ['https://connect.stripe.test.evil.test/oauth', false],
    ['https://evil.test/?https://connect.stripe.test', false],
    ['https://accounts.google.test/o/oauth2/auth', false],
    ['https://user:pass@connect.stripe.test/oauth', false],
    ['javascript:alert(1)', false],
    ['not a url', false],
  ])('%s is followed: %s', (url, allowed) => {
    const check = () => authorization_target(url, hosts);
    if (allowed) expect(check()).toBe(url);
    else
      expect(check).toThrow(
        'This connection answered with a sign-in address Ostrabel does not trust, so it was not opened. Contact Ostrabel support.',
      );
  });

  it('is refused when the build admits no sign-in host', () => {
    expect(() => authorization_target('https://connect.stripe.test/', [])).toThrow(/does not trust/);
  });
});

/** Runs the snippet's function against a stand-in fetch and form data; answers what was posted. */
async function post_with_snippet(snippet: string, fields: Record<string, string>, ok = true) {
  const body = snippet.replace(/^<script>\n/, '').replace(/\n<\/script>$/, '');
  const posted: { url: string; init: RequestInit }[] = [];
  const fetch = async (url: string, init: RequestInit) => {
    posted.push({ url, init });
    return { ok, json: async () => ({ ok: true }) };
  };
  class FakeFormData {
    constructor(private readonly form: Record<string, string>) {}
    get(name: string) {
      return name in this.form ? this.form[name] : null;
    }
  }
  // eslint-disable-next-line @typescript-eslint/no-implied-eval -- runs the generated script as a site would
  const make = new Function('fetch', 'FormData', `${body}\nreturn sendLeadToOstraBel;`) as (
    f: unknown,
    d: unknown,
  ) => (form: unknown) => Promise<unknown>;
  const answer = await make(fetch, FakeFormData)(fields);
  return { posted, answer };
}

describe('lead_form_snippet', () => {
  it('posts the members in order, with the fallbacks and empty texts for missing fields', async () => {
    const snippet = lead_form_snippet('ws_1', { endpoint: 'https://api.ostrabel.test/lead-form', formKey: 'k1' });
    expect(snippet.split('\n')).toHaveLength(12);
    const { posted, answer } = await post_with_snippet(snippet, {
      contact_name: 'Ann Lee',
      email: 'ann@example.test',
      details: 'Need a quote',
      _gotcha: '',
    });
    expect(answer).toEqual({ ok: true });
    expect(posted[0].url).toBe('https://api.ostrabel.test/lead-form');
    expect(posted[0].init.method).toBe('POST');
    expect(posted[0].init.headers).toEqual({ 'Content-Type': 'application/json' });
    expect(posted[0].init.body).toBe(
      JSON.stringify({
        workspaceId: 'ws_1',
        formKey: 'k1',
        name: 'Ann Lee',
        company: '',
        email: 'ann@example.test',
        phone: '',
        service: '',
        message: 'Need a quote',
        source: 'Website',
        honeypot: '',
      }),
    );
  });

  it('refuses a refused answer with its sentence', async () => {
    const snippet = lead_form_snippet('ws_1', { endpoint: 'https://api.ostrabel.test/lead-form', formKey: 'k1' });
    await expect(post_with_snippet(snippet, {}, false)).rejects.toThrow('Lead could not be sent.');
  });

  it.each([
    ['quotes', `ws"1'`, `k"';alert(1)//`],
    ['a closing script tag', 'ws</script><script>alert(1)</script>', '</SCRIPT>k<!--'],
  ])('keeps %s inside the id and key from ending the script', async (_case, workspace, key) => {
    const snippet = lead_form_snippet(workspace, { endpoint: 'https://api.ostrabel.test/lead-form', formKey: key });
    expect(snippet.toLowerCase().indexOf('</script')).toBe(snippet.length - '</script>'.length);
    expect(snippet).not.toContain('<!--');
    const { posted } = await post_with_snippet(snippet, {});
    const sent = JSON.parse(posted[0].init.body as string) as { workspaceId: string; formKey: string };
    expect([sent.workspaceId, sent.formKey]).toEqual([workspace, key]);
  });
});
