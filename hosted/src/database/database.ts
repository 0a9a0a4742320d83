// The gateway's way into the database. Each request runs in one transaction under the role of
// its caller, with the caller's claims visible to the database (auth.uid()), a statement time
// limit, and a connection out of its company's share of the pool. A transaction the database
// aborted for colliding with another is run again; a connection that is lost on the way is
// dropped from the pool and answered 503, and the next request gets a fresh one. A pooled
// connection found dead at the transaction's first statement (the server ended it while it lay
// idle) is dropped and another taken at once: nothing of the request has run on it yet.
import type pg from 'pg';
import { ApiError, connection_lost, from_database_error, is_connection_failure } from '../errors.js';
import type { AccessClaims } from '../auth/jwt.js';
import { BusyError, FairShare, type ShareSettings } from './fair_share.js';
import { DEFAULT_RETRY, with_retries, type RetryPolicy } from './retry.js';

export type RequestRole = 'ostrabel_anon' | 'ostrabel_user' | 'ostrabel_auth' | 'ostrabel_team';

export interface DatabaseSettings {
  /** Longest time one statement of a request may run. */
  statement_timeout_ms: number;
  retry: RetryPolicy;
  /** How the connections are shared; capacity is the pool's size. */
  share: ShareSettings;
}

export function default_database_settings(pool_size: number): DatabaseSettings {
  return {
    statement_timeout_ms: 60_000,
    retry: DEFAULT_RETRY,
    share: { capacity: pool_size, per_key: Math.max(1, Math.floor(pool_size / 4)), wait_limit_ms: 30_000 },
  };
}

export interface TransactionSpec {
  role: RequestRole;
  /** The signed-in caller, whose session must still be open. */
  claims: AccessClaims | null;
  /** Whose share of the connections the request draws on: a company, else the caller. */
  tenant: string;
  /** The moment of the request by the gateway's clock. */
  now_ms: number;
}

/** A pooled connection that was already dead when the request began on it. */
class StaleConnection extends Error {
  constructor(readonly cause: unknown) {
    super('A pooled connection was found closed');
  }
}

/** How many dead pooled connections one request will step over before answering 503. */
const STALE_CONNECTION_RETRIES = 8;

export const BUSY_MESSAGE = 'The cloud service is busy. Try again in a moment.';

// One round trip opens the transaction, takes the role and sets the time limit (fixed texts and
// a whole number of the gateway's settings, no values from a request).
function begin_text(role: RequestRole, statement_timeout_ms: number): string {
  const limit = Math.max(0, Math.floor(statement_timeout_ms));
  return `BEGIN; SET LOCAL ROLE ${role}; SET LOCAL statement_timeout = ${limit}`;
}

const ROLES = new Set<RequestRole>(['ostrabel_anon', 'ostrabel_user', 'ostrabel_auth', 'ostrabel_team']);

export class Database {
  readonly share: FairShare;

  constructor(
    readonly pool: pg.Pool,
    readonly settings: DatabaseSettings,
  ) {
    this.share = new FairShare(settings.share);
  }

  async transaction<T>(spec: TransactionSpec, work: (client: pg.PoolClient) => Promise<T>): Promise<T> {
    if (!ROLES.has(spec.role)) throw new Error(`Unknown request role ${spec.role}`);
    let release: () => void;
    try {
      release = await this.share.acquire(spec.tenant);
    } catch (error) {
      if (error instanceof BusyError)
        throw new ApiError(503, 'PGRST003', BUSY_MESSAGE, null, null, { 'Retry-After': '5' });
      throw error;
    }
    try {
      return await with_retries(this.settings.retry, () => this.run_on_live_connection(spec, work));
    } catch (error) {
      throw from_database_error(error, spec.claims !== null);
    } finally {
      release();
    }
  }

  private async run_on_live_connection<T>(
    spec: TransactionSpec,
    work: (client: pg.PoolClient) => Promise<T>,
  ): Promise<T> {
    for (let stale = 0; ; stale += 1) {
      try {
        return await this.run_once(spec, work);
      } catch (error) {
        if (!(error instanceof StaleConnection)) throw error;
        if (stale >= STALE_CONNECTION_RETRIES) throw error.cause;
      }
    }
  }

  private async run_once<T>(spec: TransactionSpec, work: (client: pg.PoolClient) => Promise<T>): Promise<T> {
    let client: pg.PoolClient;
    try {
      client = await this.pool.connect();
    } catch {
      throw connection_lost();
    }
    // A connection that fails while this request holds it must not take the process down: it is
    // noted here, and the client is destroyed instead of going back to the pool.
    let lost = false;
    const on_error = () => {
      lost = true;
    };
    client.on('error', on_error);
    try {
      try {
        await client.query(begin_text(spec.role, this.settings.statement_timeout_ms));
      } catch (error) {
        if (!is_connection_failure(error)) throw error;
        lost = true;
        throw new StaleConnection(error);
      }
      if (spec.claims) {
        const live = await client.query<{ live: boolean }>(
          "SELECT set_config('request.jwt.claims', $1, true), auth.session_is_live($2::uuid, $3) AS live",
          [JSON.stringify(spec.claims), spec.claims.session_id, new Date(spec.now_ms)],
        );
        if (!live.rows[0]?.live) throw new ApiError(401, 'PGRST301', 'This sign-in session has ended. Sign in again.');
      }
      const result = await work(client);
      await client.query('COMMIT');
      return result;
    } catch (error) {
      if (!lost) {
        try {
          await client.query('ROLLBACK');
        } catch {
          lost = true;
        }
      }
      throw error;
    } finally {
      client.removeListener('error', on_error);
      client.release(lost ? true : undefined);
    }
  }
}
