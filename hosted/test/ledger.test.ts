// The request ledger: a request id posts at most once, whatever the network does to answers,
// and a cancelled id can never post later.
import { beforeEach, describe, expect, it } from 'vitest';
import { TEAM, use_backend } from './harness.js';

// A small procedure that posts through the ledger, standing in for the commerce procedures.
const PROBE = `
CREATE TABLE private.probe_posts (request_id text NOT NULL, amount integer NOT NULL);
CREATE FUNCTION public.probe_command(p_workspace_id text, p_action text, p_payload jsonb) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog AS $$
DECLARE
  v_prior jsonb;
BEGIN
  v_prior := private.ledger_claim('probe_command', p_payload ->> 'id', p_action, p_workspace_id, p_payload);
  IF v_prior IS NOT NULL THEN RETURN v_prior; END IF;
  INSERT INTO private.probe_posts VALUES (p_payload ->> 'id', (p_payload ->> 'amount')::integer);
  RETURN private.ledger_settle('probe_command', p_payload ->> 'id',
    jsonb_build_object('id', p_payload ->> 'id', 'action', p_action, 'status', 'posted', 'amount', (p_payload ->> 'amount')::integer));
END $$;
GRANT EXECUTE ON FUNCTION public.probe_command(text, text, jsonb) TO ostrabel_user;`;

const backend = use_backend(PROBE);
let token = '';

beforeEach(async () => {
  await backend.sql('TRUNCATE private.probe_posts');
  await backend.seed(TEAM);
  token = await backend.token('member@team.test');
});

const send = (action: string, payload: Record<string, unknown>, as = token, workspace = 'ws_team') =>
  backend.call('POST', '/rest/v1/rpc/probe_command', {
    token: as,
    body: { p_workspace_id: workspace, p_action: action, p_payload: payload },
  });
const posts = () => backend.sql('SELECT request_id, amount FROM private.probe_posts ORDER BY request_id');

describe('request ledger', () => {
  it('a repeated request answers the first answer and posts once', async () => {
    const first = await send('receive', { id: 'req-1', amount: 5 });
    const again = await send('receive', { id: 'req-1', amount: 5 });
    expect(first.body).toEqual({ id: 'req-1', action: 'receive', status: 'posted', amount: 5 });
    expect(again.body).toEqual(first.body);
    expect(await posts()).toEqual([{ request_id: 'req-1', amount: 5 }]);
  });

  it('the same id with other details is refused with 409', async () => {
    await send('receive', { id: 'req-1', amount: 5 });
    const changed = await send('receive', { id: 'req-1', amount: 6 });
    expect([changed.status, changed.body.code]).toEqual([409, '23505']);
    expect(await posts()).toEqual([{ request_id: 'req-1', amount: 5 }]);
  });

  it('an answer lost after commit is recovered by retrying the same id', async () => {
    await backend.control('POST', 'faults', {
      rules: [{ kind: 'drop_after_commit', method: 'POST', path: '/rest/v1/rpc/probe_command' }],
    });
    await expect(send('receive', { id: 'req-2', amount: 3 })).rejects.toThrow();
    expect(await posts()).toEqual([{ request_id: 'req-2', amount: 3 }]);
    const retry = await send('receive', { id: 'req-2', amount: 3 });
    expect(retry.body).toMatchObject({ id: 'req-2', status: 'posted' });
    expect(await posts()).toEqual([{ request_id: 'req-2', amount: 3 }]);
    const log = (await backend.control('GET', 'requests')).body.map((r: { status: unknown }) => r.status);
    expect(log.filter((s: unknown) => s !== 200 && s !== 'dropped')).toEqual([]);
    expect(log).toContain('dropped');
  });

  it('cancelling an id that never posted settles it: a later send never posts', async () => {
    const cancelled = await send('cancel_request', { id: 'req-3', amount: 4 });
    expect(cancelled.body).toEqual({ id: 'req-3', request_id: 'req-3', action: 'cancel_request', status: 'cancelled' });
    const late = await send('receive', { id: 'req-3', amount: 4 });
    expect(late.body.status).toBe('cancelled');
    expect(await posts()).toEqual([]);
  });

  it('cancelling an id that already posted answers its posted result', async () => {
    await send('receive', { id: 'req-4', amount: 2 });
    const check = await send('cancel_request', { id: 'req-4', amount: 2 });
    expect(check.body).toEqual({ id: 'req-4', action: 'receive', status: 'posted', amount: 2 });
    expect(await posts()).toEqual([{ request_id: 'req-4', amount: 2 }]);
  });

  it('a request id is bound to its account and business', async () => {
    await send('receive', { id: 'req-5', amount: 1 });
    const other_user = await send('receive', { id: 'req-5', amount: 1 }, await backend.token('admin@team.test'));
    const other_business = await send('receive', { id: 'req-5', amount: 1 }, token, 'ws_other');
    expect([other_user.status, other_business.status]).toEqual([403, 403]);
    expect(await posts()).toEqual([{ request_id: 'req-5', amount: 1 }]);
  });

  it('two sends of one id at the same time post once', async () => {
    const [a, b] = await Promise.all([
      send('receive', { id: 'req-6', amount: 8 }),
      send('receive', { id: 'req-6', amount: 8 }),
    ]);
    expect(a.body).toEqual(b.body);
    expect(await posts()).toEqual([{ request_id: 'req-6', amount: 8 }]);
  });

  it('privacy requests are idempotent by their id', async () => {
    const body = {
      p_action: 'request',
      p_payload: { id: '3f1e9d2a-0000-4000-8000-000000000001', kind: 'access', detail: 'All of it' },
    };
    const first = await backend.call('POST', '/rest/v1/rpc/legal_command', { token, body });
    const again = await backend.call('POST', '/rest/v1/rpc/legal_command', { token, body });
    expect(first.body).toMatchObject({ id: body.p_payload.id, kind: 'access', status: 'received' });
    expect(again.body).toEqual(first.body);
    const list = await backend.call('POST', '/rest/v1/rpc/legal_command', {
      token,
      body: { p_action: 'requests', p_payload: {} },
    });
    expect(list.body).toHaveLength(1);
  });
});
