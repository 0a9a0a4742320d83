// The gateway's connections to the database: lost connections, the time limit of statements
// and each caller's share of the pool.
import { beforeEach, describe, expect, it } from 'vitest';
import { TEAM, TestBackend, use_backend } from './harness.js';
import { PROBES, hold_lock, until, waiting } from './fixtures.js';
import { afterAll, beforeAll } from 'vitest';

const LOST = 'The cloud service lost its connection to the database. Try again in a moment.';
const backend = use_backend(PROBES, { pool_size: 4 });
let member = '';
let owner = '';

beforeEach(async () => {
  await backend.seed(TEAM);
  member = await backend.token('member@team.test');
  owner = await backend.token('owner@team.test');
});

const probe_wait = (token: string, key: number) =>
  backend.call('POST', '/rest/v1/rpc/probe_wait', { token, body: { p_key: key } });
const read = (token: string) => backend.call('GET', '/rest/v1/workspaces?select=id', { token });

describe('a connection lost during a request', () => {
  it('answers 503 with a sentence, and the gateway serves the next request', async () => {
    const release = await hold_lock(backend, 4243);
    const pending = probe_wait(member, 4243);
    await until(async () => (await waiting(backend, 'advisory')).length === 1);
    const [pid] = await waiting(backend, 'advisory');
    await backend.sql('SELECT pg_terminate_backend($1)', [pid]);
    const reply = await pending;
    expect([reply.status, reply.body]).toEqual([503, { code: '08006', message: LOST, details: null, hint: null }]);
    await release();
    expect((await read(member)).status).toBe(200);
    expect((await probe_wait(member, 4243)).body).toBe('done');
  });

  it('a connection killed while its request holds it between statements is dropped, not fatal', async () => {
    const outcome = backend.gateway.db.transaction(
      { role: 'ostrabel_user', claims: null, tenant: 'test', now_ms: Date.now() },
      async (client) => {
        const pid = (await client.query<{ pid: number }>('SELECT pg_backend_pid() AS pid')).rows[0].pid;
        const ended = new Promise((done) => client.once('end', done));
        await backend.sql('SELECT pg_terminate_backend($1)', [pid]);
        await ended;
        return client.query('SELECT 1');
      },
    );
    await expect(outcome).rejects.toMatchObject({ status: 503, code: '08006', message: LOST });
    expect((await read(owner)).status).toBe(200);
  });

  it('every connection of the pool killed at once: the next requests get new ones', async () => {
    await Promise.all([read(member), read(owner), read(member)]);
    await backend.sql(
      "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() AND usename = 'ostrabel_gateway'",
    );
    const replies = await Promise.all([read(member), read(owner), read(member), read(owner)]);
    expect(replies.map((r) => r.status)).toEqual([200, 200, 200, 200]);
  });
});

describe("each caller's share of the connections", () => {
  it("one caller's requests, however many, leave room for another's", async () => {
    const release = await hold_lock(backend, 4245);
    // A pool of 4 gives each caller one connection: the first request waits on the lock, the rest
    // wait for their turn.
    const held = [probe_wait(member, 4245), probe_wait(member, 4245), probe_wait(member, 4245)];
    await until(async () => (await waiting(backend, 'advisory')).length === 1);
    const other = await read(owner);
    expect(other.status).toBe(200);
    expect(backend.gateway.db.share.holding(`user:${(await backend.sign_in('member@team.test')).user.id}`)).toBe(1);
    await release();
    expect((await Promise.all(held)).map((r) => r.body)).toEqual(['done', 'done', 'done']);
  });
});

describe('the time limit of statements', () => {
  const slow = new TestBackend();
  beforeAll(() => slow.start(PROBES, { database_settings: { statement_timeout_ms: 1000 } }));
  afterAll(() => slow.stop());

  it('a statement over the limit is stopped and answered 503', async () => {
    await slow.seed(TEAM);
    const token = await slow.token('member@team.test');
    const release = await hold_lock(slow, 4246);
    const reply = await slow.call('POST', '/rest/v1/rpc/probe_wait', { token, body: { p_key: 4246 } });
    await release();
    expect([reply.status, reply.body.code, reply.body.message]).toEqual([
      503,
      '57014',
      'The request took too long and was stopped. Try again in a moment.',
    ]);
    expect((await slow.call('POST', '/rest/v1/rpc/probe_wait', { token, body: { p_key: 4246 } })).body).toBe('done');
  });
});
