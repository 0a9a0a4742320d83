// What the signed-in account may reach: the company-access answer of the backend (whether it owns
// a business, and the businesses others gave it a role in) and the membership rows of its
// businesses.
import { hosted_rpc, select_all_pages, type HostedSession } from '../hosted';
import { normalise_role, type CompanyRole } from './roles';

export const ACCESS_UNVERIFIED_MESSAGE = 'Company access could not be verified. Please retry.';

export interface CompanyMembership {
  workspace_id: string;
  name: string;
  role: 'admin' | 'member' | 'viewer';
}

export interface CompanyAccess {
  owns_business: boolean;
  memberships: CompanyMembership[];
}

const MEMBERSHIP_ROLES = new Set(['admin', 'member', 'viewer']);

function is_object(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

/** The answer of `my_company_access`, checked: anything else fails with the access sentence. */
export function parse_company_access(value: unknown): CompanyAccess {
  const fail = () => new Error(ACCESS_UNVERIFIED_MESSAGE);
  if (!is_object(value) || typeof value.owns_business !== 'boolean' || !Array.isArray(value.memberships)) throw fail();
  const seen = new Set<string>();
  const memberships = value.memberships.map((item): CompanyMembership => {
    if (
      !is_object(item) ||
      typeof item.workspace_id !== 'string' ||
      item.workspace_id === '' ||
      typeof item.name !== 'string' ||
      typeof item.role !== 'string' ||
      !MEMBERSHIP_ROLES.has(item.role) ||
      seen.has(item.workspace_id)
    )
      throw fail();
    seen.add(item.workspace_id);
    return { workspace_id: item.workspace_id, name: item.name, role: item.role as CompanyMembership['role'] };
  });
  return { owns_business: value.owns_business, memberships };
}

export async function read_company_access(session: HostedSession): Promise<CompanyAccess> {
  return parse_company_access(await hosted_rpc('my_company_access', {}, session));
}

/** Owns no business and works in at least one. */
export function is_employee_only_account(access: CompanyAccess): boolean {
  return !access.owns_business && access.memberships.length > 0;
}

/** The businesses the account may only read: those it holds the Read only role in. */
export function read_only_business_ids(access: CompanyAccess): string[] {
  return access.memberships
    .filter((membership) => membership.role === 'viewer')
    .map((membership) => membership.workspace_id);
}

export interface WorkspaceMember {
  workspace_id: string;
  user_id: string;
  role: CompanyRole;
}

/** Rows of `workspace_members` whose two ids are texts; a role left out reads as Read only. */
export function parse_workspace_members(rows: readonly unknown[]): WorkspaceMember[] {
  return rows.flatMap((row) =>
    is_object(row) && typeof row.workspace_id === 'string' && typeof row.user_id === 'string'
      ? [{ workspace_id: row.workspace_id, user_id: row.user_id, role: normalise_role(row.role ?? 'viewer') }]
      : [],
  );
}

/** The membership rows of every business the account can see. */
export async function read_workspace_members(session: HostedSession): Promise<WorkspaceMember[]> {
  const rows = await select_all_pages(
    'workspace_members',
    ['workspace_id', 'user_id', 'role'],
    ['workspace_id', 'user_id'],
    session,
  );
  return parse_workspace_members(rows);
}

/** The roles one user holds, one per business. */
export function roles_of(members: readonly WorkspaceMember[], user_id: string): CompanyRole[] {
  return members.filter((member) => member.user_id === user_id).map((member) => member.role);
}
