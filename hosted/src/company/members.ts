// Memberships of a business, as the company functions read and change them.
import type pg from 'pg';
import { NO_ACCESS, RANK, type CompanyRole, type GrantedRole, type Place } from './rights.js';
import { refused } from './request.js';

/** A member of a business with the address of the account. */
export interface Person extends Place {
  workspace_id: string;
  email: string;
}

const PERSON_SQL = `SELECT m.workspace_id, m.user_id, m.role, u.email, (p.user_id IS NOT NULL) AS profile
  FROM public.workspace_members m
  JOIN auth.users u ON u.id = m.user_id
  LEFT JOIN private.company_profiles p ON p.user_id = m.user_id
  WHERE m.workspace_id = $1`;

/**
 * One member of a business, or null. The row stays locked until the transaction ends (shared for
 * a caller whose rights are read, exclusive for a row about to change), so that a change made at
 * the same moment waits for this one.
 */
export async function person_in(
  client: pg.ClientBase,
  workspace_id: string,
  user_id: string,
  lock: 'share' | 'update' = 'share',
): Promise<Person | null> {
  const found = await client.query<Person>(
    `${PERSON_SQL} AND m.user_id = $2 FOR ${lock === 'share' ? 'SHARE' : 'UPDATE'} OF m`,
    [workspace_id, user_id],
  );
  return found.rows[0] ?? null;
}

/** The caller's place in the business, else a refusal. */
export async function caller_in(client: pg.ClientBase, workspace_id: string, user_id: string): Promise<Person> {
  const place = await person_in(client, workspace_id, user_id);
  if (!place) throw refused(NO_ACCESS);
  return place;
}

/** Everyone with access to the business: the highest roles first, then by address. */
export async function people_of(client: pg.ClientBase, workspace_id: string): Promise<Person[]> {
  const found = await client.query<Person>(`${PERSON_SQL} ORDER BY u.email, m.user_id`, [workspace_id]);
  return found.rows.sort((a, b) => RANK[b.role] - RANK[a.role]);
}

/** Adds a membership; false when the account already has one in the business. */
export async function add_member(
  client: pg.ClientBase,
  workspace_id: string,
  user_id: string,
  role: CompanyRole,
): Promise<boolean> {
  const added = await client.query(
    `INSERT INTO public.workspace_members (workspace_id, user_id, role) VALUES ($1, $2, $3)
     ON CONFLICT (workspace_id, user_id) DO NOTHING`,
    [workspace_id, user_id, role],
  );
  return added.rowCount === 1;
}

export async function set_member_role(
  client: pg.ClientBase,
  workspace_id: string,
  user_id: string,
  role: CompanyRole,
): Promise<void> {
  await client.query('UPDATE public.workspace_members SET role = $3 WHERE workspace_id = $1 AND user_id = $2', [
    workspace_id,
    user_id,
    role,
  ]);
}

export async function remove_member(client: pg.ClientBase, workspace_id: string, user_id: string): Promise<void> {
  await client.query('DELETE FROM public.workspace_members WHERE workspace_id = $1 AND user_id = $2', [
    workspace_id,
    user_id,
  ]);
}

export const member_json = (person: Person) => ({ userId: person.user_id, email: person.email, role: person.role });

const GRANTED = new Set<string>(['admin', 'member', 'viewer']);

/** A role an e-mail account may be given, or null. */
export function granted_role(value: string | null): GrantedRole | null {
  const role = (value ?? '').trim().toLowerCase();
  return GRANTED.has(role) ? (role as GrantedRole) : null;
}
