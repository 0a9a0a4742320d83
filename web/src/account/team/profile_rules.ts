// What the profile sign-in screen and the people-and-PIN manager show: PIN forms, role choices,
// the status line of each profile and computer, and their fixed texts.
import { role_label, type CompanyRole } from './roles';
import type { CompanyProfile, SharedComputer } from './pin_api';

/** A PIN: 6 to 12 digits. */
export const PIN_PATTERN = '[0-9]{6,12}';
export const is_pin = (text: string) => /^[0-9]{6,12}$/.test(text);

export const SIGN_IN_TEXTS = {
  heading: 'Who’s using Ostrabel?',
  defaultCompany: 'Your company',
  loading: 'Loading profiles…',
  loadFailed: 'Could not load company profiles.',
  signInFailed: 'Could not sign in.',
  pinsDiffer: 'Your new PINs do not match.',
  yourPin: 'Your PIN',
  temporaryPin: 'Temporary PIN',
  choosePin: 'Choose your private PIN',
  confirmPin: 'Confirm your private PIN',
  pinHint: 'Use 6 to 12 digits. Keep your PIN private.',
  changeRequired: 'Choose your own private PIN before opening the company.',
  anotherPerson: 'Choose another person',
  forgotPin: 'Forgot PIN?',
  forgotPinHelp:
    'Ask the company owner or an Admin to open People & PINs and reset your Team member PIN. Only the owner can reset an Admin PIN. They give you a temporary PIN; you choose a new private PIN when you sign in. For an Owner PIN, use Owner account sign-in and Forgot password? below.',
  refresh: 'Refresh profiles',
  ownerSignIn: 'Owner account sign-in / Forgot password?',
  noProfiles: 'The owner needs to add company profiles before anyone can use a PIN.',
  resuming:
    'Your session ended. Sign in again to save pending work. If your access was removed, ask the owner for help; a recovery copy stays on this computer.',
  footer: 'This shared computer uses your company’s online workspace. An internet connection is required.',
} as const;

export function sign_in_button_text(busy: boolean, change_required: boolean): string {
  if (busy) return 'Checking…';
  return change_required ? 'Save my PIN and sign in' : 'Sign in';
}

export const MANAGER_TEXTS = {
  heading: 'People & PINs',
  loading: 'Loading profiles…',
  loadFailed: 'Could not load profiles.',
  retry: 'Retry profiles',
  personName: 'Person’s name',
  assignedRole: 'Assigned role',
  add: 'Add person and create temporary PIN',
  adminNote: 'You can reset Team members’ PINs. The company owner manages Admin and Owner profiles.',
  disable: 'Disable profile',
  handedOver: 'I’ve handed over the PIN',
  resetDone: 'PIN reset. The previous PIN and profile sessions are no longer valid.',
  updated: 'Company access updated.',
  actionFailed: 'Could not update company access.',
  authorize: 'Authorize this shared computer',
  authorizeHelp:
    'Use your owner account password to approve this computer for 90 days. PIN sign-in requires an internet connection.',
  computerName: 'Computer name',
  defaultComputerName: 'Front desk',
  ownerPassword: 'Owner account password',
  authorizeButton: 'Authorize this computer',
  authorized: 'This computer is authorized. Use Switch person to open the profile sign-in screen.',
  authorizeFailed: 'Could not authorize this computer.',
  profileNote: 'Computers are authorized from the owner’s email account. Sign in with it to authorize this computer.',
  computers: 'Authorized computers',
  revoke: 'Revoke computer access',
  revoked: 'Access revoked',
} as const;

export const NAME_LIMIT = 80;

/** Owner only while no enabled Owner profile exists; then Admin and Team member. */
export function profile_role_choices(profiles: readonly CompanyProfile[]): { value: CompanyRole; label: string }[] {
  const has_owner = profiles.some((profile) => profile.role === 'owner' && !profile.disabled);
  const roles: CompanyRole[] = has_owner ? ['admin', 'member'] : ['owner', 'admin', 'member'];
  return roles.map((role) => ({ value: role, label: role_label(role) }));
}

/** The role label, then " · Disabled" or, while the temporary PIN waits, the waiting note. */
export function profile_status(profile: CompanyProfile): string {
  if (profile.disabled) return `${role_label(profile.role)} · Disabled`;
  if (profile.mustChangePin) return `${role_label(profile.role)} · Temporary PIN awaiting first sign-in`;
  return role_label(profile.role);
}

export function computer_status(computer: SharedComputer, locale?: string): string {
  if (computer.revoked) return MANAGER_TEXTS.revoked;
  const until = new Date(computer.expiresAt);
  return `Authorized until ${Number.isNaN(until.getTime()) ? '' : until.toLocaleDateString(locale)}`;
}

export const temporary_pin_title = (name: string) => `Temporary PIN for ${name}`;
export const temporary_pin_text = (name: string) =>
  `Give this PIN privately to ${name}. They must choose a new PIN when they sign in. This temporary PIN is shown only now.`;
export const reset_pin_label = (name: string) => `Reset PIN for ${name}`;
