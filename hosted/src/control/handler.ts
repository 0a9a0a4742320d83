// Test controls, served under /__control/ only by a gateway started for tests, and only to a
// caller that presents the run's control key: reset and seed, the mail sink, the clock, the
// request log, injected faults and sign-in settings.
import type pg from 'pg';
import { ApiError } from '../errors.js';
import { json_answer, type Answer } from '../http/answer.js';
import type { AuthSettings } from '../auth/context.js';
import type { Passwords } from '../auth/passwords.js';
import type { MailOutbox } from '../auth/mail.js';
import type { Clock } from '../clock.js';
import type { FaultRule, Faults, RequestLog } from './faults.js';

export interface ControlContext {
  admin: pg.Pool;
  outbox: MailOutbox;
  clock: Clock;
  faults: Faults;
  log: RequestLog;
  settings: AuthSettings;
  passwords: Passwords;
}

export interface SeedUser {
  email: string;
  password: string;
  confirmed?: boolean;
  app_metadata?: Record<string, unknown>;
}

export interface SeedBusiness {
  id: string;
  name: string;
  industry?: string;
  owner: string;
  members?: { email: string; role: 'admin' | 'member' | 'viewer' }[];
  /** Records of the business: each a module and its fields. */
  records?: { id: string; module_id: string; data: Record<string, string> }[];
}

export interface Seed {
  users?: SeedUser[];
  businesses?: SeedBusiness[];
}

const bad = (message: string) => new ApiError(400, 'CONTROL', message);

export async function reset(admin: pg.Pool): Promise<void> {
  await admin.query(`TRUNCATE auth.users, auth.sessions, auth.refresh_tokens, auth.link_tokens, auth.attempts, public.workspaces,
    public.workspace_members, public.module_records, public.workflows, public.workflow_runs, public.workspace_settings,
    public.import_reversal_tombstones, public.operational_events, private.request_ledger, private.legal_acceptances,
    private.privacy_requests, private.calendar_bookings, private.company_profiles, private.shared_computers CASCADE`);
}

/** Creates accounts and businesses; answers the user id of each e-mail. */
export async function seed(admin: pg.Pool, passwords: Passwords, input: Seed): Promise<Record<string, string>> {
  const users = input.users ?? [];
  for (const user of users) {
    if (typeof user?.email !== 'string' || typeof user.password !== 'string')
      throw bad('A seeded user needs email and password.');
  }
  const hashes = await Promise.all(users.map((user) => passwords.hash(user.password)));
  const client = await admin.connect();
  try {
    await client.query('BEGIN');
    const ids: Record<string, string> = {};
    for (const [index, user] of users.entries()) {
      const row = await client.query<{ id: string }>(
        `INSERT INTO auth.users (email, password_hash, email_confirmed_at, app_metadata)
         VALUES (lower(btrim($1)), $2, CASE WHEN $3 THEN now() END, $4::jsonb) RETURNING id`,
        [user.email, hashes[index], user.confirmed !== false, JSON.stringify(user.app_metadata ?? {})],
      );
      ids[user.email.trim().toLowerCase()] = row.rows[0].id;
    }
    const id_of = async (email: string) => {
      const key = email.trim().toLowerCase();
      if (!ids[key]) {
        const row = await client.query<{ id: string }>('SELECT id FROM auth.users WHERE email = $1', [key]);
        if (!row.rows[0]) throw bad(`No seeded user ${email}.`);
        ids[key] = row.rows[0].id;
      }
      return ids[key];
    };
    for (const business of input.businesses ?? []) {
      await client.query('INSERT INTO public.workspaces (id, name, industry, owner_user_id) VALUES ($1, $2, $3, $4)', [
        business.id,
        business.name,
        business.industry ?? 'home-services',
        await id_of(business.owner),
      ]);
      for (const member of business.members ?? []) {
        await client.query('INSERT INTO public.workspace_members (workspace_id, user_id, role) VALUES ($1, $2, $3)', [
          business.id,
          await id_of(member.email),
          member.role,
        ]);
      }
      for (const record of business.records ?? []) {
        await client.query(
          'INSERT INTO public.module_records (id, workspace_id, module_id, data_json) VALUES ($1, $2, $3, $4)',
          [record.id, business.id, record.module_id, JSON.stringify(record.data)],
        );
      }
    }
    await client.query('COMMIT');
    return ids;
  } catch (error) {
    await client.query('ROLLBACK');
    throw error instanceof ApiError ? error : bad((error as Error).message);
  } finally {
    client.release();
  }
}

export async function handle_control(
  ctx: ControlContext,
  method: string,
  path: string,
  params: URLSearchParams,
  body: unknown,
): Promise<Answer> {
  const input = (body ?? {}) as Record<string, unknown>;
  switch (`${method} ${path}`) {
    case 'POST reset':
      await reset(ctx.admin);
      ctx.outbox.clear();
      ctx.log.clear();
      ctx.faults.clear();
      ctx.clock.set_offset(0);
      ctx.clock.set_stopped(false);
      return json_answer(200, {});
    case 'POST seed':
      return json_answer(200, { users: await seed(ctx.admin, ctx.passwords, input as Seed) });
    case 'GET mail':
      return json_answer(200, ctx.outbox.list(params.get('to') ?? undefined));
    case 'DELETE mail':
      ctx.outbox.clear();
      return json_answer(200, {});
    case 'POST clock':
      if ('stopped' in input) ctx.clock.set_stopped(input.stopped === true);
      if ('offset_ms' in input || !('stopped' in input)) {
        if (typeof input.offset_ms !== 'number' || !Number.isFinite(input.offset_ms))
          throw bad('offset_ms must be a number.');
        ctx.clock.set_offset(input.offset_ms);
      }
      return json_answer(200, { offset_ms: ctx.clock.offset() });
    case 'GET requests':
      return json_answer(200, ctx.log.list());
    case 'DELETE requests':
      ctx.log.clear();
      return json_answer(200, {});
    case 'POST faults':
      try {
        ctx.faults.add((input.rules ?? []) as FaultRule[]);
      } catch (error) {
        throw bad((error as Error).message);
      }
      return json_answer(200, {});
    case 'DELETE faults':
      ctx.faults.clear();
      return json_answer(200, {});
    case 'POST settings':
      for (const key of [
        'expires_in',
        'link_lifetime_s',
        'mail_interval_s',
        'refresh_idle_s',
        'session_lifetime_s',
        'refresh_reuse_grace_s',
      ] as const) {
        if (key in input) {
          const value = input[key];
          if (typeof value !== 'number' || !Number.isInteger(value) || value < 0)
            throw bad(`${key} must be a whole number.`);
          ctx.settings[key] = value;
        }
      }
      if ('autoconfirm' in input) ctx.settings.autoconfirm = input.autoconfirm === true;
      return json_answer(200, { ...ctx.settings });
    default:
      throw new ApiError(404, 'CONTROL', 'Unknown control.');
  }
}
