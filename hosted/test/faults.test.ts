// Test controls: faults injected into answers, the request log and the clock.
import { beforeEach, describe, expect, it } from 'vitest';
import { TEAM, use_backend } from './harness.js';
import { ACCEPTANCE } from './legal.js';

const backend = use_backend();
let token = '';

beforeEach(async () => {
  await backend.seed(TEAM);
  token = await backend.token('owner@team.test');
});

const read = () => backend.call('GET', '/rest/v1/workspaces?select=id&order=id.asc', { token });

describe('injected faults', () => {
  it('a chosen status and body answer before the database, the given number of times', async () => {
    await backend.control('POST', 'faults', {
      rules: [
        { kind: 'status', path: '/rest/v1/workspaces', status: 500, body: { message: 'Down for a moment' }, times: 2 },
      ],
    });
    const answers = [await read(), await read(), await read()].map((r) => [r.status, r.body]);
    expect(answers).toEqual([
      [500, { message: 'Down for a moment' }],
      [500, { message: 'Down for a moment' }],
      [200, [{ id: 'ws_team' }]],
    ]);
  });

  it('PGRST303 answers the future-token refusal n times', async () => {
    await backend.control('POST', 'faults', {
      rules: [{ kind: 'future_token', method: 'GET', path: '/rest/v1/', times: 1 }],
    });
    const first = await read();
    expect([first.status, first.body.code, first.body.message]).toEqual([401, 'PGRST303', 'JWT issued at future']);
    expect((await read()).status).toBe(200);
  });

  it('a rewritten answer replaces what the backend said, after it did the work', async () => {
    await backend.control('POST', 'faults', {
      rules: [{ kind: 'rewrite', path: '/rest/v1/rpc/legal_command', status: 200, body: {} }],
    });
    const reply = await backend.call('POST', '/rest/v1/rpc/legal_command', {
      token,
      body: {
        p_action: 'accept',
        p_payload: ACCEPTANCE,
      },
    });
    expect([reply.status, reply.body]).toEqual([200, {}]);
    const status = await backend.call('POST', '/rest/v1/rpc/legal_command', {
      token,
      body: { p_action: 'status', p_payload: {} },
    });
    expect(status.body.accepted).toBe(true);
  });

  it('a delayed request is answered normally', async () => {
    await backend.control('POST', 'faults', { rules: [{ kind: 'delay', path: '/rest/v1/workspaces', delay_ms: 50 }] });
    expect((await read()).status).toBe(200);
  });

  it('the request log names each request, its status and its user; reset clears faults and log', async () => {
    await read();
    const log = (await backend.control('GET', 'requests')).body;
    const last = log[log.length - 1];
    expect(last).toMatchObject({
      method: 'GET',
      path: '/rest/v1/workspaces',
      status: 200,
      query: '?select=id&order=id.asc',
    });
    expect(last.user_id).toMatch(/^[0-9a-f-]{36}$/);
    await backend.control('POST', 'faults', { rules: [{ kind: 'status', path: '/rest/v1/', status: 503, times: -1 }] });
    await backend.reset();
    expect((await backend.control('GET', 'requests')).body).toEqual([]);
    await backend.seed(TEAM);
    token = await backend.token('owner@team.test');
    expect((await read()).status).toBe(200);
  });

  it('controls need the run key', async () => {
    const reply = await backend.call('POST', '/__control/reset', { headers: { 'x-ostrabel-control': 'guess' } });
    expect(reply.status).toBe(404);
    expect((await read()).status).toBe(200);
  });
});

describe('preflight', () => {
  const preflight = (origin: string) =>
    backend.call('OPTIONS', '/rest/v1/module_records', {
      no_key: true,
      headers: { Origin: origin, 'Access-Control-Request-Method': 'PATCH' },
    });

  it("allows the page's headers and methods from the site's origin only", async () => {
    const reply = await preflight('https://site.ostrabel.test');
    expect(reply.status).toBe(204);
    expect(reply.headers['access-control-allow-headers']).toContain('prefer');
    expect(reply.headers['access-control-allow-origin']).toBe('https://site.ostrabel.test');
    expect(reply.headers['access-control-allow-methods']).toBe('GET, POST, PUT, PATCH, DELETE, OPTIONS');
    expect(reply.headers['access-control-allow-private-network']).toBeUndefined();
    const other = await preflight('https://elsewhere.test');
    expect(other.headers['access-control-allow-origin']).toBeUndefined();
    expect(other.headers['access-control-allow-methods']).toBeUndefined();
  });
});
