// The hosted command transport: the account checks around each call, its failure sentences, the
// merge of answered rows and the paged read of a module's hosted records.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { IDBFactory } from 'fake-indexeddb';
import type { ModuleRecord } from '../../data/types';
import { read_record_store, replace_record_store } from '../../data/store/record_store';
import { install_fake_desktop_host, type FakeDesktopHost } from '../../test/fake_desktop_host';

const sessions = vi.hoisted(() => ({ queue: [] as ({ user: { id: string }; access_token: string } | null)[] }));
vi.mock('../session/operations', () => ({
  current_session: vi.fn(async () => (sessions.queue.length > 1 ? sessions.queue.shift() : sessions.queue[0]) ?? null),
}));

import {
  call_checkout_command,
  call_checkout_read,
  call_commerce_api,
  call_commerce_import,
  call_import_recovery_command,
  call_manufacturing_command,
  call_purchase_command,
  call_supplier_bill_command,
  list_cloud_module_records,
  merge_cloud_rows,
  post_hosted_command,
  uses_shared_inventory,
} from './hosted_commands';

const BASE = 'https://backend.example.test';
const signed_in = (id: string) => ({ user: { id }, access_token: `token-${id}` });

interface Sent {
  url: string;
  headers: Record<string, string>;
  body: unknown;
}

function fake_fetch(replies: (Response | Error)[]) {
  const sent: Sent[] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit = {}) => {
      sent.push({
        url,
        headers: { ...(init.headers as Record<string, string>) },
        body: init.body === undefined ? undefined : JSON.parse(init.body as string),
      });
      const reply = replies.shift();
      if (!reply) throw new Error('no reply queued');
      if (reply instanceof Error) throw reply;
      return reply;
    }),
  );
  return sent;
}

const json = (status: number, body: unknown, headers: Record<string, string> = {}) =>
  new Response(body === undefined ? '' : JSON.stringify(body), { status, headers });

const row = (id: string, workspace_id = 'ws_1', module_id = 'inventory', data = '{}'): ModuleRecord => ({
  id,
  workspace_id,
  module_id,
  data_json: data,
  created_at: '2026-01-01T00:00:00.000Z',
  updated_at: '2026-01-01T00:00:00.000Z',
});

let host: FakeDesktopHost | null = null;
let refreshes = 0;
const count_refresh = () => (refreshes += 1);

beforeEach(() => {
  vi.stubEnv('VITE_HOSTED_BACKEND_URL', `${BASE}/`);
  vi.stubEnv('VITE_HOSTED_BACKEND_PUBLISHABLE_KEY', 'sb_publishable_key');
  sessions.queue = [signed_in('user-a')];
  localStorage.clear();
  sessionStorage.clear();
  globalThis.indexedDB = new IDBFactory();
  refreshes = 0;
  window.addEventListener('ostrabel:cloud-refresh-requested', count_refresh);
});

afterEach(() => {
  host?.uninstall();
  host = null;
  window.removeEventListener('ostrabel:cloud-refresh-requested', count_refresh);
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
});

describe('post_hosted_command', () => {
  it('posts the procedure body with the key and the bearer token, and answers the object', async () => {
    const sent = fake_fetch([json(200, { receipt: { id: 'r1', status: 'posted' } })]);
    const answer = await call_purchase_command('ws_1', 'receive', { id: 'r1' }, 'user-a');
    expect(answer).toEqual({ receipt: { id: 'r1', status: 'posted' } });
    expect(sent).toEqual([
      {
        url: `${BASE}/rest/v1/rpc/purchase_command`,
        headers: expect.objectContaining({
          apikey: 'sb_publishable_key',
          Authorization: 'Bearer token-user-a',
          'Content-Type': 'application/json',
        }),
        body: { p_workspace_id: 'ws_1', p_action: 'receive', p_payload: { id: 'r1' } },
      },
    ]);
    expect(refreshes).toBe(1);
  });

  it.each([
    [
      'a refusal with its message',
      json(500, { message: 'The payment exceeds the outstanding balance.' }),
      'The payment exceeds the outstanding balance.',
    ],
    [
      'a success with an empty body',
      json(200, undefined),
      'Could not confirm the save. Keep this draft and retry with the same request.',
    ],
    [
      'a success that is not an object',
      json(200, [1, 2]),
      'Could not confirm the save. Keep this draft and retry with the same request.',
    ],
    [
      'a refusal without a message',
      json(502, { error: 'bad gateway' }),
      'Could not confirm the save. Keep this draft and retry with the same request.',
    ],
    [
      'a lost answer',
      new TypeError('Failed to fetch'),
      'Could not confirm the save. Keep this draft and retry with the same request.',
    ],
  ])('fails on %s', async (_case, reply, message) => {
    fake_fetch([reply]);
    await expect(call_supplier_bill_command('ws_1', 'record_payment', { id: 'p1' }, 'user-a')).rejects.toThrow(message);
  });

  it('refuses before sending when another user is signed in, and when nobody is', async () => {
    const sent = fake_fetch([]);
    sessions.queue = [signed_in('user-b')];
    await expect(call_supplier_bill_command('ws_1', 'list', {}, 'user-a')).rejects.toThrow(
      'Your account changed. Reopen supplier bills.',
    );
    await expect(call_purchase_command('ws_1', 'read', {}, 'user-a')).rejects.toThrow(
      'Your account changed. Reopen Purchase Orders.',
    );
    sessions.queue = [null];
    await expect(post_hosted_command('/rest/v1/rpc/purchase_command', {}, null)).rejects.toThrow(
      'Sign in to continue.',
    );
    expect(sent).toEqual([]);
  });

  it('fails a call whose user changed while it was sent, even when the answer was a success', async () => {
    fake_fetch([json(200, { operation: { id: 'p1', status: 'posted' } })]);
    sessions.queue = [signed_in('user-a'), signed_in('user-b')];
    await expect(call_supplier_bill_command('ws_1', 'record_payment', { id: 'p1' }, 'user-a')).rejects.toThrow(
      'Your account changed. Reopen supplier bills to confirm the saved request.',
    );
  });

  it('refuses in the desktop program and answers that stock is not shared there', async () => {
    host = install_fake_desktop_host();
    const sent = fake_fetch([]);
    await expect(call_purchase_command('ws_1', 'read', {}, 'user-a')).rejects.toThrow(
      'Open Ostrabel on the website and sign in to use shared checkout.',
    );
    expect(await uses_shared_inventory()).toBe(false);
    expect(sent).toEqual([]);
  });
});

describe('imports and their recovery', () => {
  it('takes the confirmed rows of a batch as a list, or as an object holding it, and asks for a refresh', async () => {
    const confirmed = [{ id: 'row-1', record_id: 'p1' }];
    const sent = fake_fetch([json(200, confirmed), json(200, { records: confirmed })]);
    const batch = { id: 'batch-1', rows: [{ id: 'row-1', data: { item: 'Mug' } }] };
    expect(await call_commerce_import('ws_1', 'products', batch, 'user-a')).toEqual(confirmed);
    expect(await call_commerce_import('ws_1', 'products', batch, 'user-a')).toEqual(confirmed);
    expect(sent[0].url).toBe(`${BASE}/rest/v1/rpc/commerce_command`);
    expect(sent[0].body).toEqual({ p_workspace_id: 'ws_1', p_action: 'import_products', p_payload: batch });
    expect(refreshes).toBe(2);
  });

  it('names the page the batch was sent from when the account changed meanwhile', async () => {
    const batch = { id: 'batch-1', rows: [{ id: 'row-1', data: { name: 'Ada' } }] };
    for (const [label, message] of [
      [undefined, 'Your account changed. Reopen the Switch Center to confirm the saved request.'],
      ['checkout', 'Your account changed. Reopen checkout to confirm the saved request.'],
    ] as const) {
      sessions.queue = [signed_in('user-a'), signed_in('user-b')];
      fake_fetch([json(200, [{ id: 'row-1', record_id: 'rec_1' }])]);
      await expect(call_commerce_import('ws_1', 'customers', batch, 'user-a', label)).rejects.toThrow(message);
    }
  });

  it('refuses a batch answer that is neither', async () => {
    fake_fetch([json(200, { ok: true })]);
    await expect(call_commerce_import('ws_1', 'customers', { id: 'b', rows: [] }, 'user-a')).rejects.toThrow(
      'Could not confirm the save. Keep this draft and retry with the same request.',
    );
  });

  it('answers the recovery list as a list and a preview as an object', async () => {
    const batches = [{ batch_id: 'b1', count: 2, kind: 'products' }];
    const sent = fake_fetch([json(200, batches), json(200, { batch_id: 'b1', rows: [] })]);
    expect(await call_import_recovery_command('ws_1', 'list', {}, 'user-a')).toEqual(batches);
    expect(await call_import_recovery_command('ws_1', 'preview', { batch_id: 'b1' }, 'user-a')).toEqual({
      batch_id: 'b1',
      rows: [],
    });
    expect(sent.map((entry) => entry.url)).toEqual([
      `${BASE}/rest/v1/rpc/import_recovery_command`,
      `${BASE}/rest/v1/rpc/import_recovery_command`,
    ]);
  });

  it('refuses a recovery answer given to another signed-in user', async () => {
    sessions.queue = [signed_in('user-a'), signed_in('user-b')];
    fake_fetch([json(200, [])]);
    await expect(call_import_recovery_command('ws_1', 'list', {}, 'user-a')).rejects.toThrow(
      'Your account changed. Reopen the Switch Center to confirm the saved request.',
    );
  });
});

describe('uses_shared_inventory', () => {
  it('is true when signed in, false in the guest preview, and fails when signed out', async () => {
    expect(await uses_shared_inventory()).toBe(true);
    sessionStorage.setItem('lindenvale.cloud.guest-preview', '1');
    expect(await uses_shared_inventory()).toBe(false);
    sessionStorage.clear();
    sessions.queue = [null];
    await expect(uses_shared_inventory()).rejects.toThrow('Sign in again before changing shared inventory.');
  });
});

describe('merge_cloud_rows', () => {
  it('puts the answered rows first, replacing stored rows of the same id', async () => {
    await replace_record_store([row('a', 'ws_1', 'inventory', '{"v":"old"}'), row('b')]);
    await merge_cloud_rows([row('c'), row('a', 'ws_1', 'inventory', '{"v":"new"}')]);
    const stored = await read_record_store();
    expect(stored.map((r) => [r.id, r.data_json])).toEqual([
      ['c', '{}'],
      ['a', '{"v":"new"}'],
      ['b', '{}'],
    ]);
    expect(refreshes).toBe(1);
  });

  it('merges the records of a production answer', async () => {
    fake_fetch([json(200, { completion: { id: 'c1', status: 'posted' }, records: [row('item-1')] })]);
    await call_manufacturing_command('ws_1', 'complete', { id: 'c1' }, 'user-a');
    expect((await read_record_store()).map((r) => r.id)).toEqual(['item-1']);
  });
});

describe('list_cloud_module_records', () => {
  const page = (from: number, count: number, total: number) =>
    json(
      200,
      Array.from({ length: count }, (_, n) => row(`p${String(from + n).padStart(5, '0')}`)),
      { 'content-range': `${from}-${from + count - 1}/${total}` },
    );

  it('reads 1,200 products in three pages and stops there, with the query values encoded', async () => {
    const sent = fake_fetch([page(0, 500, 1200), page(500, 500, 1200), page(1000, 200, 1200)]);
    const rows = await list_cloud_module_records('ws_1', 'products', 'user-a');
    expect(rows).toHaveLength(1200);
    expect(sent).toHaveLength(3);
    expect(sent[2].url).toBe(
      `${BASE}/rest/v1/module_records?workspace_id=eq.ws_1&module_id=eq.inventory&select=*&order=id.asc&offset=1000&limit=500`,
    );
    expect(sent[0].headers).toMatchObject({ Prefer: 'count=exact', Authorization: 'Bearer token-user-a' });
  });

  it('encodes a business id that holds query characters', async () => {
    const sent = fake_fetch([json(200, [], { 'content-range': '*/0' })]);
    expect(await list_cloud_module_records('ws&module_id=eq.x', 'customers', 'user-a')).toEqual([]);
    expect(sent[0].url).toContain('workspace_id=eq.ws%26module_id%3Deq.x&module_id=eq.contacts&');
  });

  it.each([
    [
      'a repeated id',
      [page(0, 500, 1000), page(499, 500, 1000)],
      'Your records changed during review. Refresh and retry.',
    ],
    [
      'a row of another business',
      [json(200, [row('x', 'ws_2')], { 'content-range': '0-0/1' })],
      'Could not check all existing records. Refresh and retry before importing.',
    ],
    [
      'a missing total',
      [json(200, [row('x')])],
      'Could not check all existing records. Refresh and retry before importing.',
    ],
    [
      'a refusal',
      [json(500, { message: 'no' }, { 'content-range': '*/1' })],
      'Could not check all existing records. Refresh and retry before importing.',
    ],
    [
      'an empty page before the total',
      [page(0, 500, 1200), json(200, [], { 'content-range': '*/1200' })],
      'Could not finish checking the existing records. Please contact support before importing.',
    ],
  ])('fails on %s', async (_case, replies, message) => {
    fake_fetch(replies);
    await expect(list_cloud_module_records('ws_1', 'products', 'user-a')).rejects.toThrow(message);
  });

  it('refuses when another user is signed in', async () => {
    sessions.queue = [signed_in('user-b')];
    await expect(list_cloud_module_records('ws_1', 'products', 'user-a')).rejects.toThrow(
      'Your signed-in account changed. Reopen the Switch Center.',
    );
  });
});

describe('counter sales calls', () => {
  it('posts the counter procedure body and asks for a refresh', async () => {
    const sent = fake_fetch([json(200, { sales: [{ id: 's1' }] })]);
    expect(await call_checkout_command('ws_1', 'find_sales', { query: 'S-1' }, 'user-a')).toEqual({
      sales: [{ id: 's1' }],
    });
    expect(sent[0]).toMatchObject({
      url: `${BASE}/rest/v1/rpc/commerce_command`,
      body: { p_workspace_id: 'ws_1', p_action: 'find_sales', p_payload: { query: 'S-1' } },
    });
    expect(refreshes).toBe(1);
  });

  it('refuses a list answered to a counter call, as every procedure call does', async () => {
    fake_fetch([json(200, [{ id: 'row-1', record_id: 'rec_1' }]), json(200, [{ id: 'row-1' }])]);
    await expect(call_checkout_command('ws_1', 'sale', { id: 's1' }, 'user-a')).rejects.toThrow(
      'Could not confirm the save. Keep this draft and retry with the same request.',
    );
    await expect(call_purchase_command('ws_1', 'read', {}, 'user-a')).rejects.toThrow(
      'Could not confirm the save. Keep this draft and retry with the same request.',
    );
  });

  it("reads the customer chooser's matches without asking for a refresh", async () => {
    const sent = fake_fetch([json(200, { customers: [], more: false })]);
    expect(await call_checkout_read('ws_1', 'customers', { query: 'ada' }, 'user-a')).toEqual({
      customers: [],
      more: false,
    });
    expect(sent[0].body).toEqual({ p_workspace_id: 'ws_1', p_action: 'customers', p_payload: { query: 'ada' } });
    expect(refreshes).toBe(0);
  });

  it('posts a card action after the function address with the workspace beside the fields', async () => {
    const sent = fake_fetch([json(200, { id: 's1', status: 'pending' })]);
    await call_commerce_api('ws_1', 'checkout', { saleId: 's1' }, 'user-a');
    expect(sent[0]).toMatchObject({
      url: `${BASE}/functions/v1/commerce-api/checkout`,
      body: { workspaceId: 'ws_1', saleId: 's1' },
    });
    expect(refreshes).toBe(1);
  });

  it('refuses a card action when another account signed in meanwhile', async () => {
    sessions.queue = [signed_in('user-b')];
    fake_fetch([]);
    await expect(call_commerce_api('ws_1', 'verify', { saleId: 's1' }, 'user-a')).rejects.toThrow(
      'Your account changed. Reopen checkout.',
    );
  });
});
