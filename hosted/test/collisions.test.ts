// Transactions that collide: the gateway runs them again a few times, and answers a collision
// that stays with its own code; crossing appointment uploads end in one save and one overlap.
import { beforeEach, describe, expect, it } from 'vitest';
import { TEAM, use_backend } from './harness.js';
import { PAUSE_LOCK, PROBES, UPSERT, appointment, hold_lock, until, waiting } from './fixtures.js';

const backend = use_backend(PROBES);
let member = '';
let admin = '';

beforeEach(async () => {
  await backend.seed(TEAM);
  await backend.sql('ALTER SEQUENCE private.probe_runs RESTART');
  member = await backend.token('member@team.test');
  admin = await backend.token('admin@team.test');
});

const collide = (code: string, times: number) =>
  backend.call('POST', '/rest/v1/rpc/probe_collide', { token: member, body: { p_code: code, p_times: times } });

describe('collisions', () => {
  it.each([['40P01'], ['40001']])('a transaction aborted with %s is run again and goes through', async (code) => {
    const reply = await collide(code, 3);
    expect([reply.status, reply.body]).toEqual([200, 4]);
  });

  it('a collision that stays after four runs is answered 503 with its own code', async () => {
    const reply = await collide('40P01', 100);
    expect([reply.status, reply.body.code]).toEqual([503, '40P01']);
    expect((await backend.sql('SELECT last_value FROM private.probe_runs'))[0].last_value).toBe('4');
  });

  it('other refusals are not run again', async () => {
    const reply = await collide('23P01', 100);
    expect([reply.status, reply.body.code]).toEqual([409, '23P01']);
    expect((await backend.sql('SELECT last_value FROM private.probe_runs'))[0].last_value).toBe('1');
  });

  it('crossing appointment uploads that deadlock answer one 201 and one 409 23P01', async () => {
    const at = (user: string, start: string, end: string) => ({
      assigned_user_id: user,
      start_time: start,
      end_time: end,
    });
    // One upload books u1 then u2, the other u2 then u1, at overlapping times. The first is held
    // before its second booking until the other has booked both and waits to commit.
    const release = await hold_lock(backend, PAUSE_LOCK);
    const first = backend.call('POST', '/rest/v1/module_records?on_conflict=id', {
      token: member,
      body: [
        appointment('rec_a', 'ws_team', at('u1', '09:00', '10:00')),
        appointment('rec_pause', 'ws_team', at('u2', '09:00', '10:00')),
      ],
      headers: UPSERT,
    });
    await until(async () => (await waiting(backend, 'advisory')).length === 1);
    const second = backend.call('POST', '/rest/v1/module_records?on_conflict=id', {
      token: admin,
      body: [
        appointment('rec_b1', 'ws_team', at('u2', '09:30', '10:30')),
        appointment('rec_b2', 'ws_team', at('u1', '09:30', '10:30')),
      ],
      headers: UPSERT,
    });
    await until(async () => (await waiting(backend, 'transactionid')).length === 1);
    await release();
    const replies = await Promise.all([first, second]);
    const outcome = replies.map((r) => `${r.status} ${r.body?.code ?? ''}`.trim()).sort();
    expect(outcome, JSON.stringify(replies.map((r) => r.body))).toEqual(['201', '409 23P01']);
    expect(replies.find((r) => r.status === 409)!.body.message).toContain('calendar_employee_no_overlap');
    const booked = await backend.sql<{ id: string }>(
      "SELECT id FROM public.module_records WHERE module_id = 'calendar' ORDER BY id",
    );
    expect(booked.map((r) => r.id)).toEqual(replies[0].status === 201 ? ['rec_a', 'rec_pause'] : ['rec_b1', 'rec_b2']);
  });
});
