// What the people-and-access panel shows and offers, from the viewer's role and the roster the
// server answered. The server checks every right again; these rules only keep the page from
// offering what it would refuse.
import { HostedRequestError, company_profile_email_domain } from '../hosted';
import { role_label, type CompanyRole } from './roles';
import type { TeamMember } from './team_api';

/** Opens the people-and-access panel from anywhere in the application. */
export const OPEN_TEAM_EVENT = 'ostrabel:open-team';

export const TEAM_TEXTS = {
  title: 'People & company access',
  eyebrow: 'COMPANY ACCESS',
  noBusinesses: 'Create a company before inviting employees.',
  loadFailed: 'Could not load employees.',
  employeeNote:
    'You can use this company’s daily tools. Ask the owner to change your role, or ask the owner or an Admin to reset your PIN.',
  invitations: 'Existing email accounts & invitations',
  inviteFailed: 'Could not add this employee.',
  roleFailed: 'Could not change this employee role.',
  removeFailed: 'Could not remove this employee.',
  loading: 'Loading employees…',
  noRoster: 'No employee roster is available for this company.',
  rosterHeading: 'Company access',
  invitedEmployee: 'Invited employee',
} as const;

export interface RoleChoice {
  value: CompanyRole;
  label: string;
}

/** Roles an e-mail account can be given, as the choices read. */
const GRANTABLE: RoleChoice[] = [
  { value: 'viewer', label: 'Read only' },
  { value: 'member', label: 'Team member' },
  { value: 'admin', label: 'Admin' },
];

export const DEFAULT_INVITE_ROLE: CompanyRole = 'member';

/** Read only and Team member for everyone who may invite; Admin for the owner only. */
export function invite_role_choices(viewer: CompanyRole): RoleChoice[] {
  return viewer === 'owner' ? GRANTABLE : GRANTABLE.filter((choice) => choice.value !== 'admin');
}

/** The choices of a member's role (offered to the owner). */
export const member_role_choices = (): RoleChoice[] => GRANTABLE;

export function may_manage_team(role: CompanyRole | null): boolean {
  return role === 'owner' || role === 'admin';
}

/** Whether an address is a company profile's synthetic one (hidden from the roster). */
export function is_profile_address(email: string, domain = company_profile_email_domain()): boolean {
  return email.trim().toLowerCase().endsWith(`@${domain}`);
}

/** The rows the roster shows: everyone but company profiles. */
export function roster_rows(members: readonly TeamMember[], domain = company_profile_email_domain()): TeamMember[] {
  return members.filter((member) => !is_profile_address(member.email, domain));
}

/** "1 person", "4 persons": everyone with access, profiles included. */
export const member_count_text = (count: number) => `${count} person${count === 1 ? '' : 's'}`;

export const member_name = (member: TeamMember) => member.email || TEAM_TEXTS.invitedEmployee;

/** The role line of a row: "You · " before the label for the viewer's own row. */
export function member_role_text(member: TeamMember, own_user_id: string): string {
  return `${member.userId === own_user_id ? 'You · ' : ''}${role_label(member.role)}`;
}

/** The owner changes the role of anyone but the owner. */
export function may_change_member_role(viewer: CompanyRole, member: TeamMember): boolean {
  return viewer === 'owner' && member.role !== 'owner';
}

/** Neither the owner nor oneself; the owner removes anyone else, an Admin Team members and Read-only people. */
export function may_remove_member(viewer: CompanyRole, member: TeamMember, own_user_id: string): boolean {
  if (member.role === 'owner' || member.userId === own_user_id) return false;
  return viewer === 'owner' || (viewer === 'admin' && (member.role === 'member' || member.role === 'viewer'));
}

export function signed_in_text(profile_session: boolean, email: string, role: CompanyRole): string {
  return `Signed in as ${profile_session ? 'a company profile' : email}. Your access in this company: ${role_label(role)}.`;
}

export function invite_status(email: string, invitation_sent: boolean): string {
  return invitation_sent ? `Invitation sent to ${email}.` : `${email} now has company access.`;
}

const ROLE_PHRASES: Record<CompanyRole, string> = {
  owner: 'the owner',
  admin: 'an administrator',
  member: 'a team member',
  viewer: 'a read-only viewer',
};

export const role_change_status = (email: string, role: CompanyRole) => `${email} is now ${ROLE_PHRASES[role]}.`;

export const removal_question = (email: string) =>
  `Remove ${email} from this company? Their account will remain active, but this company will no longer be available to them.`;

export const removal_status = (email: string) => `${email} no longer has access to this company.`;

/** What each role may do. */
export const ROLE_GUIDE: { role: string; text: string }[] = [
  {
    role: 'Owner',
    text: 'Assigns roles and manages the company. Ownership actions need the owner’s email account.',
  },
  { role: 'Admin', text: 'Business setup, imports, operations and Team member PIN resets.' },
  { role: 'Team member', text: 'Daily operations; no changes to business setup or connections.' },
  { role: 'Read only', text: 'Views records without editing.' },
];

/**
 * The sentence of a failed team or profile request: the server's message (or the page's own),
 * else the action's own sentence. A request that never got an answer has no message worth showing.
 */
export function request_failure(error: unknown, fallback: string): string {
  if (error instanceof HostedRequestError) return error.message || fallback;
  if (error instanceof TypeError || (error instanceof Error && error.name === 'AbortError')) return fallback;
  return error instanceof Error && error.message ? error.message : fallback;
}
