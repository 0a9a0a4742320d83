// Company profiles: accounts of their own that belong to one business and sign in with a PIN on
// an authorised computer. A profile's account has a synthetic address under the reserved domain
// and no usable password; its PIN is kept as a bcrypt hash, made like a password's.
import { randomInt, randomUUID } from 'node:crypto';
import type pg from 'pg';
import type { AuthContext } from '../auth/context.js';
import type { Subject } from '../auth/attempts.js';
import { end_sessions } from '../auth/sessions.js';
import { add_member, remove_member, set_member_role } from './members.js';
import type { ProfileRole } from './rights.js';
import { conflict } from './request.js';

/** A PIN: 6 to 12 digits. */
export const PIN = /^\d{6,12}$/;
export const TEMPORARY_PIN_DIGITS = 8;

/** A temporary PIN drawn at random, handed over once and changed at the first sign-in. */
export function temporary_pin(): string {
  return String(randomInt(0, 10 ** TEMPORARY_PIN_DIGITS)).padStart(TEMPORARY_PIN_DIGITS, '0');
}

export interface Profile {
  user_id: string;
  workspace_id: string;
  name: string;
  role: ProfileRole;
  pin_hash: string;
  must_change_pin: boolean;
  disabled_at: Date | null;
}

const COLUMNS = 'user_id, workspace_id, name, role, pin_hash, must_change_pin, disabled_at';

/** A profile of the business (locked until the transaction ends when it is about to change). */
export async function profile_in(
  client: pg.ClientBase,
  workspace_id: string,
  user_id: string,
  lock = false,
): Promise<Profile | null> {
  const found = await client.query<Profile>(
    `SELECT ${COLUMNS} FROM private.company_profiles WHERE workspace_id = $1 AND user_id = $2${lock ? ' FOR UPDATE' : ''}`,
    [workspace_id, user_id],
  );
  return found.rows[0] ?? null;
}

/** The profile an account is, or null for an e-mail account. */
export async function profile_of(client: pg.ClientBase, user_id: string): Promise<Profile | null> {
  const found = await client.query<Profile>(`SELECT ${COLUMNS} FROM private.company_profiles WHERE user_id = $1`, [
    user_id,
  ]);
  return found.rows[0] ?? null;
}

/** The profiles of a business by name; only the enabled ones, or of some roles, when told. */
export async function profiles_of(
  client: pg.ClientBase,
  workspace_id: string,
  only: { enabled?: boolean; roles?: ProfileRole[] } = {},
): Promise<Profile[]> {
  const found = await client.query<Profile>(
    `SELECT ${COLUMNS} FROM private.company_profiles
     WHERE workspace_id = $1 AND ($2::boolean IS NOT TRUE OR disabled_at IS NULL)
       AND ($3::text[] IS NULL OR role = ANY ($3::text[]))
     ORDER BY lower(name), user_id`,
    [workspace_id, only.enabled ?? null, only.roles ?? null],
  );
  return found.rows;
}

/** A profile as the page shows it. */
export const profile_json = (profile: Profile) => ({
  id: profile.user_id,
  name: profile.name,
  role: profile.role,
  disabled: profile.disabled_at !== null,
  mustChangePin: profile.must_change_pin,
});

/** Creates a profile with its account and membership; the PIN (hashed) must be changed at first sign-in. */
export async function create_profile(
  ctx: AuthContext,
  client: pg.ClientBase,
  workspace_id: string,
  name: string,
  role: ProfileRole,
  pin_hash: string,
): Promise<Profile> {
  const clash = await client.query<{ role: string; same_name: boolean }>(
    `SELECT role, lower(btrim(name)) = lower(btrim($2)) AS same_name FROM private.company_profiles
     WHERE workspace_id = $1 AND disabled_at IS NULL AND (lower(btrim(name)) = lower(btrim($2)) OR role = 'owner')`,
    [workspace_id, name],
  );
  if (clash.rows.some((row) => row.same_name))
    throw conflict(`${name} already has a profile in this company. Choose another name.`);
  if (role === 'owner' && clash.rows.some((row) => row.role === 'owner'))
    throw conflict('This company already has an Owner profile.');
  const now = new Date(ctx.clock.now_ms());
  const id = randomUUID();
  await client.query(
    `INSERT INTO auth.users (id, email, password_hash, email_confirmed_at, app_metadata, created_at, updated_at)
     VALUES ($1, $2, '', $3, $4::jsonb, $3, $3)`,
    [
      id,
      `profile-${id}@${ctx.settings.profile_email_domain}`,
      now,
      JSON.stringify({ provider: 'company_pin', company_pin_profile: true }),
    ],
  );
  await add_member(client, workspace_id, id, role);
  const profile = await client.query<Profile>(
    `INSERT INTO private.company_profiles (user_id, workspace_id, name, role, pin_hash, must_change_pin, created_at)
     VALUES ($1, $2, $3, $4, $5, true, $6) RETURNING ${COLUMNS}`,
    [id, workspace_id, name, role, pin_hash, now],
  );
  return profile.rows[0];
}

/** A new temporary PIN: the old PIN and every session of the profile stop working. */
export async function reset_profile_pin(
  ctx: AuthContext,
  client: pg.ClientBase,
  profile: Profile,
  pin_hash: string,
): Promise<void> {
  await client.query('UPDATE private.company_profiles SET pin_hash = $2, must_change_pin = true WHERE user_id = $1', [
    profile.user_id,
    pin_hash,
  ]);
  await end_sessions(client, profile.user_id, ctx.clock.now_ms(), 'all');
}

/** Disables a profile: its membership goes, and every session of it ends. */
export async function disable_profile(ctx: AuthContext, client: pg.ClientBase, profile: Profile): Promise<void> {
  const now = ctx.clock.now_ms();
  await client.query('UPDATE private.company_profiles SET disabled_at = coalesce(disabled_at, $2) WHERE user_id = $1', [
    profile.user_id,
    new Date(now),
  ]);
  await remove_member(client, profile.workspace_id, profile.user_id);
  await end_sessions(client, profile.user_id, now, 'all');
}

export async function change_profile_role(client: pg.ClientBase, profile: Profile, role: ProfileRole): Promise<void> {
  await client.query('UPDATE private.company_profiles SET role = $2 WHERE user_id = $1', [profile.user_id, role]);
  await set_member_role(client, profile.workspace_id, profile.user_id, role);
}

/** PIN sign-ins of one profile, from any computer. */
export const profile_subject = (ctx: AuthContext, user_id: string): Subject => ({
  kind: 'pin',
  key: user_id,
  policy: ctx.settings.pin_attempts,
});

/** Wrong PINs entered on one computer. */
export const computer_subject = (ctx: AuthContext, computer_id: string): Subject => ({
  kind: 'computer-pin',
  key: computer_id,
  policy: ctx.settings.computer_attempts,
});

const PROFILE_ROLES = new Set<string>(['owner', 'admin', 'member']);

/** A role a profile may be given, or null. */
export function profile_role(value: string | null): ProfileRole | null {
  const role = (value ?? '').trim().toLowerCase();
  return PROFILE_ROLES.has(role) ? (role as ProfileRole) : null;
}
