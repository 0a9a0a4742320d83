// Shared computers authorised for PIN sign-in. A computer proves itself with its secret: 32
// random bytes written as 64 lower-case hexadecimal characters, handed out once when the owner
// authorises it and kept here only as a SHA-256 hash.
import { createHash, randomBytes } from 'node:crypto';
import type pg from 'pg';
import { ApiError } from '../errors.js';

export const COMPUTER_NOT_AUTHORIZED =
  'This computer is no longer authorized for company sign-in. Ask the company owner to authorize it again.';

const SECRET = /^[0-9a-f]{64}$/;

/** Whether a text has the form of a computer's secret. */
export const is_computer_secret = (value: unknown): value is string => typeof value === 'string' && SECRET.test(value);

export const hash_secret = (secret: string) => createHash('sha256').update(secret).digest('hex');

export function not_authorized(): ApiError {
  return new ApiError(403, 'computer_not_authorized', COMPUTER_NOT_AUTHORIZED);
}

export interface Computer {
  id: string;
  workspace_id: string;
  name: string;
  created_at: Date;
  expires_at: Date;
  revoked_at: Date | null;
}

const COLUMNS = 'id, workspace_id, name, created_at, expires_at, revoked_at';

/** The computer a secret belongs to while it is authorised (not revoked, not expired), else null. */
export async function live_computer(client: pg.ClientBase, secret: string, now_ms: number): Promise<Computer | null> {
  if (!is_computer_secret(secret)) return null;
  const found = await client.query<Computer>(
    `SELECT ${COLUMNS} FROM private.shared_computers WHERE secret_hash = $1 AND revoked_at IS NULL AND expires_at > $2`,
    [hash_secret(secret), new Date(now_ms)],
  );
  return found.rows[0] ?? null;
}

/** Authorises a new computer; answers it and its secret (which is never stored). */
export async function authorize_computer(
  client: pg.ClientBase,
  workspace_id: string,
  name: string,
  by_user: string,
  now_ms: number,
  lifetime_s: number,
): Promise<{ computer: Computer; secret: string }> {
  const secret = randomBytes(32).toString('hex');
  const computer = (
    await client.query<Computer>(
      `INSERT INTO private.shared_computers (workspace_id, name, secret_hash, authorized_by, created_at, expires_at)
       VALUES ($1, $2, $3, $4, $5, $6) RETURNING ${COLUMNS}`,
      [workspace_id, name, hash_secret(secret), by_user, new Date(now_ms), new Date(now_ms + lifetime_s * 1000)],
    )
  ).rows[0];
  return { computer, secret };
}

export async function computers_of(client: pg.ClientBase, workspace_id: string): Promise<Computer[]> {
  const found = await client.query<Computer>(
    `SELECT ${COLUMNS} FROM private.shared_computers WHERE workspace_id = $1 ORDER BY created_at DESC, id`,
    [workspace_id],
  );
  return found.rows;
}

/**
 * Revokes a computer of the business: its secret stops working and every session opened on it
 * ends. False when the business has no such computer.
 */
export async function revoke_computer(
  client: pg.ClientBase,
  workspace_id: string,
  computer_id: string,
  now_ms: number,
): Promise<boolean> {
  const found = await client.query(
    `UPDATE private.shared_computers SET revoked_at = coalesce(revoked_at, $3)
     WHERE id = $1 AND workspace_id = $2`,
    [computer_id, workspace_id, new Date(now_ms)],
  );
  if (found.rowCount !== 1) return false;
  await client.query('UPDATE auth.sessions SET revoked_at = $2 WHERE computer_id = $1 AND revoked_at IS NULL', [
    computer_id,
    new Date(now_ms),
  ]);
  return true;
}

/** A computer as the page shows it. */
export function computer_json(computer: Computer, now_ms: number) {
  return {
    id: computer.id,
    name: computer.name,
    revoked: computer.revoked_at !== null || computer.expires_at.getTime() <= now_ms,
    expiresAt: computer.expires_at.toISOString(),
  };
}
