// The team service (`team-api`): a business's people, invitations, roles and removals, and the
// people work can be assigned to. Every call acts for one account: the session given, or the
// same account's fresher session; a page whose signed-in account changed meanwhile is refused.
import { hosted_function_request } from '../hosted';
import { ACCOUNT_CHANGED_MESSAGE, current_session, type Session } from '../session';
import { normalise_role, type CompanyRole } from './roles';

export const team_request_failed = (status: number) => `Team request failed (${status}).`;

export interface TeamMember {
  userId: string;
  email: string;
  role: CompanyRole;
}

/** A team member that work can be assigned to. */
export interface TeamAssignee {
  userId: string;
  email: string;
}

type Answer = Record<string, unknown>;

/**
 * Calls the service at a path: with the token of `current_session` when it is the given
 * session's account (refreshed), else of the given session; a session of another account fails.
 */
export async function call_team_api(
  path: string,
  session: Session,
  options: { method?: string; body?: unknown } = {},
): Promise<Answer> {
  const current = await current_session();
  if (current && current.user.id !== session.user.id) throw new Error(ACCOUNT_CHANGED_MESSAGE);
  const answer = await hosted_function_request('team-api', current ?? session, {
    method: options.method ?? 'GET',
    path,
    body: options.body,
    failure_message: team_request_failed,
  });
  return answer !== null && typeof answer === 'object' && !Array.isArray(answer) ? (answer as Answer) : {};
}

const query = (workspace_id: string) => `?workspaceId=${encodeURIComponent(workspace_id)}`;

function member_of(value: unknown): TeamMember | null {
  if (!value || typeof value !== 'object') return null;
  const item = value as Answer;
  if (typeof item.userId !== 'string' || item.userId === '') return null;
  return {
    userId: item.userId,
    email: typeof item.email === 'string' ? item.email : '',
    role: normalise_role(item.role),
  };
}

const members_of = (value: unknown): TeamMember[] =>
  Array.isArray(value) ? value.map(member_of).filter((m): m is TeamMember => m !== null) : [];

/** The caller's role in the business. */
export async function read_team_access(workspace_id: string, session: Session): Promise<CompanyRole> {
  return normalise_role((await call_team_api(`/v1/team/access${query(workspace_id)}`, session)).currentRole);
}

export async function list_team_members(
  workspace_id: string,
  session: Session,
): Promise<{ currentRole: CompanyRole; members: TeamMember[] }> {
  const answer = await call_team_api(`/v1/team/members${query(workspace_id)}`, session);
  return { currentRole: normalise_role(answer.currentRole), members: members_of(answer.members) };
}

export async function invite_team_member(
  workspace_id: string,
  email: string,
  role: CompanyRole,
  session: Session,
): Promise<{ invitationSent: boolean; member: TeamMember | null }> {
  const answer = await call_team_api('/v1/team/members', session, {
    method: 'POST',
    body: { workspaceId: workspace_id, email, role },
  });
  return { invitationSent: answer.invitationSent === true, member: member_of(answer.member) };
}

export async function change_team_role(
  workspace_id: string,
  user_id: string,
  role: CompanyRole,
  session: Session,
): Promise<void> {
  await call_team_api('/v1/team/members', session, {
    method: 'PATCH',
    body: { workspaceId: workspace_id, userId: user_id, role },
  });
}

export async function remove_team_member(workspace_id: string, user_id: string, session: Session): Promise<void> {
  await call_team_api('/v1/team/members', session, {
    method: 'DELETE',
    body: { workspaceId: workspace_id, userId: user_id },
  });
}

/** The people work can be assigned to (user id and e-mail). */
export async function list_team_assignees(workspace_id: string, session: Session): Promise<TeamAssignee[]> {
  const answer = await call_team_api(`/v1/team/assignees${query(workspace_id)}`, session);
  const list = answer.assignees ?? answer.members;
  return members_of(list).map(({ userId, email }) => ({ userId, email }));
}
