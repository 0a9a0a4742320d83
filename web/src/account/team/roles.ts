// The roles of a business and how they read: the label of each, and the one line that sums up
// the roles a person holds across businesses.

export type CompanyRole = 'owner' | 'admin' | 'member' | 'viewer';

const ROLES: readonly CompanyRole[] = ['owner', 'admin', 'member', 'viewer'];

/** A role from the server, trimmed and lower-cased; anything else reads as Read only. */
export function normalise_role(value: unknown): CompanyRole {
  const role = typeof value === 'string' ? value.trim().toLowerCase() : '';
  return (ROLES as readonly string[]).includes(role) ? (role as CompanyRole) : 'viewer';
}

const LABELS: Record<CompanyRole, string> = {
  owner: 'Owner of this company',
  admin: 'Admin',
  member: 'Team member',
  viewer: 'Read only',
};

export function role_label(value: unknown): string {
  return LABELS[normalise_role(value)];
}

/** The access of several memberships in one label. */
export function company_access_summary(roles: readonly unknown[]): string {
  if (roles.length === 0) return 'No company access';
  const held = new Set(roles.map(normalise_role));
  if (held.has('owner') && held.size > 1) return 'Access varies by business';
  if (held.has('owner')) return 'Owner access';
  if (held.has('admin')) return 'Administrator access';
  if (held.has('member')) return 'Team member access';
  return 'Read-only access';
}
