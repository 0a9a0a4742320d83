// Applies the migration files (hosted/migrations/NNN_name.sql, in order) to a database, each in
// one transaction, and records them in private.schema_migrations.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type pg from 'pg';
import { TEMPLATE_DATABASE, quote_ident, with_admin } from './db.js';

export const MIGRATIONS_DIR = fileURLToPath(new URL('../migrations', import.meta.url));

export function migration_files(dir = MIGRATIONS_DIR): string[] {
  return readdirSync(dir)
    .filter((name) => /^\d{3}_[a-z0-9_]+\.sql$/.test(name))
    .sort();
}

/** Migrations not yet applied to the database the client is connected to. */
export async function pending_migrations(client: pg.ClientBase, dir = MIGRATIONS_DIR): Promise<string[]> {
  const table = await client.query("SELECT to_regclass('public.schema_migrations') IS NOT NULL AS present");
  if (!table.rows[0].present) return migration_files(dir);
  const done = new Set(
    (await client.query<{ name: string }>('SELECT name FROM public.schema_migrations')).rows.map((r) => r.name),
  );
  return migration_files(dir).filter((name) => !done.has(name));
}

// Two processes migrating the same database at once take turns.
const MIGRATION_LOCK = 7_307_101;

export async function migrate(client: pg.Client, dir = MIGRATIONS_DIR): Promise<string[]> {
  await client.query('SELECT pg_advisory_lock($1)', [MIGRATION_LOCK]);
  try {
    return await migrate_locked(client, dir);
  } finally {
    await client.query('SELECT pg_advisory_unlock($1)', [MIGRATION_LOCK]);
  }
}

async function migrate_locked(client: pg.Client, dir: string): Promise<string[]> {
  await client.query(
    'CREATE TABLE IF NOT EXISTS public.schema_migrations (name text PRIMARY KEY, applied_at timestamptz NOT NULL DEFAULT now())',
  );
  await client.query('REVOKE ALL ON public.schema_migrations FROM PUBLIC');
  const done = new Set(
    (await client.query<{ name: string }>('SELECT name FROM public.schema_migrations')).rows.map((r) => r.name),
  );
  const applied: string[] = [];
  for (const name of migration_files(dir)) {
    if (done.has(name)) continue;
    await client.query('BEGIN');
    try {
      await client.query(readFileSync(join(dir, name), 'utf8'));
      await client.query('INSERT INTO public.schema_migrations (name) VALUES ($1)', [name]);
      await client.query('COMMIT');
    } catch (error) {
      await client.query('ROLLBACK');
      throw new Error(`Migration ${name} failed: ${(error as Error).message}`);
    }
    applied.push(name);
  }
  return applied;
}

/** (Re)creates the template database that every test database and the stand-in copy. */
export async function prepare_template(): Promise<string[]> {
  await with_admin('postgres', async (client) => {
    await client.query(`DROP DATABASE IF EXISTS ${quote_ident(TEMPLATE_DATABASE)}`);
    await client.query(`CREATE DATABASE ${quote_ident(TEMPLATE_DATABASE)}`);
  });
  return with_admin(TEMPLATE_DATABASE, (client) => migrate(client));
}
