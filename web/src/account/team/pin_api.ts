// The company sign-in service (`company-pin-api`): company profiles and the computers they sign in
// on. Every call is one POST whose body names the action; the server checks every right, the
// page only shows what its answers allow.
import { HostedRequestError, hosted_function_request } from '../hosted';
import {
  acquire_shared_window_lock,
  adopt_company_profile_session,
  current_session,
  read_device_secret,
  resave_session,
  store_device_secret,
  type Session,
} from '../session';
import { normalise_role, type CompanyRole } from './roles';

export const PIN_SERVICE_UNREACHABLE = 'Could not reach the company sign-in service. Check your connection.';
export const SIGN_IN_TO_MANAGE = 'Sign in to manage company profiles.';
export const PROFILE_NOT_VERIFIED = 'Could not verify your profile. Try again.';
export const AUTHORIZATION_NOT_KEPT =
  'This browser cannot remember its authorization. Allow Ostrabel site storage and try again.';

export type PinAction =
  | 'list'
  | 'sign_in'
  | 'pair'
  | 'manage'
  | 'create_profile'
  | 'reset_pin'
  | 'disable_profile'
  | 'change_role'
  | 'revoke_device'
  | 'current';

export interface CompanyProfile {
  id: string;
  name: string;
  role: CompanyRole;
  disabled: boolean;
  mustChangePin: boolean;
}

/** A computer authorised for company profiles. */
export interface SharedComputer {
  id: string;
  name: string;
  revoked: boolean;
  /** ISO time. */
  expiresAt: string;
}

type Answer = Record<string, unknown>;

function is_object(value: unknown): value is Answer {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

const text = (value: unknown) => (typeof value === 'string' ? value : '');

/**
 * Calls one action. When `authenticated`, a signed-in session must exist; the bearer token goes
 * along whenever there is a session. A failed answer fails with its message, and an answer that
 * is not JSON, no answer in 30 s or no connection with the service's sentence.
 */
export async function call_company_pin_api(
  action: PinAction,
  payload: Answer = {},
  authenticated = true,
): Promise<Answer> {
  const session = authenticated ? await current_session() : await current_session().catch(() => null);
  if (authenticated && !session) throw new Error(SIGN_IN_TO_MANAGE);
  let answer: unknown;
  try {
    answer = await hosted_function_request('company-pin-api', session, {
      method: 'POST',
      body: { ...payload, action },
      failure_message: PIN_SERVICE_UNREACHABLE,
    });
  } catch (error) {
    if (error instanceof HostedRequestError) throw error;
    // A request that never got an answer (no connection, or the 30 s passed).
    throw new Error(PIN_SERVICE_UNREACHABLE);
  }
  if (!is_object(answer)) throw new Error(PIN_SERVICE_UNREACHABLE);
  return answer;
}

export function parse_profile(value: unknown): CompanyProfile | null {
  if (!is_object(value) || typeof value.id !== 'string' || value.id === '') return null;
  return {
    id: value.id,
    name: text(value.name),
    role: normalise_role(value.role),
    disabled: value.disabled === true,
    mustChangePin: value.mustChangePin === true,
  };
}

const profiles_of = (value: unknown): CompanyProfile[] =>
  Array.isArray(value) ? value.map(parse_profile).filter((p): p is CompanyProfile => p !== null) : [];

function computers_of(value: unknown): SharedComputer[] {
  if (!Array.isArray(value)) return [];
  return value.flatMap((item) =>
    is_object(item) && typeof item.id === 'string' && item.id !== ''
      ? [{ id: item.id, name: text(item.name), revoked: item.revoked === true, expiresAt: text(item.expiresAt) }]
      : [],
  );
}

// ---------------------------------------------------------------------------------------------
// On the shared computer.

export interface ProfileList {
  company: string;
  profiles: CompanyProfile[];
}

/** The company and its profiles, for this computer. */
export async function list_company_profiles(): Promise<ProfileList> {
  const answer = await call_company_pin_api('list', { deviceSecret: read_device_secret() }, false);
  return { company: text(answer.company), profiles: profiles_of(answer.profiles) };
}

export type ProfileSignIn = { mustChangePin: true } | { session: Session; profile: CompanyProfile };

/**
 * Signs a profile in on this computer (one window at a time). An answer that asks for a new PIN
 * comes back as it is; a session is kept per tab.
 */
export async function sign_in_company_profile(
  profile_id: string,
  pin: string,
  new_pin: string | null = null,
): Promise<ProfileSignIn> {
  await acquire_shared_window_lock();
  const payload: Answer = { deviceSecret: read_device_secret(), profileId: profile_id, pin };
  if (new_pin !== null) payload.newPin = new_pin;
  const answer = await call_company_pin_api('sign_in', payload, false);
  if (answer.mustChangePin === true) return { mustChangePin: true };
  const profile = parse_profile(answer.profile);
  if (!is_object(answer.session) || !profile) throw new Error(PROFILE_NOT_VERIFIED);
  return { session: adopt_company_profile_session(answer.session), profile };
}

/**
 * Authorises this computer with the owner's password: the secret is kept in this browser and the
 * signed-in session moves into the tab. When the browser does not keep the secret, the new
 * computer is revoked again.
 */
export async function pair_shared_computer(workspace_id: string, name: string, password: string): Promise<string> {
  await acquire_shared_window_lock();
  const answer = await call_company_pin_api('pair', { workspaceId: workspace_id, name, password });
  const id = text(answer.id);
  try {
    store_device_secret(text(answer.deviceSecret));
  } catch {
    if (id) await call_company_pin_api('revoke_device', { workspaceId: workspace_id, deviceId: id }).catch(() => null);
    throw new Error(AUTHORIZATION_NOT_KEPT);
  }
  resave_session();
  return id;
}

// ---------------------------------------------------------------------------------------------
// Signed in: managing profiles and computers.

export interface ProfileManagement {
  canManageProfiles: boolean;
  profiles: CompanyProfile[];
  devices: SharedComputer[];
}

export async function manage_company_profiles(workspace_id: string): Promise<ProfileManagement> {
  const answer = await call_company_pin_api('manage', { workspaceId: workspace_id });
  return {
    canManageProfiles: answer.canManageProfiles === true,
    profiles: profiles_of(answer.profiles),
    devices: computers_of(answer.devices),
  };
}

/** The temporary PIN an action handed out, if any. */
const temporary_pin = (answer: Answer) => (typeof answer.temporaryPin === 'string' ? answer.temporaryPin : '');

export async function create_company_profile(workspace_id: string, name: string, role: CompanyRole): Promise<string> {
  return temporary_pin(await call_company_pin_api('create_profile', { workspaceId: workspace_id, name, role }));
}

export async function reset_company_pin(workspace_id: string, profile_id: string): Promise<string> {
  return temporary_pin(await call_company_pin_api('reset_pin', { workspaceId: workspace_id, profileId: profile_id }));
}

export async function disable_company_profile(workspace_id: string, profile_id: string): Promise<void> {
  await call_company_pin_api('disable_profile', { workspaceId: workspace_id, profileId: profile_id });
}

export async function change_company_profile_role(
  workspace_id: string,
  profile_id: string,
  role: CompanyRole,
): Promise<void> {
  await call_company_pin_api('change_role', { workspaceId: workspace_id, profileId: profile_id, role });
}

export async function revoke_shared_computer(workspace_id: string, device_id: string): Promise<void> {
  await call_company_pin_api('revoke_device', { workspaceId: workspace_id, deviceId: device_id });
}

/** The signed-in profile (with its role), or null for an e-mail account. */
export async function current_company_profile(workspace_id?: string): Promise<CompanyProfile | null> {
  const answer = await call_company_pin_api('current', workspace_id ? { workspaceId: workspace_id } : {});
  return parse_profile(answer.profile);
}
