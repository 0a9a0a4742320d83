// The desktop program's database file, `lindenvale.db` in its data folder, as tests write it
// before the program starts and read it back after the page has saved.
import Database from 'better-sqlite3';
import { join } from 'node:path';
import { LOCAL_SCHEMA_STATEMENTS } from '../../src/data/store/schema';

export interface SeededRecord {
  id: string;
  module: string;
  data: Record<string, unknown>;
}

export interface SeededBusiness {
  id: string;
  name: string;
  industry: string;
  /** When the business and its records were made (default: now). */
  at?: string;
  records?: SeededRecord[];
}

function database_path(data_dir: string): string {
  return join(data_dir, 'lindenvale.db');
}

/**
 * Writes the local schema, one business and its records into the data folder's database;
 * `more` adds other rows (rules, settings) on the same connection.
 */
export function seed_business(
  data_dir: string,
  business: SeededBusiness,
  more?: (db: Database.Database, at: string) => void,
): void {
  const db = new Database(database_path(data_dir));
  try {
    for (const statement of LOCAL_SCHEMA_STATEMENTS) db.exec(statement);
    const at = business.at ?? new Date().toISOString();
    db.prepare('INSERT INTO workspaces VALUES (?, ?, ?, ?)').run(business.id, business.name, business.industry, at);
    const insert = db.prepare('INSERT INTO module_records VALUES (?, ?, ?, ?, ?, ?)');
    for (const record of business.records ?? []) {
      insert.run(record.id, business.id, record.module, JSON.stringify(record.data), at, at);
    }
    more?.(db, at);
  } finally {
    db.close();
  }
}

export interface StoredRow {
  id: string;
  module_id: string;
  data: Record<string, string>;
}

function read_rows(data_dir: string, module_id: string, order: string): StoredRow[] {
  const db = new Database(database_path(data_dir), { readonly: true, fileMustExist: true });
  try {
    const rows = db
      .prepare(`SELECT id, module_id, data_json FROM module_records WHERE module_id = ? ORDER BY ${order}`)
      .all(module_id) as { id: string; module_id: string; data_json: string }[];
    return rows.map(({ id, module_id, data_json }) => ({
      id,
      module_id,
      data: JSON.parse(data_json) as Record<string, string>,
    }));
  } finally {
    db.close();
  }
}

/** A module's stored records in the order they were written. */
export function stored_rows(data_dir: string, module_id: string): StoredRow[] {
  return read_rows(data_dir, module_id, 'rowid');
}

/** The data of a module's stored records, oldest first. */
export function stored_data(data_dir: string, module_id: string): Record<string, string>[] {
  return read_rows(data_dir, module_id, 'created_at, rowid').map((row) => row.data);
}
