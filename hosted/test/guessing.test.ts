// Guessing passwords: failed sign-ins are limited per account and per client address, with a
// short lock-out answered 429 and Retry-After; the counts live in the database.
import { beforeEach, describe, expect, it } from 'vitest';
import type pg from 'pg';
import { PASSWORD, use_backend } from './harness.js';
import { attempts, type Subject } from '../src/auth/attempts.js';

const backend = use_backend();

beforeEach(async () => {
  // Times read back are exact: the gateway's clock moves only when a test moves it.
  await backend.control('POST', 'clock', { stopped: true });
  await backend.seed({
    users: [
      { email: 'ada@example.test', password: PASSWORD },
      ...Array.from({ length: 25 }, (_, n) => ({ email: `user${n}@example.test`, password: PASSWORD })),
    ],
  });
});

const sign_in = (email: string, password: string) =>
  backend.call('POST', '/auth/v1/token?grant_type=password', { body: { email, password } });
const later = (seconds: number) => backend.control('POST', 'clock', { offset_ms: seconds * 1000 });

describe('guessing one account', () => {
  it('the 11th wrong guess and all after it within the lock-out are refused with 429, the right password too', async () => {
    const statuses: number[] = [];
    for (let guess = 1; guess <= 30; guess += 1)
      statuses.push((await sign_in('ada@example.test', `guess ${guess}`)).status);
    expect(statuses).toEqual([...Array(10).fill(400), ...Array(20).fill(429)]);
    const locked = await sign_in('ada@example.test', PASSWORD);
    expect([locked.status, locked.body]).toEqual([
      429,
      { error: 'over_request_rate_limit', error_description: 'Too many sign-in attempts. Try again in 5 minutes.' },
    ]);
    expect(locked.headers['retry-after']).toBe('300');
  });

  it('after the lock-out one attempt at a time goes through; the right password clears the count', async () => {
    for (let guess = 1; guess <= 10; guess += 1) await sign_in('ada@example.test', `guess ${guess}`);
    await later(300);
    expect((await sign_in('ada@example.test', 'guess 11')).status).toBe(400);
    expect((await sign_in('ada@example.test', PASSWORD)).status).toBe(429);
    await later(600);
    expect((await sign_in('ada@example.test', PASSWORD)).status).toBe(200);
    expect((await sign_in('ada@example.test', 'guess 12')).status).toBe(400);
    expect((await sign_in('ada@example.test', PASSWORD)).status).toBe(200);
  });

  it('an address without an account locks alike', async () => {
    const statuses: number[] = [];
    for (let guess = 1; guess <= 11; guess += 1)
      statuses.push((await sign_in('nobody@example.test', `g${guess}`)).status);
    expect(statuses).toEqual([...Array(10).fill(400), 429]);
  });

  it('guesses sent all at once get no more tries than one at a time', async () => {
    const replies = await Promise.all(Array.from({ length: 25 }, (_, n) => sign_in('ada@example.test', `guess ${n}`)));
    const statuses = replies.map((r) => r.status);
    expect(statuses.filter((s) => s === 400).length).toBeLessThanOrEqual(10);
    expect(statuses.filter((s) => s !== 400 && s !== 429)).toEqual([]);
  });
});

describe('guessing from one client address', () => {
  it('after 20 failures across accounts, the client is refused, even with a right password', async () => {
    for (let n = 0; n < 20; n += 1) expect((await sign_in(`user${n}@example.test`, 'wrong password')).status).toBe(400);
    const refused = await sign_in('user21@example.test', PASSWORD);
    expect([refused.status, refused.headers['retry-after']]).toEqual([429, '300']);
    await later(301);
    expect((await sign_in('user21@example.test', PASSWORD)).status).toBe(200);
  });

  it('successful sign-ins count nothing against the client', async () => {
    for (let n = 0; n < 25; n += 1) expect((await sign_in(`user${n}@example.test`, PASSWORD)).status).toBe(200);
  });
});

describe('the attempt counts', () => {
  const pin: Subject = { kind: 'pin', key: 'profile-7', policy: { max: 3, window_s: 600, lockout_s: 60 } };
  const T0 = Date.parse('2026-03-02T09:00:00Z');
  const at = (seconds: number) => T0 + seconds * 1000;

  async function with_client<T>(work: (client: pg.PoolClient) => Promise<T>): Promise<T> {
    const client = await backend.admin.connect();
    try {
      return await work(client);
    } finally {
      client.release();
    }
  }

  it('let the attempt that reaches the limit through, refuse the next until the lock-out ends', async () => {
    await with_client(async (client) => {
      const waits = [];
      for (const second of [0, 1, 2, 3]) waits.push(await attempts.count(client, pin, at(second)));
      expect(waits).toEqual([0, 0, 0, 59]);
      expect(await attempts.locked(client, [pin], at(30))).toBe(32);
      expect(await attempts.locked(client, [pin], at(62))).toBe(0);
      // One more attempt, then locked again.
      expect(await attempts.count(client, pin, at(62))).toBe(0);
      expect(await attempts.count(client, pin, at(63))).toBe(59);
    });
  });

  it('start again after a quiet window, and forget a forgiven subject', async () => {
    await with_client(async (client) => {
      await attempts.count(client, pin, at(0));
      await attempts.count(client, pin, at(1));
      expect(await attempts.count(client, pin, at(601 + 1))).toBe(0);
      expect(await attempts.count(client, pin, at(603))).toBe(0);
      await attempts.forgive(client, pin);
      for (const second of [604, 605]) expect(await attempts.count(client, pin, at(second))).toBe(0);
    });
  });

  it('keep subjects only as hashes', async () => {
    await with_client((client) => attempts.count(client, pin, at(0)));
    const rows = await backend.sql<{ subject: string }>('SELECT subject FROM auth.attempts');
    expect(rows).toHaveLength(1);
    expect(rows[0].subject).toMatch(/^[0-9a-f]{64}$/);
  });
});
