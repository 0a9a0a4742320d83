// The statements of the gateway's requests run straight through `pg`, with the same role, claims
// and transactions but no HTTP, no gateway and no sharing of connections: what the benchmark
// compares the gateway with.
import pg from 'pg';
import { DEFAULT_AUTH_SETTINGS, type AuthContext } from '../auth/context.js';
import type { AccessClaims } from '../auth/jwt.js';
import { MailOutbox } from '../auth/mail.js';
import { Passwords } from '../auth/passwords.js';
import { finish_sign_in, look_up_sign_in } from '../auth/sign_in.js';
import { finish_pin, look_up_pin } from '../company/pin_api.js';
import { Clock } from '../clock.js';
import { Database } from '../database/database.js';
import { pool_for } from '../db.js';
import type { RequestRole } from '../database/database.js';
import type { TableInfo } from '../rest/catalogue.js';
import { parse_insert, parse_read } from '../rest/query.js';
import { insert_statement, read_statement, type InsertRows, type Statement } from '../rest/statements.js';

export class Direct {
  readonly pool: pg.Pool;
  private readonly auth: AuthContext;

  constructor(
    database: string,
    connections: number,
    secret: Buffer,
    private readonly records: TableInfo,
  ) {
    this.pool = pool_for(database, 'ostrabel_gateway', connections);
    this.auth = {
      // Only the statements of the sign-in service are used, never its transactions.
      db: null as unknown as Database,
      secret,
      clock: new Clock(),
      settings: { ...DEFAULT_AUTH_SETTINGS },
      outbox: new MailOutbox(),
      passwords: new Passwords(),
      public_url: '',
      site_urls: [],
    };
  }

  private async transaction<T>(
    role: RequestRole,
    claims: AccessClaims | null,
    work: (client: pg.PoolClient) => Promise<T>,
  ): Promise<T> {
    const client = await this.pool.connect();
    try {
      await client.query(`BEGIN; SET LOCAL ROLE ${role}; SET LOCAL statement_timeout = 60000`);
      if (claims) {
        await client.query(
          "SELECT set_config('request.jwt.claims', $1, true), auth.session_is_live($2::uuid, $3) AS live",
          [JSON.stringify(claims), claims.session_id, new Date()],
        );
      }
      const result = await work(client);
      await client.query('COMMIT');
      return result;
    } catch (error) {
      await client.query('ROLLBACK').catch(() => {});
      throw error;
    } finally {
      client.release();
    }
  }

  /** A password sign-in: the same two transactions and the same password check. */
  async sign_in(email: string, password: string): Promise<void> {
    const found = await this.transaction('ostrabel_auth', null, (client) =>
      look_up_sign_in(this.auth, client, email, '127.0.0.1'),
    );
    const matches = await this.auth.passwords.matches(password, found.user?.password_hash);
    const outcome = await this.transaction('ostrabel_auth', null, (client) =>
      finish_sign_in(this.auth, client, email, '127.0.0.1', found.user, matches, null),
    );
    if (typeof outcome === 'string') throw new Error(`direct sign-in of ${email}: ${outcome}`);
  }

  /** A PIN sign-in on a shared computer: the same two transactions and the same PIN check. */
  async pin_sign_in(secret: string, profile_id: string, pin: string): Promise<void> {
    const found = await this.transaction('ostrabel_team', null, (client) =>
      look_up_pin(this.auth, client, secret, profile_id),
    );
    const matches = await this.auth.passwords.matches(pin, found.profile.pin_hash);
    const outcome = await this.transaction('ostrabel_team', null, (client) =>
      finish_pin(this.auth, client, secret, found, matches, null),
    );
    if (typeof outcome === 'string') throw new Error(`direct PIN sign-in of ${profile_id}: ${outcome}`);
  }

  /** A remote procedure's statement, as a signed-in user under row-level security. */
  async call(claims: AccessClaims, statement: Statement): Promise<string | null> {
    return this.transaction('ostrabel_user', claims, async (client) => {
      const result = await client.query<{ result: string | null }>(statement);
      return result.rows[0]?.result ?? null;
    });
  }

  /** One keyset page of records after an id, as a member under row-level security. */
  async read(claims: AccessClaims, after: string, limit: number): Promise<number> {
    const query = parse_read(
      this.records,
      new URLSearchParams({
        select: 'id,workspace_id,module_id,data_json,created_at,updated_at',
        order: 'id.asc',
        limit: String(limit),
        id: `gt.${after}`,
      }),
      '',
    );
    const statement = read_statement(this.records, query);
    return this.transaction('ostrabel_user', claims, async (client) => {
      const result = await client.query<{ n: number }>(statement);
      return result.rows[0].n;
    });
  }

  /** An upload of rows (merge-duplicates on the id), as a member under row-level security. */
  async upload(claims: AccessClaims, rows: InsertRows): Promise<void> {
    const query = parse_insert(
      this.records,
      new URLSearchParams({ on_conflict: 'id' }),
      'resolution=merge-duplicates,return=minimal',
    );
    const statement = insert_statement(this.records, query, rows);
    await this.transaction('ostrabel_user', claims, (client) => client.query(statement));
  }

  end(): Promise<void> {
    return this.pool.end();
  }
}
