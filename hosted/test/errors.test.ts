// How refusals of the database and of the token check reach the page: status and
// {code, message, details, hint}.
import { beforeEach, describe, expect, it } from 'vitest';
import { TEAM, use_backend } from './harness.js';
import { UPSERT, appointment, put_rows, record, run, workflow } from './fixtures.js';
import { randomBytes } from 'node:crypto';
import { sign_jwt } from '../src/auth/jwt.js';

const backend = use_backend();
let token = '';

beforeEach(async () => {
  await backend.seed(TEAM);
  await put_rows(backend, 'workflows', [workflow('wf_1', 'ws_team')]);
  await put_rows(backend, 'workflow_runs', [run('run_1', 'ws_team', 'wf_1', 'key_shared')]);
  token = await backend.token('member@team.test');
});

const upsert = (table: string, rows: unknown[], key = 'id') =>
  backend.call('POST', `/rest/v1/${table}?on_conflict=${key}`, { token, body: rows, headers: UPSERT });

describe('database refusals', () => {
  it.each([
    [
      '23505 for a second run with the same idempotency key',
      () => upsert('workflow_runs', [run('run_2', 'ws_team', 'wf_1', 'key_shared')]),
      409,
      '23505',
    ],
    [
      '23503 for a run of an unknown workflow',
      () => upsert('workflow_runs', [run('run_3', 'ws_team', 'wf_missing')]),
      409,
      '23503',
    ],
    [
      '42501 for a business the caller may not write',
      () => upsert('module_records', [record('rec_x', 'ws_other')]),
      403,
      '42501',
    ],
    [
      '22P02 for a number column sent as words',
      () => upsert('workflow_runs', [{ ...run('run_4', 'ws_team', 'wf_1'), attempts: 'many' }]),
      400,
      '22P02',
    ],
    [
      '23502 for a missing required column',
      () =>
        upsert('module_records', [{ id: 'rec_y', workspace_id: 'ws_team', module_id: 'contacts', data_json: null }]),
      400,
      '23502',
    ],
  ] as [string, () => Promise<{ status: number; body: any }>, number, string][])(
    '%s',
    async (_name, send, status, code) => {
      const reply = await send();
      expect([reply.status, reply.body.code]).toEqual([status, code]);
      expect(Object.keys(reply.body).sort()).toEqual(['code', 'details', 'hint', 'message']);
      expect(typeof reply.body.message).toBe('string');
    },
  );

  it('a failed batch writes none of its rows', async () => {
    const reply = await upsert('workflow_runs', [
      run('run_ok', 'ws_team', 'wf_1'),
      run('run_bad', 'ws_team', 'wf_missing'),
    ]);
    expect(reply.status).toBe(409);
    expect(await backend.sql("SELECT id FROM public.workflow_runs WHERE id IN ('run_ok', 'run_bad')")).toEqual([]);
  });
});

describe('overlapping appointments', () => {
  const nine = { start_time: '09:00', end_time: '10:00' };

  it.each([
    [
      'the same member at overlapping times',
      { assigned_user_id: 'u1', ...nine },
      { assigned_user_id: 'u1', start_time: '09:30', end_time: '10:30' },
      true,
    ],
    [
      'the same crew written in another case',
      { crew: 'North ', ...nine },
      { crew: 'north', start_time: '09:30', end_time: '10:30' },
      true,
    ],
    ['an owner when no crew is set', { owner: 'Sam', ...nine }, { owner: 'sam', time: '09:15' }, true],
    [
      'an end before the start counts as one hour',
      { assigned_user_id: 'u1', start_time: '09:00', end_time: '08:00' },
      { assigned_user_id: 'u1', start_time: '09:59' },
      true,
    ],
    [
      'touching ranges',
      { assigned_user_id: 'u1', ...nine },
      { assigned_user_id: 'u1', start_time: '10:00', end_time: '11:00' },
      false,
    ],
    ['different members', { assigned_user_id: 'u1', ...nine }, { assigned_user_id: 'u2', ...nine }, false],
    [
      'a cancelled appointment',
      { assigned_user_id: 'u1', ...nine },
      { assigned_user_id: 'u1', status: 'Cancelled', ...nine },
      false,
    ],
    [
      'one that needs rescheduling',
      { assigned_user_id: 'u1', ...nine },
      { assigned_user_id: 'u1', status: 'needs rescheduling', ...nine },
      false,
    ],
    ['an unassigned appointment', { assigned_user_id: 'u1', ...nine }, { ...nine }, false],
    [
      'another day',
      { assigned_user_id: 'u1', ...nine },
      { assigned_user_id: 'u1', date: '2026-03-03', ...nine },
      false,
    ],
    [
      'a start that is no time',
      { assigned_user_id: 'u1', ...nine },
      { assigned_user_id: 'u1', start_time: '9h' },
      false,
    ],
  ] as [string, Record<string, string>, Record<string, string>, boolean][])(
    '%s',
    async (_name, first, second, refused) => {
      expect((await upsert('module_records', [appointment('rec_a', 'ws_team', first)])).status).toBe(201);
      const reply = await upsert('module_records', [appointment('rec_b', 'ws_team', second)]);
      if (refused) {
        expect([reply.status, reply.body.code]).toEqual([409, '23P01']);
        expect(reply.body.message).toContain('calendar_employee_no_overlap');
      } else {
        expect(reply.status, reply.text).toBe(201);
      }
    },
  );

  it('one upload may swap two appointments of the same member', async () => {
    await upsert('module_records', [
      appointment('rec_a', 'ws_team', { assigned_user_id: 'u1', ...nine }),
      appointment('rec_b', 'ws_team', { assigned_user_id: 'u1', start_time: '11:00', end_time: '12:00' }),
    ]);
    const swap = await upsert('module_records', [
      appointment('rec_a', 'ws_team', { assigned_user_id: 'u1', start_time: '11:00', end_time: '12:00' }),
      appointment('rec_b', 'ws_team', { assigned_user_id: 'u1', ...nine }),
    ]);
    expect(swap.status, swap.text).toBe(201);
  });

  it('an appointment rescheduled away frees its time', async () => {
    await upsert('module_records', [appointment('rec_a', 'ws_team', { assigned_user_id: 'u1', ...nine })]);
    await upsert('module_records', [
      appointment('rec_a', 'ws_team', { assigned_user_id: 'u1', status: 'Needs rescheduling', ...nine }),
    ]);
    expect(
      (await upsert('module_records', [appointment('rec_b', 'ws_team', { assigned_user_id: 'u1', ...nine })])).status,
    ).toBe(201);
  });
});

describe('tokens', () => {
  const now = () => Math.floor(Date.now() / 1000);

  it.each([
    ['a malformed token', () => 'not-a-token', 'PGRST301'],
    [
      'a forged signature',
      () =>
        sign_jwt(
          {
            sub: '00000000-0000-0000-0000-000000000000',
            email: 'x@y.z',
            role: 'authenticated',
            aud: 'authenticated',
            session_id: '00000000-0000-0000-0000-000000000000',
            iat: now(),
            exp: now() + 60,
            app_metadata: {},
            user_metadata: {},
          },
          Buffer.alloc(32, 7),
        ),
      'PGRST301',
    ],
  ] as [string, () => string, string][])('%s is refused with 401', async (_name, make, code) => {
    const reply = await backend.call('GET', '/rest/v1/module_records', { token: make() });
    expect([reply.status, reply.body.code]).toEqual([401, code]);
  });

  it('an expired token is refused with 401', async () => {
    await backend.control('POST', 'clock', { offset_ms: 2 * 3600 * 1000 });
    const reply = await backend.call('GET', '/rest/v1/module_records', { token });
    expect([reply.status, reply.body.code, reply.body.message]).toEqual([401, 'PGRST301', 'JWT expired']);
  });

  it('a token issued by a clock ahead of the server is refused with PGRST303', async () => {
    await backend.control('POST', 'clock', { offset_ms: -5 * 60 * 1000 });
    const reply = await backend.call('GET', '/rest/v1/module_records', { token });
    expect([reply.status, reply.body.code, reply.body.message]).toEqual([401, 'PGRST303', 'JWT issued at future']);
  });

  it('a token of a signed-out session stops working at once', async () => {
    expect((await backend.call('POST', '/auth/v1/logout?scope=local', { token })).status).toBe(204);
    const reply = await backend.call('GET', '/rest/v1/module_records', { token });
    expect([reply.status, reply.body.code]).toEqual([401, 'PGRST301']);
  });

  it('requests without the publishable key are refused', async () => {
    const reply = await backend.call('GET', '/rest/v1/module_records', { token, no_key: true });
    expect([reply.status, reply.body.message]).toEqual([401, 'Invalid API key']);
  });
});

describe('tenancy', () => {
  it("a run cannot point at another business's workflow", async () => {
    await put_rows(backend, 'workflows', [workflow('wf_elsewhere', 'ws_other')]);
    const reply = await upsert('workflow_runs', [run('run_x', 'ws_team', 'wf_elsewhere')]);
    expect([reply.status, reply.body]).toEqual([
      409,
      {
        code: '23503',
        message: 'This change refers to a record that is not in this business.',
        details: null,
        hint: null,
      },
    ]);
    expect(await backend.sql("SELECT id FROM public.workflow_runs WHERE id = 'run_x'")).toEqual([]);
  });

  it('ids and idempotency keys used by another business are free in this one', async () => {
    await put_rows(backend, 'module_records', [record('rec_shared', 'ws_other', 'contacts', { name: 'Theirs' })]);
    await put_rows(backend, 'workflows', [workflow('wf_1', 'ws_other')]);
    await put_rows(backend, 'workflow_runs', [run('run_1', 'ws_other', 'wf_1', 'key_shared')]);
    expect(
      (await upsert('module_records', [record('rec_shared', 'ws_team', 'contacts', { name: 'Ours' })])).status,
    ).toBe(201);
    expect((await upsert('workflow_runs', [run('run_9', 'ws_team', 'wf_1', 'key_other')])).status).toBe(201);
    const other_key = await upsert('workflow_runs', [{ ...run('run_1', 'ws_team', 'wf_1', 'key_new') }]);
    expect(other_key.status, other_key.text).toBe(201);
    expect(
      await backend.sql("SELECT workspace_id, data_json FROM public.module_records WHERE id = 'rec_shared' ORDER BY 1"),
    ).toEqual([
      { workspace_id: 'ws_other', data_json: '{"name":"Theirs"}' },
      { workspace_id: 'ws_team', data_json: '{"name":"Ours"}' },
    ]);
    const read = await backend.call('GET', '/rest/v1/module_records?id=eq.rec_shared', { token });
    expect(read.body.map((r: { workspace_id: string }) => r.workspace_id)).toEqual(['ws_team']);
  });

  it('refusals name no table, constraint or policy', async () => {
    const refusals = [
      await upsert('workflow_runs', [run('run_2', 'ws_team', 'wf_1', 'key_shared')]),
      await upsert('workflow_runs', [run('run_3', 'ws_team', 'wf_missing')]),
      await upsert('module_records', [record('rec_x', 'ws_other')]),
      await upsert('module_records', [
        { id: 'rec_y', workspace_id: 'ws_team', module_id: 'contacts', data_json: null },
      ]),
      await upsert('workflow_runs', [{ ...run('run_4', 'ws_team', 'wf_1'), attempts: 'many' }]),
      await upsert('module_records', [record(randomBytes(4000).toString('base64'), 'ws_team')]),
      await backend.call('POST', '/rest/v1/workspace_members', {
        token,
        body: [{ workspace_id: 'ws_team', user_id: '00000000-0000-0000-0000-000000000000', role: 'owner' }],
      }),
    ];
    expect(refusals.map((r) => r.status)).toEqual([409, 409, 403, 400, 400, 400, 403]);
    for (const reply of refusals) {
      const text = `${reply.body.message} ${reply.body.details ?? ''} ${reply.body.hint ?? ''}`;
      expect(text).not.toMatch(
        /module_records|workflow|workspace_members|polic|constraint|violates|relation|_key|_fkey|index/i,
      );
    }
  });

  it('JSON nested 5,000 deep is refused with 400, signed in or not', async () => {
    const deep = '['.repeat(5000) + ']'.repeat(5000);
    const upload = await backend.call('POST', '/rest/v1/module_records', { token, raw_body: deep });
    const call = await backend.call('POST', '/rest/v1/rpc/legal_command', {
      token,
      raw_body: `{"p_action":"status","p_payload":${deep}}`,
    });
    const anonymous = await backend.call('POST', '/auth/v1/recover', {
      raw_body: `{"email":${'['.repeat(3000)}${']'.repeat(3000)}}`,
    });
    for (const reply of [upload, call]) {
      expect([reply.status, reply.body.code, reply.body.message]).toEqual([
        400,
        'PGRST102',
        'The request body is nested more than 64 levels deep.',
      ]);
    }
    expect([anonymous.status, anonymous.body.code]).toEqual([400, 'PGRST102']);
  });
});
