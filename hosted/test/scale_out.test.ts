// Two gateway processes started with the same database and signing secret serve it as one:
// each accepts the other's sessions, and attempt counts and the request ledger are shared. A
// gateway started again on that database creates nothing and keeps every session.
import { spawn, type ChildProcess } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { request as https_request } from 'node:https';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { create_database, drop_database, with_admin } from '../src/db.js';
import { PASSWORD, TEAM } from './harness.js';

const CLI = fileURLToPath(new URL('../dist/cli.js', import.meta.url));

interface Running {
  child: ChildProcess;
  url: string;
  certificate: string;
  api_key: string;
  control_key: string;
  database: string;
}

interface Reply {
  status: number;
  body: any;
}

let database = '';
const secret = randomBytes(32).toString('base64url');

function start(): Promise<Running> {
  const child = spawn(
    process.execPath,
    [CLI, 'serve', '--test', '--watch-stdin', '--site', 'https://site.ostrabel.test/'],
    {
      stdio: ['pipe', 'pipe', 'inherit'],
      env: { ...process.env, OSTRABEL_DATABASE: database, OSTRABEL_JWT_SECRET: secret, OSTRABEL_PASSWORD_COST: '4' },
    },
  );
  return new Promise((done, fail) => {
    createInterface({ input: child.stdout! }).once('line', (line) => {
      try {
        done({ child, ...JSON.parse(line) });
      } catch (error) {
        fail(error);
      }
    });
    child.once('exit', (code) => fail(new Error(`the gateway ended early (exit ${code})`)));
  });
}

async function stop(gateway: Running | undefined): Promise<void> {
  if (!gateway || gateway.child.exitCode !== null) return;
  const ended = new Promise((done) => gateway.child.once('exit', done));
  gateway.child.stdin!.end();
  await ended;
}

function call(gateway: Running, method: string, path: string, body?: unknown, token?: string): Promise<Reply> {
  const headers: Record<string, string> = { apikey: gateway.api_key, 'Content-Type': 'application/json' };
  if (token) headers.Authorization = `Bearer ${token}`;
  if (path.startsWith('/__control/')) headers['x-ostrabel-control'] = gateway.control_key;
  return new Promise((done, fail) => {
    const req = https_request(new URL(path, gateway.url), { method, headers, ca: gateway.certificate }, (res) => {
      const chunks: Buffer[] = [];
      res.on('data', (c: Buffer) => chunks.push(c));
      res.on('end', () => {
        const text = Buffer.concat(chunks).toString('utf8');
        done({ status: res.statusCode ?? 0, body: text ? JSON.parse(text) : null });
      });
    });
    req.on('error', fail);
    req.end(body === undefined ? undefined : JSON.stringify(body));
  });
}

const sign_in = (gateway: Running, email: string, password = PASSWORD) =>
  call(gateway, 'POST', '/auth/v1/token?grant_type=password', { email, password });

let a: Running;
let b: Running;

beforeAll(async () => {
  database = await create_database('scale');
  [a, b] = await Promise.all([start(), start()]);
});

afterAll(async () => {
  await Promise.all([stop(a), stop(b)]);
  if (database) await drop_database(database);
});

beforeEach(async () => {
  expect((await call(a, 'POST', '/__control/reset')).status).toBe(200);
  expect((await call(a, 'POST', '/__control/seed', TEAM)).status).toBe(200);
});

describe('two gateways on one database', () => {
  it('use the database they were given', () => {
    expect([a.database, b.database]).toEqual([database, database]);
  });

  it("accept each other's sessions, refreshes and sign-outs", async () => {
    const session = (await sign_in(a, 'member@team.test')).body;
    expect((await call(b, 'GET', '/auth/v1/user', undefined, session.access_token)).body.email).toBe(
      'member@team.test',
    );
    expect((await call(b, 'GET', '/rest/v1/workspaces?select=id', undefined, session.access_token)).body).toEqual([
      { id: 'ws_team' },
    ]);
    const refreshed = await call(b, 'POST', '/auth/v1/token?grant_type=refresh_token', {
      refresh_token: session.refresh_token,
    });
    expect(refreshed.status).toBe(200);
    const again = await call(a, 'POST', '/auth/v1/token?grant_type=refresh_token', {
      refresh_token: session.refresh_token,
    });
    expect(again.status).toBe(400);
    expect((await call(b, 'POST', '/auth/v1/logout?scope=local', undefined, refreshed.body.access_token)).status).toBe(
      204,
    );
    expect((await call(a, 'GET', '/auth/v1/user', undefined, refreshed.body.access_token)).status).toBe(401);
  });

  it('post a request id exactly once across both', async () => {
    const token = (await sign_in(a, 'member@team.test')).body.access_token;
    const body = { p_action: 'request', p_payload: { id: '7c1e9d2a-0000-4000-8000-00000000000a', kind: 'access' } };
    const replies = await Promise.all(
      [a, b, a, b].map((gateway) => call(gateway, 'POST', '/rest/v1/rpc/legal_command', body, token)),
    );
    expect(new Set(replies.map((r) => JSON.stringify([r.status, r.body]))).size).toBe(1);
    expect(replies[0].body).toMatchObject({ id: body.p_payload.id, status: 'received' });
    const rows = await with_admin(database, (client) => client.query('SELECT id FROM private.privacy_requests'));
    expect(rows.rows).toEqual([{ id: body.p_payload.id }]);
  });

  it('count guesses together', async () => {
    for (let guess = 0; guess < 10; guess += 1) await sign_in(guess % 2 ? a : b, 'member@team.test', `guess ${guess}`);
    expect((await sign_in(a, 'member@team.test')).status).toBe(429);
    expect((await sign_in(b, 'member@team.test')).status).toBe(429);
  });

  it('a gateway started again keeps the sessions and rows of before', async () => {
    const session = (await sign_in(a, 'owner@team.test')).body;
    await stop(a);
    a = await start();
    expect((await call(a, 'GET', '/auth/v1/user', undefined, session.access_token)).status).toBe(200);
    expect(
      (await call(a, 'GET', '/rest/v1/workspaces?select=id&order=id.asc', undefined, session.access_token)).body,
    ).toEqual([{ id: 'ws_team' }]);
  });
});
