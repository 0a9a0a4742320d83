// Connecting a business to an outside provider through the loopback stand-in: the authorisation
// and its signed, single-use state, the sync that brings the provider's records, and the
// disconnect that keeps them.
import { request as https_request } from 'node:https';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import type { GatewayOptions } from '../src/gateway.js';
import { start_integrations_standin, type IntegrationsStandin } from '../src/standins/integrations.js';
import { sign_state } from '../src/integrations/provider_access.js';
import { ROLES, TEAM, use_backend, type Role } from './harness.js';

let standin: IntegrationsStandin;
const options: Partial<GatewayOptions> = {};
beforeAll(async () => {
  standin = await start_integrations_standin();
  options.integrations = { url: standin.url, secret: standin.secret, ca: standin.certificate };
});
afterAll(() => standin?.close());

const backend = use_backend('', options);
const tokens = {} as Record<Role, string>;
const users: Record<string, string> = {};

beforeEach(async () => {
  Object.assign(users, await backend.seed(TEAM));
  for (const role of ROLES) tokens[role] = await backend.token(`${role}@team.test`);
});

const API = '/functions/v1/integration-api/v1/integrations';
const SYNC_API = '/functions/v1/integration-sync-api/v1/integrations';

/** A GET the way a browser follows a link to the stand-in: no redirects followed. */
function standin_get(url: string): Promise<{ status: number; location: string; text: string }> {
  return new Promise((done, fail) => {
    const req = https_request(url, { ca: standin.certificate }, (res) => {
      const chunks: Buffer[] = [];
      res.on('data', (chunk: Buffer) => chunks.push(chunk));
      res.on('end', () =>
        done({
          status: res.statusCode ?? 0,
          location: String(res.headers.location ?? ''),
          text: Buffer.concat(chunks).toString(),
        }),
      );
    });
    req.on('error', fail);
    req.end();
  });
}

const list = (role: Role = 'owner') => backend.call('GET', `${API}?workspaceId=ws_team`, { token: tokens[role] });
const connection = async (provider: string) =>
  (await list()).body.connections.find((c: { provider: string }) => c.provider === provider);

const start = (provider: string, role: Role = 'owner') =>
  backend.call('POST', `${API}/oauth/start`, { token: tokens[role], body: { workspaceId: 'ws_team', provider } });

/** Where the provider sends the browser back after the owner chooses approve or deny. */
async function authorise(provider: string, decision: 'approve' | 'deny'): Promise<string> {
  const started = await start(provider);
  expect(started.status, started.text).toBe(200);
  const url: string = started.body.authorizationUrl;
  expect(url.startsWith(`${standin.url}/authorize?`)).toBe(true);
  const page = await standin_get(url);
  expect(page.status).toBe(200);
  const link = new RegExp(`id="${decision}" href="([^"]+)"`).exec(page.text)?.[1].replaceAll('&amp;', '&');
  const decided = await standin_get(new URL(link ?? '', standin.url).toString());
  expect(decided.status).toBe(303);
  return decided.location;
}

/** The browser arriving back at the gateway: no publishable key, no sign-in. */
const come_back = (location: string) => {
  const url = new URL(location);
  return backend.call('GET', `${url.pathname}${url.search}`, { no_key: true });
};

describe('connecting a provider', () => {
  it('connects after approval, syncs the snapshot as records and keeps them after disconnecting', async () => {
    expect(await connection('google_calendar')).toMatchObject({ configured: true, status: null, syncState: null });
    const back = await come_back(await authorise('google_calendar', 'approve'));
    expect(back.status, back.text).toBe(303);
    expect(back.headers.location).toBe(
      'https://site.ostrabel.test/?view=businesses&connection=google_calendar&outcome=connected',
    );
    expect(await connection('google_calendar')).toMatchObject({
      status: 'connected',
      accountLabel: 'calendar@standin.example',
      lastSyncedAt: null,
    });
    const [stored] = await backend.sql(
      "SELECT credential, test_mode FROM private.integration_connections WHERE provider = 'google_calendar'",
    );
    expect(stored).toEqual({ credential: expect.stringMatching(/^v1\./), test_mode: true });

    const member_sync = await backend.call('POST', `${SYNC_API}/sync`, {
      token: tokens.member,
      body: { workspaceId: 'ws_team', provider: 'google_calendar' },
    });
    expect(member_sync.status).toBe(403);
    expect(member_sync.body.message).toBe('Connecting accounts requires Owner or Administrator access.');

    for (let run = 0; run < 2; run += 1) {
      const synced = await backend.call('POST', `${SYNC_API}/sync`, {
        token: tokens.admin,
        body: { workspaceId: 'ws_team', provider: 'google_calendar' },
      });
      expect(synced.status, synced.text).toBe(200);
      expect(synced.body).toEqual({ summary: { note: 'Read 3 calendar events.', hasMore: false } });
    }
    const events = await backend.sql<{ id: string; data_json: string }>(
      "SELECT id, data_json FROM public.module_records WHERE workspace_id = 'ws_team' AND module_id = 'calendar' ORDER BY id",
    );
    expect(events.map((row) => row.id)).toEqual([
      'rec_sync_google_calendar_evt-1',
      'rec_sync_google_calendar_evt-2',
      'rec_sync_google_calendar_evt-3',
    ]);
    expect(JSON.parse(events[0].data_json)).toEqual({
      title: 'Site visit: Lane residence',
      date: '2026-12-16',
      time: '09:00',
      source: 'Google Calendar',
      external_id: 'evt-1',
    });
    expect(await connection('google_calendar')).toMatchObject({
      status: 'connected',
      syncState: null,
      firstSyncedAt: expect.any(String),
      lastSyncedAt: expect.any(String),
      lastSyncSummary: { note: 'Read 3 calendar events.', hasMore: false },
    });

    const gone = await backend.call('POST', `${SYNC_API}/disconnect`, {
      token: tokens.owner,
      body: { workspaceId: 'ws_team', provider: 'google_calendar' },
    });
    expect(gone.status).toBe(200);
    expect(await connection('google_calendar')).toMatchObject({ status: null, accountLabel: '' });
    expect(await backend.sql("SELECT 1 FROM public.module_records WHERE module_id = 'calendar'")).toHaveLength(3);
    const after = await backend.call('POST', `${SYNC_API}/sync`, {
      token: tokens.owner,
      body: { workspaceId: 'ws_team', provider: 'google_calendar' },
    });
    expect(after.status).toBe(409);
    expect(after.body.message).toBe('Connect this account before syncing.');
  });

  it('keeps the confirmed records and asks for a reconnect when the provider no longer accepts the access', async () => {
    await come_back(await authorise('stripe', 'approve'));
    const sync = () =>
      backend.call('POST', `${SYNC_API}/sync`, {
        token: tokens.owner,
        body: { workspaceId: 'ws_team', provider: 'stripe' },
      });
    expect((await sync()).body.summary.note).toBe('Read 2 invoices and their payment status.');
    await backend.sql("UPDATE private.integration_connections SET credential = 'v1.AAAA' WHERE provider = 'stripe'");
    const failed = await sync();
    expect(failed.status).toBe(502);
    expect(failed.body.message).toBe(
      'Provider access expired or was revoked. Disconnect this account, then connect it again.',
    );
    expect(await connection('stripe')).toMatchObject({
      status: 'connected',
      syncState: 'reconnect_required',
      lastSyncSummary: {
        note: 'Provider access expired or was revoked. Disconnect this account, then connect it again.',
      },
    });
    expect(await backend.sql("SELECT 1 FROM public.module_records WHERE module_id = 'invoices'")).toHaveLength(2);
  });

  it('does not sync an account connected for card payments alone, and leaves its state as it was', async () => {
    await backend.sql(
      `INSERT INTO private.integration_connections (workspace_id, provider, status, account_label, test_mode)
       VALUES ('ws_team', 'stripe', 'connected', 'Test payments on this computer', true)`,
    );
    const refused = await backend.call('POST', `${SYNC_API}/sync`, {
      token: tokens.owner,
      body: { workspaceId: 'ws_team', provider: 'stripe' },
    });
    expect(refused.status).toBe(409);
    expect(refused.body.message).toBe(
      'This account takes card payments but was not authorized to share its records. Disconnect it and connect it again to sync.',
    );
    expect(await connection('stripe')).toMatchObject({ status: 'connected', syncState: null, lastSyncAttemptAt: null });
  });

  it('shows who may connect: the role in the list, and a refusal for others', async () => {
    expect((await list('member')).body.currentRole).toBe('member');
    expect((await list('admin')).body.currentRole).toBe('admin');
    expect((await list('viewer')).body).toMatchObject({
      message: 'Read only access does not show business connections. Ask an owner or admin.',
    });
    expect((await list('stranger')).body).toMatchObject({ message: 'You do not have access to this company.' });
    const refused = await start('stripe', 'member');
    expect(refused.status).toBe(403);
    expect(refused.body.message).toBe('Connecting accounts requires Owner or Administrator access.');
    expect((await start('website')).status).toBe(400);
  });

  it('leaves the provider unconnected when the owner denies access', async () => {
    const back = await come_back(await authorise('stripe', 'deny'));
    expect(back.headers.location).toContain('outcome=denied');
    expect(await connection('stripe')).toMatchObject({ status: null });
  });

  it('refuses a state used before, one changed on the way, and one signed elsewhere', async () => {
    const location = await authorise('quickbooks', 'approve');
    expect((await come_back(location)).status).toBe(303);
    const replayed = await come_back(location);
    expect(replayed.status).toBe(400);
    expect(replayed.body.message).toBe(
      'This authorization is not valid or was already used. Start the connection again.',
    );

    // The owner's state carried into the other business: the signature no longer holds.
    const fresh = new URL(await authorise('stripe', 'approve'));
    const [body, mac] = (fresh.searchParams.get('state') ?? '').split('.');
    const moved = JSON.parse(Buffer.from(body, 'base64url').toString());
    moved.workspace_id = 'ws_other';
    fresh.searchParams.set('state', `${Buffer.from(JSON.stringify(moved)).toString('base64url')}.${mac}`);
    expect((await come_back(fresh.toString())).status).toBe(400);

    const forged = sign_state(
      { url: standin.url, secret: 'another secret of thirty-two characters' },
      { nonce: 'n', user_id: users['owner@team.test'], workspace_id: 'ws_team', provider: 'stripe' },
    );
    fresh.searchParams.set('state', forged);
    expect((await come_back(fresh.toString())).status).toBe(400);
    expect(await connection('stripe')).toMatchObject({ status: 'pending' });
  });

  it('does not count a synced calendar as the first task; a saved job and then an appointment do', async () => {
    await come_back(await authorise('google_calendar', 'approve'));
    await backend.call('POST', `${SYNC_API}/sync`, {
      token: tokens.owner,
      body: { workspaceId: 'ws_team', provider: 'google_calendar' },
    });
    await backend.sql(
      `INSERT INTO public.module_records (id, workspace_id, module_id, data_json, created_at) VALUES
         ('rec_c', 'ws_team', 'contacts', '{}', '2026-12-01T09:00:00.000Z'),
         ('rec_job', 'ws_team', 'jobs', '{}', '2026-12-02T09:00:00.000Z')`,
    );
    const status = () =>
      backend.call('GET', '/functions/v1/integration-api/v1/onboarding?workspaceId=ws_team', {
        token: tokens.member,
      });
    expect((await status()).body).toEqual({
      customers: 1,
      products: 0,
      firstTask: { label: 'Customer job', savedAt: '2026-12-02T09:00:00.000Z', page: 'jobs' },
    });
    await backend.sql(
      `INSERT INTO public.module_records (id, workspace_id, module_id, data_json, created_at)
       VALUES ('rec_visit', 'ws_team', 'calendar', '{}', '2026-12-03T09:00:00.000Z')`,
    );
    expect((await status()).body.firstTask).toEqual({
      label: 'Saved appointment',
      savedAt: '2026-12-03T09:00:00.000Z',
      page: 'calendar',
    });
  });
});
