// Who may do what to whom in a company: the rules of roles and ranks that the company functions
// apply before they write anything. Each rule answers null when the action is allowed, else the
// sentence that refuses it.

export type CompanyRole = 'owner' | 'admin' | 'member' | 'viewer';
/** Roles an e-mail account can be given (the owner's is the creator's alone). */
export type GrantedRole = 'admin' | 'member' | 'viewer';
/** Roles a company profile can hold. */
export type ProfileRole = 'owner' | 'admin' | 'member';

export const RANK: Record<CompanyRole, number> = { owner: 4, admin: 3, member: 2, viewer: 1 };

/** A person's place in one business. */
export interface Place {
  user_id: string;
  role: CompanyRole;
  /** The account is a company profile (signs in with a PIN). */
  profile: boolean;
}

export const NO_ACCESS = 'You do not have access to this company.';
export const OWNER_OR_ADMIN = 'Only the company owner or an Admin can manage people in this company.';
export const OWNER_ONLY = 'Only the company owner can do this.';
export const ADMIN_GRANT = 'Only the company owner can give Admin access.';
export const OWNER_UNTOUCHABLE = "The company owner's access cannot be changed or removed.";
export const NOT_YOURSELF = 'You cannot change or remove your own access.';
export const ADMIN_REMOVES = 'An Admin can remove only Team members and Read-only people.';
export const PROFILE_ELSEWHERE = 'Company profiles are managed in People & PINs.';
export const ADMIN_PIN = 'Only the company owner can reset an Admin PIN.';
export const OWNER_PIN = "Reset the Owner PIN from the owner's email account.";
export const OWNER_ACCOUNT_PAIRS = "Computers are authorized from the company owner's email account.";

export const is_owner_or_admin = (place: Place) => place.role === 'owner' || place.role === 'admin';

export function may_see_people(caller: Place): string | null {
  return is_owner_or_admin(caller) ? null : OWNER_OR_ADMIN;
}

export function may_invite(caller: Place, role: GrantedRole): string | null {
  if (!is_owner_or_admin(caller)) return OWNER_OR_ADMIN;
  return role === 'admin' && caller.role !== 'owner' ? ADMIN_GRANT : null;
}

/** What the owner, and nobody else, may do to another e-mail account below the owner. */
function touchable(caller: Place, target: Place): string | null {
  if (target.user_id === caller.user_id) return NOT_YOURSELF;
  if (target.role === 'owner') return OWNER_UNTOUCHABLE;
  if (target.profile) return PROFILE_ELSEWHERE;
  return null;
}

export function may_change_role(caller: Place, target: Place): string | null {
  if (caller.role !== 'owner') return OWNER_ONLY;
  return touchable(caller, target);
}

/** The owner removes anyone below; an Admin removes Team members and Read-only people only. */
export function may_remove(caller: Place, target: Place): string | null {
  if (!is_owner_or_admin(caller)) return OWNER_OR_ADMIN;
  const refusal = touchable(caller, target);
  if (refusal) return refusal;
  return caller.role === 'admin' && RANK[target.role] >= RANK.admin ? ADMIN_REMOVES : null;
}

/** The owner manages every profile; an Admin resets the PINs of Team member profiles only. */
export function may_reset_pin(caller: Place, profile_role: ProfileRole): string | null {
  if (!is_owner_or_admin(caller)) return OWNER_OR_ADMIN;
  if (profile_role === 'owner') return caller.role === 'owner' && !caller.profile ? null : OWNER_PIN;
  return caller.role === 'admin' && profile_role !== 'member' ? ADMIN_PIN : null;
}

/** Profiles are created, disabled and given roles by the owner; computers revoked likewise. */
export function may_manage_profiles(caller: Place): string | null {
  return caller.role === 'owner' ? null : OWNER_ONLY;
}

/** A computer is authorised by the owner signed in with the e-mail account and its password. */
export function may_pair(caller: Place): string | null {
  return caller.role === 'owner' && !caller.profile ? null : OWNER_ACCOUNT_PAIRS;
}
