// /functions/v1/team-api: a business's people, invitations, roles and removals, each within the
// rights of the caller's role; and the company access a signed-in account reads of itself.
import { beforeEach, describe, expect, it } from 'vitest';
import { PASSWORD, use_backend, type Reply } from './harness.js';
import { expect_ok, pin_sign_in, set_up_company, team_api, type Company } from './company.js';

const backend = use_backend();
let company: Company;

beforeEach(async () => {
  company = await set_up_company(backend);
});

type Who = 'owner' | 'admin' | 'admin2' | 'member' | 'viewer' | 'stranger';
const token = (who: string) => company.tokens[who];
const id_of = (who: string) => company.ids[`${who}@team.test`];
const members = (who: string) => team_api(backend, 'GET', '/v1/team/members?workspaceId=ws_team', token(who));
const invite = (who: string, email: string, role: string) =>
  team_api(backend, 'POST', '/v1/team/members', token(who), { workspaceId: 'ws_team', email, role });
const change = (who: string, target: string, role: string) =>
  team_api(backend, 'PATCH', '/v1/team/members', token(who), { workspaceId: 'ws_team', userId: target, role });
const remove = (who: string, target: string) =>
  team_api(backend, 'DELETE', '/v1/team/members', token(who), { workspaceId: 'ws_team', userId: target });
const refusal = (reply: Reply) => [reply.status, reply.body?.message];
const memberships = () =>
  backend.sql<{ user_id: string; role: string }>(
    "SELECT user_id, role FROM public.workspace_members WHERE workspace_id = 'ws_team' ORDER BY user_id",
  );
const mail = async (to: string) =>
  (await backend.control('GET', `mail?to=${encodeURIComponent(to)}`)).body as {
    kind: string;
    subject: string;
    link: string;
  }[];

const NO_ACCESS = 'You do not have access to this company.';
const OWNER_OR_ADMIN = 'Only the company owner or an Admin can manage people in this company.';

describe('reading the team', () => {
  it.each([
    ['owner', 'owner', true, true],
    ['admin', 'admin', true, true],
    ['member', 'member', false, true],
    ['viewer', 'viewer', false, true],
  ] as const)('%s: role %s, sees the people %s, lists assignees %s', async (who, role, people, assignees) => {
    const access = await team_api(backend, 'GET', '/v1/team/access?workspaceId=ws_team', token(who));
    expect(expect_ok(access)).toEqual({ currentRole: role });
    const roster = await members(who);
    if (people) expect(expect_ok(roster).currentRole).toBe(role);
    else expect(refusal(roster)).toEqual([403, OWNER_OR_ADMIN]);
    expect((await team_api(backend, 'GET', '/v1/team/assignees?workspaceId=ws_team', token(who))).status).toBe(
      assignees ? 200 : 403,
    );
  });

  it('a stranger to the business, or nobody signed in, reads nothing of it', async () => {
    for (const path of ['access', 'members', 'assignees']) {
      const url = `/v1/team/${path}?workspaceId=ws_team`;
      expect(refusal(await team_api(backend, 'GET', url, token('stranger')))).toEqual([403, NO_ACCESS]);
      expect(refusal(await team_api(backend, 'GET', url, null))).toEqual([
        401,
        "Sign in to see your company's people.",
      ]);
    }
  });

  it('the roster names everyone with access, profiles included; assignees are the e-mail accounts above Read only', async () => {
    const roster = expect_ok(await members('admin'));
    expect(roster.members).toHaveLength(8);
    expect(roster.members.slice(0, 1)).toEqual([{ userId: id_of('owner'), email: 'owner@team.test', role: 'owner' }]);
    const profiles = roster.members.filter((m: { email: string }) => m.email.endsWith('@profiles.ostrabel.invalid'));
    expect(profiles.map((m: { role: string }) => m.role).sort()).toEqual(['admin', 'member', 'owner']);
    const assignees = expect_ok(
      await team_api(backend, 'GET', '/v1/team/assignees?workspaceId=ws_team', token('viewer')),
    ).assignees;
    expect(assignees.map((a: { email: string }) => a.email).sort()).toEqual([
      'admin2@team.test',
      'admin@team.test',
      'member@team.test',
      'owner@team.test',
    ]);
  });
});

describe('inviting', () => {
  it('a new address gets an account, access and an invitation whose link asks for a password', async () => {
    const reply = expect_ok(await invite('admin', ' New.Person@Example.test ', 'member'));
    expect(reply).toEqual({
      invitationSent: true,
      member: { userId: expect.any(String), email: 'new.person@example.test', role: 'member' },
    });
    const [message] = await mail('new.person@example.test');
    expect(message).toMatchObject({ kind: 'invitation', subject: 'You are invited to Team Business on Ostrabel' });
    const followed = await backend.call('GET', new URL(message.link).pathname + new URL(message.link).search, {
      no_key: true,
    });
    expect(followed.status).toBe(303);
    const fragment = new URLSearchParams(new URL(followed.headers.location).hash.slice(1));
    expect(fragment.get('type')).toBe('recovery');
    const session = fragment.get('access_token')!;
    expect((await backend.call('PUT', '/auth/v1/user', { token: session, body: { password: PASSWORD } })).status).toBe(
      200,
    );
    const own = await backend.token('new.person@example.test');
    expect((await backend.call('GET', '/rest/v1/workspaces?select=id', { token: own })).body).toEqual([
      { id: 'ws_team' },
    ]);
  });

  it('an account that exists gets access at once, without an e-mail', async () => {
    const reply = expect_ok(await invite('owner', 'stranger@team.test', 'viewer'));
    expect(reply).toEqual({
      invitationSent: false,
      member: { userId: id_of('stranger'), email: 'stranger@team.test', role: 'viewer' },
    });
    expect(await mail('stranger@team.test')).toEqual([]);
    expect(expect_ok(await team_api(backend, 'GET', '/v1/team/access?workspaceId=ws_team', token('stranger')))).toEqual(
      { currentRole: 'viewer' },
    );
  });

  it('someone who already has access is refused, and keeps their role', async () => {
    const before = await memberships();
    for (const [email, role] of [
      ['member@team.test', 'admin'],
      ['owner@team.test', 'viewer'],
    ]) {
      expect(refusal(await invite('owner', email, role))).toEqual([
        409,
        `${email} already has access to this company.`,
      ]);
    }
    expect(await memberships()).toEqual(before);
  });

  it.each([
    ['admin', 'x@example.test', 'admin', 403, 'Only the company owner can give Admin access.'],
    ['member', 'x@example.test', 'viewer', 403, OWNER_OR_ADMIN],
    ['viewer', 'x@example.test', 'viewer', 403, OWNER_OR_ADMIN],
    ['stranger', 'x@example.test', 'viewer', 403, NO_ACCESS],
    ['owner', 'x@example.test', 'owner', 400, 'Choose Read only, Team member or Admin.'],
    ['owner', 'not an address', 'member', 400, 'Enter a valid email address.'],
    ['owner', 'someone@profiles.ostrabel.invalid', 'member', 400, 'Company profiles are managed in People & PINs.'],
  ])('%s inviting %s as %s: %i', async (who, email, role, status, message) => {
    expect(refusal(await invite(who, email, role))).toEqual([status, message]);
    expect(await backend.sql("SELECT 1 FROM auth.users WHERE email = 'x@example.test'")).toEqual([]);
  });

  it('the owner invites an Admin', async () => {
    expect(expect_ok(await invite('owner', 'x@example.test', 'admin')).member.role).toBe('admin');
  });
});

describe('changing roles and removing', () => {
  const OWNER_ONLY = 'Only the company owner can do this.';
  const OWNER_UNTOUCHABLE = "The company owner's access cannot be changed or removed.";
  const NOT_YOURSELF = 'You cannot change or remove your own access.';
  const ADMIN_REMOVES = 'An Admin can remove only Team members and Read-only people.';
  const PROFILES = 'Company profiles are managed in People & PINs.';

  it.each<[Who, string, number, string | null]>([
    ['owner', 'admin', 200, null],
    ['owner', 'viewer', 200, null],
    ['owner', 'owner', 403, NOT_YOURSELF],
    ['admin', 'member', 403, OWNER_ONLY],
    ['admin', 'admin', 403, OWNER_ONLY],
    ['member', 'viewer', 403, OWNER_ONLY],
    ['stranger', 'viewer', 403, NO_ACCESS],
  ])('%s changing the role of %s: %i', async (who, target, status, message) => {
    const before = await memberships();
    const reply = await change(who, id_of(target), 'member');
    expect(refusal(reply)).toEqual([status, message ?? undefined]);
    if (status === 200) {
      expect(reply.body.member).toEqual({ userId: id_of(target), email: `${target}@team.test`, role: 'member' });
      const access = await team_api(backend, 'GET', '/v1/team/access?workspaceId=ws_team', token(target));
      expect(expect_ok(access).currentRole).toBe('member');
    } else {
      expect(await memberships()).toEqual(before);
    }
  });

  it.each<[Who, string, number, string | null]>([
    ['owner', 'admin', 200, null],
    ['owner', 'member', 200, null],
    ['admin', 'member', 200, null],
    ['admin', 'viewer', 200, null],
    ['admin', 'admin2', 403, ADMIN_REMOVES],
    ['admin', 'owner', 403, OWNER_UNTOUCHABLE],
    ['admin', 'admin', 403, NOT_YOURSELF],
    ['owner', 'owner', 403, NOT_YOURSELF],
    ['member', 'viewer', 403, OWNER_OR_ADMIN],
    ['viewer', 'member', 403, OWNER_OR_ADMIN],
    ['stranger', 'viewer', 403, NO_ACCESS],
  ])('%s removing %s: %i', async (who, target, status, message) => {
    const before = await memberships();
    const reply = await remove(who, id_of(target));
    expect(refusal(reply)).toEqual([status, message ?? undefined]);
    if (status === 200) {
      // The account stays; the business is gone from it at once.
      expect(await backend.sql('SELECT 1 FROM auth.users WHERE id = $1', [id_of(target)])).toHaveLength(1);
      const rows = await backend.call('GET', '/rest/v1/workspaces?select=id', { token: token(target) });
      expect(rows.body).toEqual([]);
      expect(refusal(await members(target))).toEqual([403, NO_ACCESS]);
    } else {
      expect(await memberships()).toEqual(before);
    }
  });

  it('company profiles are changed and removed in People & PINs only', async () => {
    const ada = company.profiles.Ada.id;
    expect(refusal(await change('owner', ada, 'viewer'))).toEqual([403, PROFILES]);
    expect(refusal(await remove('owner', ada))).toEqual([403, PROFILES]);
    expect(refusal(await remove('admin', ada))).toEqual([403, PROFILES]);
  });

  it.each([
    [{ userId: 'not-an-id' }, 404, 'This person does not have access to this company.'],
    [{ role: 'owner' }, 400, 'Choose Read only, Team member or Admin.'],
    [{ workspaceId: '' }, 400, 'Choose a company.'],
  ])('refuses a change %o', async (patch, status, message) => {
    const reply = await team_api(backend, 'PATCH', '/v1/team/members', token('owner'), {
      workspaceId: 'ws_team',
      userId: id_of('member'),
      role: 'viewer',
      ...patch,
    });
    expect(refusal(reply)).toEqual([status, message]);
  });
});

describe('company access of the signed-in account', () => {
  const access = async (session: string) =>
    (await backend.call('POST', '/rest/v1/rpc/my_company_access', { token: session, body: {} })).body;
  const own_roles = async (session: string, user: string) =>
    (
      await backend.call(
        'GET',
        `/rest/v1/workspace_members?select=workspace_id,user_id,role&user_id=eq.${user}&order=workspace_id.asc,user_id.asc`,
        { token: session },
      )
    ).body;

  it('a Team member profile is an employee of its business; the Owner profile owns it', async () => {
    const ada = await pin_sign_in(backend, company, 'Ada');
    expect(await access(ada.session.access_token)).toEqual({
      owns_business: false,
      memberships: [{ workspace_id: 'ws_team', name: 'Team Business', role: 'member' }],
    });
    expect(await own_roles(ada.session.access_token, ada.session.user.id)).toEqual([
      { workspace_id: 'ws_team', user_id: ada.session.user.id, role: 'member' },
    ]);
    const olga = await pin_sign_in(backend, company, 'Olga');
    expect(await access(olga.session.access_token)).toEqual({ owns_business: true, memberships: [] });
  });

  it('an invited account reads the membership it was given', async () => {
    expect_ok(await invite('owner', 'stranger@team.test', 'admin'));
    expect(await access(token('stranger'))).toEqual({
      owns_business: true,
      memberships: [{ workspace_id: 'ws_team', name: 'Team Business', role: 'admin' }],
    });
  });
});
