// The lead form of a business's web site: keys issued by owners and admins, posts from any origin
// that file a lead, and what keeps the form from being abused. This gateway has no provider
// service, so the outside providers show as not configured.
import { createHash } from 'node:crypto';
import { beforeEach, describe, expect, it } from 'vitest';
import { ROLES, TEAM, use_backend, type Role } from './harness.js';

const backend = use_backend();
const tokens = {} as Record<Role, string>;

beforeEach(async () => {
  await backend.seed(TEAM);
  for (const role of ROLES) tokens[role] = await backend.token(`${role}@team.test`);
});

const KEY_PATH = '/functions/v1/integration-api/v1/integrations/website/key';

const issue_key = (role: Role = 'owner', workspaceId = 'ws_team') =>
  backend.call('POST', KEY_PATH, { token: tokens[role], body: { workspaceId } });

const post_lead = (body: unknown, raw_body?: string) =>
  backend.call('POST', '/functions/v1/lead-form', {
    no_key: true,
    body,
    raw_body,
    headers: { Origin: 'https://plumbing.example' },
  });

const leads = () =>
  backend.sql<{ data_json: string }>(
    "SELECT data_json FROM public.module_records WHERE workspace_id = 'ws_team' AND module_id = 'leads'",
  );

const form = (formKey: string, extra: Record<string, string> = {}) => ({
  workspaceId: 'ws_team',
  formKey,
  name: 'Dana Reed',
  company: 'Reed Dental',
  email: 'dana@reed.example',
  phone: '',
  service: 'Boiler service',
  message: 'The boiler <b>rattles</b>.',
  source: 'Website',
  honeypot: '',
  ...extra,
});

describe('lead-form keys', () => {
  it('answers the endpoint and a key once, and keeps only the key hash', async () => {
    const reply = await issue_key();
    expect(reply.status, reply.text).toBe(200);
    expect(reply.body).toEqual({
      endpoint: `${backend.gateway.url}/functions/v1/lead-form`,
      formKey: expect.stringMatching(/^olf_[A-Za-z0-9_-]{32}$/),
    });
    const stored = await backend.sql(
      "SELECT status, credential_hash, credential FROM private.integration_connections WHERE provider = 'website'",
    );
    expect(stored).toEqual([
      {
        status: 'connected',
        credential_hash: createHash('sha256').update(reply.body.formKey).digest('hex'),
        credential: null,
      },
    ]);
    const listed = await backend.call('GET', '/functions/v1/integration-api/v1/integrations?workspaceId=ws_team', {
      token: tokens.owner,
    });
    expect(listed.body.connections.find((c: { provider: string }) => c.provider === 'website')).toMatchObject({
      configured: true,
      status: 'connected',
    });
  });

  it.each(['member', 'viewer', 'stranger'] as const)('refuses a key to a %s', async (role) => {
    const reply = await issue_key(role);
    expect(reply.status).toBe(403);
    expect(await backend.sql("SELECT 1 FROM private.integration_connections WHERE provider = 'website'")).toEqual([]);
  });

  it('stops the old key when the key is rotated, and every key when the form is disconnected', async () => {
    const old_key = (await issue_key()).body.formKey;
    const new_key = (await issue_key('admin')).body.formKey;
    expect((await post_lead(form(old_key))).status).toBe(403);
    expect((await post_lead(form(new_key))).status).toBe(200);
    const removed = await backend.call('DELETE', KEY_PATH, { token: tokens.owner, body: { workspaceId: 'ws_team' } });
    expect(removed.status).toBe(200);
    const refused = await post_lead(form(new_key));
    expect(refused.status).toBe(403);
    expect(refused.body.message).toBe('This lead form is not connected to a business.');
    expect(await leads()).toHaveLength(1);
  });
});

describe('posting the lead form', () => {
  it('files a lead from another origin, without the publishable key', async () => {
    const key = (await issue_key()).body.formKey;
    const reply = await post_lead(form(key));
    expect(reply.status, reply.text).toBe(200);
    expect(reply.body).toEqual({ accepted: true });
    expect(reply.headers['access-control-allow-origin']).toBe('*');
    expect(reply.headers['access-control-allow-credentials']).toBeUndefined();
    expect((await leads()).map((row) => JSON.parse(row.data_json))).toEqual([
      {
        lead: 'Dana Reed · Boiler service',
        contact_name: 'Dana Reed',
        company: 'Reed Dental',
        email: 'dana@reed.example',
        phone: '',
        service: 'Boiler service',
        notes: 'The boiler <b>rattles</b>.',
        source: 'Website',
        stage: 'New',
      },
    ]);
  });

  it('answers a preflight from any origin for this route alone', async () => {
    const preflight = await backend.call('OPTIONS', '/functions/v1/lead-form', {
      no_key: true,
      headers: { Origin: 'https://plumbing.example', 'Access-Control-Request-Method': 'POST' },
    });
    expect(preflight.status).toBe(204);
    expect(preflight.headers).toMatchObject({
      'access-control-allow-origin': '*',
      'access-control-allow-methods': 'POST, OPTIONS',
      'access-control-allow-headers': 'content-type',
    });
    const elsewhere = await backend.call('OPTIONS', '/functions/v1/integration-api/v1/integrations', {
      no_key: true,
      headers: { Origin: 'https://plumbing.example', 'Access-Control-Request-Method': 'POST' },
    });
    expect(elsewhere.headers['access-control-allow-origin']).toBeUndefined();
  });

  it.each([
    ['a wrong key', { formKey: 'olf_not-the-key' }, 403, 'This lead form is not connected to a business.'],
    [
      'the key for another business',
      { workspaceId: 'ws_other' },
      403,
      'This lead form is not connected to a business.',
    ],
    ['no key', { formKey: '' }, 403, 'This lead form is not connected to a business.'],
    ['no name', { name: '' }, 400, 'Enter a name and an e-mail address or phone number.'],
    ['no way to answer', { email: '', phone: '' }, 400, 'Enter a name and an e-mail address or phone number.'],
  ])('refuses %s and files nothing', async (_case, change, status, message) => {
    const key = (await issue_key()).body.formKey;
    const reply = await post_lead({ ...form(key), ...change });
    expect(reply.status).toBe(status);
    expect(reply.body.message).toBe(message);
    expect(reply.headers['access-control-allow-origin']).toBe('*');
    expect(await leads()).toEqual([]);
  });

  it('refuses a body over 16 KB and one that is not JSON', async () => {
    const key = (await issue_key()).body.formKey;
    const big = await post_lead({ ...form(key), message: 'x'.repeat(16 * 1024) });
    expect(big.status).toBe(413);
    expect(big.headers['access-control-allow-origin']).toBe('*');
    const fits = await post_lead({ ...form(key), message: 'x'.repeat(15 * 1024) });
    expect(fits.status).toBe(200);
    const garbled = await post_lead(undefined, 'name=Dana');
    expect(garbled.status).toBe(400);
    expect(garbled.body.message).toBe('Send the form as a JSON object.');
  });

  it('accepts and drops a post whose honeypot is filled', async () => {
    const key = (await issue_key()).body.formKey;
    const reply = await post_lead(form(key, { honeypot: 'http://spam.example' }));
    expect(reply.status).toBe(200);
    expect(reply.body).toEqual({ accepted: true });
    expect(await leads()).toEqual([]);
  });

  it('takes ten posts from one address and refuses the eleventh, wrong keys counted too', async () => {
    const key = (await issue_key()).body.formKey;
    expect((await post_lead(form('olf_guess'))).status).toBe(403);
    for (let i = 0; i < 9; i += 1) expect((await post_lead(form(key, { name: `Caller ${i}` }))).status).toBe(200);
    const eleventh = await post_lead(form(key));
    expect(eleventh.status).toBe(429);
    expect(eleventh.body.message).toBe('Too many form submissions. Try again later.');
    expect(await leads()).toHaveLength(9);
  });
});

describe('a deployment without a provider service', () => {
  it('lists the providers as not configured and refuses to start an authorisation', async () => {
    const listed = await backend.call('GET', '/functions/v1/integration-api/v1/integrations?workspaceId=ws_team', {
      token: tokens.owner,
    });
    expect(listed.status).toBe(200);
    expect(listed.body.currentRole).toBe('owner');
    expect(
      listed.body.connections.map((c: { provider: string; configured: boolean }) => [c.provider, c.configured]),
    ).toEqual([
      ['stripe', false],
      ['google_calendar', false],
      ['google_gmail', false],
      ['quickbooks', false],
      ['website', true],
    ]);
    const start = await backend.call('POST', '/functions/v1/integration-api/v1/integrations/oauth/start', {
      token: tokens.owner,
      body: { workspaceId: 'ws_team', provider: 'stripe' },
    });
    expect(start.status).toBe(409);
    expect(start.body.message).toBe('This connection is not available yet.');
  });
});
