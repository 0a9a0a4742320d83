// Connections to the throw-away cluster: over its Unix socket only (OSTRABEL_PG_HOST).
import pg from 'pg';

export const TEMPLATE_DATABASE = 'ostrabel_template';

/** The cluster's socket folder, from OSTRABEL_PG_HOST (set by tools/with-postgres.sh). */
export function socket_folder(): string {
  const host = process.env.OSTRABEL_PG_HOST ?? '';
  if (!host.startsWith('/')) {
    throw new Error('OSTRABEL_PG_HOST is not set: run this through hosted/tools/with-postgres.sh.');
  }
  return host;
}

export type DatabaseUser = 'postgres' | 'ostrabel_gateway';

export function pool_for(database: string, user: DatabaseUser, max = 10): pg.Pool {
  const pool = new pg.Pool({ host: socket_folder(), database, user, max, idleTimeoutMillis: 10_000 });
  // An idle connection that the server drops (cluster stopping) must not crash the process.
  pool.on('error', () => {});
  return pool;
}

export async function with_admin<T>(database: string, work: (client: pg.Client) => Promise<T>): Promise<T> {
  const client = new pg.Client({ host: socket_folder(), database, user: 'postgres' });
  client.on('error', () => {});
  await client.connect();
  try {
    return await work(client);
  } finally {
    await client.end();
  }
}

const NAME = /^[a-z_][a-z0-9_]{0,62}$/;

export function quote_ident(name: string): string {
  return `"${name.replace(/"/g, '""')}"`;
}

/** A new database copied from the migrated template; its name is made here, never taken from input. */
export async function create_database(prefix = 'ostrabel'): Promise<string> {
  const name = `${prefix}_${process.pid}_${Date.now().toString(36)}_${Math.random().toString(36).slice(2, 8)}`;
  if (!NAME.test(name)) throw new Error(`Unusable database name ${name}`);
  await with_admin('postgres', (client) =>
    client.query(`CREATE DATABASE ${quote_ident(name)} TEMPLATE ${quote_ident(TEMPLATE_DATABASE)}`),
  );
  return name;
}

export async function drop_database(name: string): Promise<void> {
  if (!NAME.test(name) || name === TEMPLATE_DATABASE) return;
  await with_admin('postgres', (client) => client.query(`DROP DATABASE IF EXISTS ${quote_ident(name)} WITH (FORCE)`));
}
