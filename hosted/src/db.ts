// Connections: to a database of the local cluster over its Unix socket (OSTRABEL_PG_HOST, as
// tools/with-postgres.sh sets it), or to any PostgreSQL server by a connection URL.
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

/** Where the gateway's database is: a database of the local cluster, or a connection URL. */
export type DatabaseTarget = { database: string } | { url: string };

function guarded(pool: pg.Pool): pg.Pool {
  // An idle connection that the server drops (a restart, an administrator) must not end the
  // process: the pool forgets it and opens another when one is next needed.
  pool.on('error', () => {});
  return pool;
}

export function pool_for(database: string, user: DatabaseUser, max = 10): pg.Pool {
  return guarded(new pg.Pool({ host: socket_folder(), database, user, max, idleTimeoutMillis: 10_000 }));
}

/** The gateway's own pool: as ostrabel_gateway in the local cluster, or as the URL's user. */
export function gateway_pool(target: DatabaseTarget, max: number): pg.Pool {
  if ('url' in target) return guarded(new pg.Pool({ connectionString: target.url, max, idleTimeoutMillis: 10_000 }));
  return pool_for(target.database, 'ostrabel_gateway', max);
}

export async function with_admin<T>(database: string, work: (client: pg.Client) => Promise<T>): Promise<T> {
  return with_client({ host: socket_folder(), database, user: 'postgres' }, work);
}

export async function with_client<T>(config: pg.ClientConfig, work: (client: pg.Client) => Promise<T>): Promise<T> {
  const client = new pg.Client(config);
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

export function valid_database_name(name: string): boolean {
  return NAME.test(name);
}

/** A new database copied from the migrated template; its name is made here, never taken from input. */
export async function create_database(prefix = 'ostrabel'): Promise<string> {
  const name = `${prefix}_${process.pid}_${Date.now().toString(36)}_${Math.random().toString(36).slice(2, 8)}`;
  await create_named_database(name);
  return name;
}

/** Copies the migrated template into a database of the given name (a checked name). */
export async function create_named_database(name: string): Promise<void> {
  if (!NAME.test(name) || name === TEMPLATE_DATABASE) throw new Error(`Unusable database name ${name}`);
  await with_admin('postgres', (client) =>
    client.query(`CREATE DATABASE ${quote_ident(name)} TEMPLATE ${quote_ident(TEMPLATE_DATABASE)}`),
  );
}

export async function database_exists(name: string): Promise<boolean> {
  return with_admin('postgres', async (client) =>
    Boolean((await client.query('SELECT 1 FROM pg_database WHERE datname = $1', [name])).rowCount),
  );
}

export async function drop_database(name: string): Promise<void> {
  if (!NAME.test(name) || name === TEMPLATE_DATABASE) return;
  await with_admin('postgres', (client) => client.query(`DROP DATABASE IF EXISTS ${quote_ident(name)} WITH (FORCE)`));
}
