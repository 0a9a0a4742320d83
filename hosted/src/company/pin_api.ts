// POST /functions/v1/company-pin-api: company profiles and the computers they sign in on. The
// body names the action. `list` and `sign_in` need no sign-in (the computer's secret stands for
// it); every other action needs a signed-in caller with the rights of the action.
//
// A PIN sign-in is limited per profile (counted before the PIN is checked, so that guesses sent
// at once cannot pass the limit together; a right PIN clears the count) and per computer (wrong
// PINs of every profile), in the attempt counts every gateway shares. PINs and the owner's
// password are checked outside any transaction, and never written anywhere but as hashes.
import type pg from 'pg';
import { ApiError } from '../errors.js';
import { json_answer, type Answer } from '../http/answer.js';
import { attempts } from '../auth/attempts.js';
import { USER_COLUMNS, minutes_text, retry_after, type AuthContext, type UserRow } from '../auth/context.js';
import type { AccessClaims } from '../auth/jwt.js';
import { issue_session } from '../auth/sessions.js';
import { sign_in_subjects } from '../auth/sign_in.js';
import {
  authorize_computer,
  computer_json,
  computers_of,
  live_computer,
  not_authorized,
  revoke_computer,
  type Computer,
} from './computers.js';
import { caller_in, type Person } from './members.js';
import {
  PIN,
  change_profile_role,
  computer_subject,
  create_profile,
  disable_profile,
  profile_in,
  profile_json,
  profile_of,
  profile_role,
  profile_subject,
  profiles_of,
  reset_profile_pin,
  temporary_pin,
  type Profile,
} from './profiles.js';
import { may_manage_profiles, may_pair, may_reset_pin, is_owner_or_admin, OWNER_OR_ADMIN } from './rights.js';
import {
  bad_request,
  body_fields,
  company_transaction,
  name_of,
  not_found,
  refused,
  signed_in,
  text_in,
  uuid_of,
  workspace_id,
  type FunctionRequest,
} from './request.js';

export const SIGN_IN_TO_MANAGE = 'Sign in to manage company profiles.';
export const WRONG_PIN = 'That PIN is not right. Try again, or ask for a new one with “Forgot PIN?”.';
export const PROFILE_UNAVAILABLE = 'This profile is not available on this computer. Choose Refresh profiles.';
export const PIN_FORM = 'Enter a PIN of 6 to 12 digits.';
export const NEW_PIN_FORM = 'Choose a new PIN of 6 to 12 digits.';
export const NEW_PIN_SAME = 'Choose a new PIN that differs from your temporary PIN.';
export const WRONG_PASSWORD = 'The owner account password is not right.';
export const PROFILE_GONE = 'This profile no longer has access to this company. Ask the company owner for help.';

interface Action {
  fields: Record<string, unknown>;
  request: FunctionRequest;
}

function too_many_pins(wait_s: number): ApiError {
  return new ApiError(
    429,
    'too_many_attempts',
    `Too many wrong PINs. Try again in ${minutes_text(wait_s)}.`,
    null,
    null,
    retry_after(wait_s),
  );
}

function too_many_passwords(wait_s: number): ApiError {
  return new ApiError(
    429,
    'too_many_attempts',
    `Too many sign-in attempts. Try again in ${minutes_text(wait_s)}.`,
    null,
    null,
    retry_after(wait_s),
  );
}

const profile_id_in = (fields: Record<string, unknown>) => uuid_of(text_in(fields, 'profileId'));

// ---------------------------------------------------------------------------------------------
// On the shared computer, before anyone is signed in.

async function list(ctx: AuthContext, { fields, request }: Action): Promise<Answer> {
  const secret = text_in(fields, 'deviceSecret') ?? '';
  return company_transaction(ctx, request, null, async (client) => {
    const computer = await live_computer(client, secret, ctx.clock.now_ms());
    if (!computer) throw not_authorized();
    const company = await client.query<{ name: string }>('SELECT name FROM public.workspaces WHERE id = $1', [
      computer.workspace_id,
    ]);
    const profiles = await profiles_of(client, computer.workspace_id, { enabled: true });
    return json_answer(200, { company: company.rows[0]?.name ?? '', profiles: profiles.map(profile_json) });
  });
}

export interface PinCheck {
  computer: Computer;
  profile: Profile;
}

/** The first step of a PIN sign-in: the computer, the profile, the locks and the profile's count. */
export async function look_up_pin(
  ctx: AuthContext,
  client: pg.ClientBase,
  secret: string,
  id: string,
): Promise<PinCheck> {
  const now = ctx.clock.now_ms();
  const computer = await live_computer(client, secret, now);
  if (!computer) throw not_authorized();
  const profile = await profile_in(client, computer.workspace_id, id);
  if (!profile || profile.disabled_at) throw not_found(PROFILE_UNAVAILABLE);
  const profile_count = profile_subject(ctx, profile.user_id);
  const wait =
    (await attempts.locked(client, [profile_count, computer_subject(ctx, computer.id)], now)) ||
    (await attempts.count(client, profile_count, now));
  if (wait) throw too_many_pins(wait);
  return { computer, profile };
}

export type PinOutcome = 'wrong' | 'must_change' | { session: unknown; profile: ReturnType<typeof profile_json> };

/** The last step, once the PIN was checked: a wrong PIN counts against the computer. */
export async function finish_pin(
  ctx: AuthContext,
  client: pg.ClientBase,
  secret: string,
  found: PinCheck,
  matches: boolean,
  new_hash: string | null,
): Promise<PinOutcome> {
  const now = ctx.clock.now_ms();
  if (!matches) {
    await attempts.count(client, computer_subject(ctx, found.computer.id), now);
    return 'wrong';
  }
  await attempts.forgive(client, profile_subject(ctx, found.profile.user_id));
  // The computer or the profile may have changed while the PIN was checked.
  const computer = await live_computer(client, secret, now);
  if (!computer || computer.id !== found.computer.id) throw not_authorized();
  const profile = await profile_in(client, computer.workspace_id, found.profile.user_id, true);
  if (!profile || profile.disabled_at) throw not_found(PROFILE_UNAVAILABLE);
  // A PIN reset meanwhile: the PIN given is no longer the profile's.
  if (profile.pin_hash !== found.profile.pin_hash) return 'wrong';
  if (profile.must_change_pin && new_hash === null) return 'must_change';
  if (profile.must_change_pin && new_hash !== null) {
    await client.query(
      'UPDATE private.company_profiles SET pin_hash = $2, must_change_pin = false WHERE user_id = $1',
      [profile.user_id, new_hash],
    );
  }
  const user = (
    await client.query<UserRow>(`UPDATE auth.users SET last_sign_in_at = $2 WHERE id = $1 RETURNING ${USER_COLUMNS}`, [
      profile.user_id,
      new Date(now),
    ])
  ).rows[0];
  const session = await issue_session(ctx, client, user, undefined, {
    computer_id: computer.id,
    not_after_ms: computer.expires_at.getTime(),
  });
  return { session, profile: profile_json({ ...profile, must_change_pin: false }) };
}

async function sign_in(ctx: AuthContext, { fields, request }: Action): Promise<Answer> {
  const secret = text_in(fields, 'deviceSecret') ?? '';
  const id = profile_id_in(fields);
  const pin = text_in(fields, 'pin') ?? '';
  const new_pin = text_in(fields, 'newPin');
  // Nothing is looked up or counted for a request that could never sign in.
  if (!id) throw not_found(PROFILE_UNAVAILABLE);
  if (!PIN.test(pin)) throw bad_request(PIN_FORM);
  if (new_pin !== null && !PIN.test(new_pin)) throw bad_request(NEW_PIN_FORM);
  if (new_pin !== null && new_pin === pin) throw bad_request(NEW_PIN_SAME);
  const found = await company_transaction(ctx, request, null, (client) => look_up_pin(ctx, client, secret, id));
  const matches = await ctx.passwords.matches(pin, found.profile.pin_hash);
  const new_hash =
    matches && found.profile.must_change_pin && new_pin !== null ? await ctx.passwords.hash(new_pin) : null;
  const outcome = await company_transaction(ctx, request, null, (client) =>
    finish_pin(ctx, client, secret, found, matches, new_hash),
  );
  if (outcome === 'wrong') throw new ApiError(400, 'invalid_pin', WRONG_PIN);
  if (outcome === 'must_change') return json_answer(200, { mustChangePin: true });
  return json_answer(200, outcome);
}

// ---------------------------------------------------------------------------------------------
// Signed in: the owner and Admins manage profiles and computers.

/** The caller's place in the business the request names. */
function caller(client: pg.ClientBase, claims: AccessClaims, fields: Record<string, unknown>): Promise<Person> {
  return caller_in(client, workspace_id(text_in(fields, 'workspaceId')), claims.sub);
}

function check(refusal: string | null): void {
  if (refusal) throw refused(refusal);
}

async function pair(ctx: AuthContext, { fields, request }: Action, claims: AccessClaims): Promise<Answer> {
  const business = workspace_id(text_in(fields, 'workspaceId'));
  const name = name_of(text_in(fields, 'name'), 'a computer name');
  const password = text_in(fields, 'password') ?? '';
  // The owner's password is checked like a sign-in of the owner's account, with its limits.
  const found = await company_transaction(ctx, request, claims, async (client) => {
    check(may_pair(await caller_in(client, business, claims.sub)));
    const user = (
      await client.query<{ email: string; password_hash: string }>(
        'SELECT email, password_hash FROM auth.users WHERE id = $1',
        [claims.sub],
      )
    ).rows[0];
    const { account, from } = sign_in_subjects(ctx, user.email, request.client);
    const now = ctx.clock.now_ms();
    const wait = (await attempts.locked(client, [account, from], now)) || (await attempts.count(client, account, now));
    return { user, wait };
  });
  if (found.wait) throw too_many_passwords(found.wait);
  const matches = await ctx.passwords.matches(password, found.user.password_hash);
  const paired = await company_transaction(ctx, request, claims, async (client) => {
    const { account, from } = sign_in_subjects(ctx, found.user.email, request.client);
    const now = ctx.clock.now_ms();
    if (!matches) {
      await attempts.count(client, from, now);
      return null;
    }
    await attempts.forgive(client, account);
    check(may_pair(await caller_in(client, business, claims.sub)));
    return authorize_computer(client, business, name, claims.sub, now, ctx.settings.computer_lifetime_s);
  });
  if (!paired) throw new ApiError(400, 'invalid_password', WRONG_PASSWORD);
  return json_answer(200, {
    ...computer_json(paired.computer, ctx.clock.now_ms()),
    deviceSecret: paired.secret,
  });
}

async function manage(ctx: AuthContext, { fields, request }: Action, claims: AccessClaims): Promise<Answer> {
  return company_transaction(ctx, request, claims, async (client) => {
    const place = await caller(client, claims, fields);
    if (!is_owner_or_admin(place)) throw refused(OWNER_OR_ADMIN);
    const owner = may_manage_profiles(place) === null;
    // An Admin sees the profiles whose PINs an Admin may reset, and no computers.
    const profiles = await profiles_of(client, place.workspace_id, owner ? {} : { roles: ['member'] });
    const computers = owner ? await computers_of(client, place.workspace_id) : [];
    const now = ctx.clock.now_ms();
    return json_answer(200, {
      canManageProfiles: owner,
      profiles: profiles.map(profile_json),
      devices: computers.map((computer) => computer_json(computer, now)),
    });
  });
}

/** Checks the caller may act, then makes the PIN's hash outside the transaction that writes. */
async function with_new_pin<T>(
  ctx: AuthContext,
  action: Action,
  claims: AccessClaims,
  allowed: (client: pg.ClientBase, place: Person) => Promise<void>,
  write: (client: pg.ClientBase, place: Person, pin_hash: string) => Promise<T>,
): Promise<{ result: T; pin: string }> {
  await company_transaction(ctx, action.request, claims, async (client) =>
    allowed(client, await caller(client, claims, action.fields)),
  );
  const pin = temporary_pin();
  const pin_hash = await ctx.passwords.hash(pin);
  const result = await company_transaction(ctx, action.request, claims, async (client) => {
    const place = await caller(client, claims, action.fields);
    await allowed(client, place);
    return write(client, place, pin_hash);
  });
  return { result, pin };
}

async function create(ctx: AuthContext, action: Action, claims: AccessClaims): Promise<Answer> {
  const name = name_of(text_in(action.fields, 'name'), "the person's name");
  const role = profile_role(text_in(action.fields, 'role'));
  if (!role) throw bad_request('Choose Owner, Admin or Team member.');
  const { result, pin } = await with_new_pin(
    ctx,
    action,
    claims,
    async (_client, place) => check(may_manage_profiles(place)),
    (client, place, pin_hash) => create_profile(ctx, client, place.workspace_id, name, role, pin_hash),
  );
  return json_answer(200, { profile: profile_json(result), temporaryPin: pin });
}

/** The enabled profile of the business the request names, locked for the change. */
async function target_profile(client: pg.ClientBase, place: Person, fields: Record<string, unknown>) {
  const id = profile_id_in(fields);
  const profile = id ? await profile_in(client, place.workspace_id, id, true) : null;
  if (!profile) throw not_found('This profile is not in this company.');
  if (profile.disabled_at) throw bad_request(`${profile.name}'s profile is disabled.`);
  return profile;
}

async function reset_pin(ctx: AuthContext, action: Action, claims: AccessClaims): Promise<Answer> {
  const allowed = async (client: pg.ClientBase, place: Person) => {
    check(may_reset_pin(place, (await target_profile(client, place, action.fields)).role));
  };
  const { pin } = await with_new_pin(ctx, action, claims, allowed, async (client, place, pin_hash) => {
    const profile = await target_profile(client, place, action.fields);
    await reset_profile_pin(ctx, client, profile, pin_hash);
    // The new PIN unlocks a profile that was locked out.
    await attempts.forgive(client, profile_subject(ctx, profile.user_id));
  });
  return json_answer(200, { temporaryPin: pin });
}

/** An action of the owner on one profile. */
async function owner_on_profile(
  ctx: AuthContext,
  { fields, request }: Action,
  claims: AccessClaims,
  work: (client: pg.ClientBase, profile: Profile) => Promise<void>,
): Promise<Answer> {
  return company_transaction(ctx, request, claims, async (client) => {
    const place = await caller(client, claims, fields);
    check(may_manage_profiles(place));
    await work(client, await target_profile(client, place, fields));
    return json_answer(200, {});
  });
}

function disable(ctx: AuthContext, action: Action, claims: AccessClaims): Promise<Answer> {
  return owner_on_profile(ctx, action, claims, (client, profile) => disable_profile(ctx, client, profile));
}

function change_role(ctx: AuthContext, action: Action, claims: AccessClaims): Promise<Answer> {
  const role = profile_role(text_in(action.fields, 'role'));
  if (role !== 'admin' && role !== 'member') throw bad_request('Choose Admin or Team member.');
  return owner_on_profile(ctx, action, claims, async (client, profile) => {
    if (profile.role === 'owner') throw refused("The Owner profile's role cannot be changed.");
    await change_profile_role(client, profile, role);
  });
}

async function revoke_device(ctx: AuthContext, { fields, request }: Action, claims: AccessClaims): Promise<Answer> {
  const id = uuid_of(text_in(fields, 'deviceId'));
  return company_transaction(ctx, request, claims, async (client) => {
    const place = await caller(client, claims, fields);
    check(may_manage_profiles(place));
    if (!id || !(await revoke_computer(client, place.workspace_id, id, ctx.clock.now_ms())))
      throw not_found('This computer is not authorized for this company.');
    return json_answer(200, {});
  });
}

/** The signed-in profile (null for an e-mail account); a disabled profile's session is refused. */
async function current(ctx: AuthContext, { fields, request }: Action, claims: AccessClaims): Promise<Answer> {
  const named = text_in(fields, 'workspaceId');
  return company_transaction(ctx, request, claims, async (client) => {
    const profile = await profile_of(client, claims.sub);
    if (!profile) return json_answer(200, { profile: null });
    if (profile.disabled_at) throw refused(PROFILE_GONE);
    if (named !== null && workspace_id(named) !== profile.workspace_id)
      throw refused('This profile has no access to this company.');
    return json_answer(200, { profile: profile_json(profile) });
  });
}

type Handler = (ctx: AuthContext, action: Action, claims: AccessClaims) => Promise<Answer>;

const SIGNED_IN: Record<string, Handler> = {
  pair,
  manage,
  create_profile: create,
  reset_pin,
  disable_profile: disable,
  change_role,
  revoke_device,
  current,
};

export function company_pin_api(ctx: AuthContext, request: FunctionRequest): Promise<Answer> {
  if (request.method !== 'POST') throw bad_request('Send company sign-in requests with POST.');
  const fields = body_fields(request);
  const name = text_in(fields, 'action') ?? '';
  const action = { fields, request };
  if (name === 'list') return list(ctx, action);
  if (name === 'sign_in') return sign_in(ctx, action);
  const handler = Object.hasOwn(SIGNED_IN, name) ? SIGNED_IN[name] : undefined;
  if (!handler) throw bad_request('Unknown company sign-in action.');
  return handler(ctx, action, signed_in(request, SIGN_IN_TO_MANAGE));
}
