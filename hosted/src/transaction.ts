// Each request runs in one transaction under the role of its caller, with the caller's claims
// visible to the database (auth.uid()). The role names are fixed here, never taken from input.
import type pg from 'pg';
import { ApiError, from_database_error } from './errors.js';
import type { AccessClaims } from './auth/jwt.js';

export type RequestRole = 'ostrabel_anon' | 'ostrabel_user' | 'ostrabel_auth';

// One round trip opens the transaction and takes the role (fixed texts, no values).
const BEGIN_AS: Record<RequestRole, string> = {
  ostrabel_anon: 'BEGIN; SET LOCAL ROLE ostrabel_anon',
  ostrabel_user: 'BEGIN; SET LOCAL ROLE ostrabel_user',
  ostrabel_auth: 'BEGIN; SET LOCAL ROLE ostrabel_auth',
};

export async function in_transaction<T>(
  pool: pg.Pool,
  role: RequestRole,
  claims: AccessClaims | null,
  work: (client: pg.PoolClient) => Promise<T>,
): Promise<T> {
  const client = await pool.connect();
  let broken = false;
  try {
    await client.query(BEGIN_AS[role]);
    if (claims) {
      const live = await client.query<{ live: boolean }>(
        "SELECT set_config('request.jwt.claims', $1, true), auth.session_is_live($2::uuid) AS live",
        [JSON.stringify(claims), claims.session_id],
      );
      if (!live.rows[0]?.live) throw new ApiError(401, 'PGRST301', 'This sign-in session has ended. Sign in again.');
    }
    const result = await work(client);
    await client.query('COMMIT');
    return result;
  } catch (error) {
    try {
      await client.query('ROLLBACK');
    } catch {
      broken = true;
    }
    throw from_database_error(error, claims !== null);
  } finally {
    client.release(broken);
  }
}
