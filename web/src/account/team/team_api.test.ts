import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SESSION_KEY } from '../session';
import {
  change_team_role,
  invite_team_member,
  list_team_assignees,
  list_team_members,
  read_team_access,
  remove_team_member,
} from './team_api';
import { fake_backend, sign_in_as, signed_in_session } from './test_support/fake_backend';

beforeEach(() => localStorage.clear());

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
});

const owner = signed_in_session();

describe('the team service', () => {
  it('each operation: its method, path with the business id encoded, and body', async () => {
    sign_in_as(owner);
    const sent = fake_backend(() => ({ status: 200, body: {} }));
    await read_team_access('ws/1 & 2', owner);
    await list_team_members('ws/1 & 2', owner);
    await invite_team_member('ws_1', 'ada@example.test', 'member', owner);
    await change_team_role('ws_1', 'u2', 'admin', owner);
    await remove_team_member('ws_1', 'u2', owner);
    await list_team_assignees('ws_1', owner);
    expect(sent.map((r) => [r.method, `${r.path}${r.query.size ? `?${r.query}` : ''}`, r.body, r.token])).toEqual([
      ['GET', '/functions/v1/team-api/v1/team/access?workspaceId=ws%2F1+%26+2', undefined, 'access-user-owner'],
      ['GET', '/functions/v1/team-api/v1/team/members?workspaceId=ws%2F1+%26+2', undefined, 'access-user-owner'],
      [
        'POST',
        '/functions/v1/team-api/v1/team/members',
        { workspaceId: 'ws_1', email: 'ada@example.test', role: 'member' },
        'access-user-owner',
      ],
      [
        'PATCH',
        '/functions/v1/team-api/v1/team/members',
        { workspaceId: 'ws_1', userId: 'u2', role: 'admin' },
        'access-user-owner',
      ],
      ['DELETE', '/functions/v1/team-api/v1/team/members', { workspaceId: 'ws_1', userId: 'u2' }, 'access-user-owner'],
      ['GET', '/functions/v1/team-api/v1/team/assignees?workspaceId=ws_1', undefined, 'access-user-owner'],
    ]);
  });

  it('reads roles as the labels know them and members with an id', async () => {
    sign_in_as(owner);
    fake_backend(() => ({
      status: 200,
      body: {
        currentRole: 'Admin',
        members: [
          { userId: 'u1', email: 'a@example.test', role: 'owner' },
          { userId: 'u2', role: 'chief' },
          { email: 'no-id@example.test' },
        ],
      },
    }));
    expect(await list_team_members('ws_1', owner)).toEqual({
      currentRole: 'admin',
      members: [
        { userId: 'u1', email: 'a@example.test', role: 'owner' },
        { userId: 'u2', email: '', role: 'viewer' },
      ],
    });
  });

  it('uses the fresher session of the same account', async () => {
    sign_in_as({ ...owner, access_token: 'fresher' });
    const sent = fake_backend(() => ({ status: 200, body: { currentRole: 'owner' } }));
    await read_team_access('ws_1', owner);
    expect(sent[0].token).toBe('fresher');
  });

  it('never acts for another account than the one it is given', async () => {
    sign_in_as(signed_in_session('someone-else', 'else@example.test'));
    const sent = fake_backend(() => ({ status: 200, body: {} }));
    await expect(remove_team_member('ws_1', 'u2', owner)).rejects.toThrow(
      'Your signed-in account changed. Reopen this page.',
    );
    expect(sent).toEqual([]);
  });

  it('uses the given session when none is stored', async () => {
    expect(localStorage.getItem(SESSION_KEY)).toBeNull();
    const sent = fake_backend(() => ({ status: 200, body: { currentRole: 'member' } }));
    expect(await read_team_access('ws_1', owner)).toBe('member');
    expect(sent[0].token).toBe('access-user-owner');
  });

  it.each([
    [
      { status: 403, body: { code: 'forbidden', message: 'Only the company owner can do this.' } },
      'Only the company owner can do this.',
    ],
    [{ status: 500, raw: '' }, 'Team request failed (500).'],
    [{ status: 404, raw: 'not json' }, 'Team request failed (404).'],
  ])('a failed answer %j fails with "%s"', async (reply, message) => {
    sign_in_as(owner);
    fake_backend(() => reply);
    await expect(change_team_role('ws_1', 'u2', 'viewer', owner)).rejects.toThrow(message);
  });

  it('waits as long as the service takes: it has no time-out', async () => {
    vi.useFakeTimers();
    sign_in_as(owner);
    let answer: (response: Response) => void = () => undefined;
    fake_backend(() => new Promise<Response>((done) => (answer = done)));
    const call = list_team_assignees('ws_1', owner);
    await vi.advanceTimersByTimeAsync(120_000);
    answer(new Response(JSON.stringify({ assignees: [{ userId: 'u1', email: 'a@example.test', role: 'member' }] })));
    expect(await call).toEqual([{ userId: 'u1', email: 'a@example.test' }]);
  });
});
