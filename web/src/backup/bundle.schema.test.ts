// The bundle's tables and columns against the schema file of the local database: a column
// added, renamed or dropped there fails here until the bundle and its check follow.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import Database from 'better-sqlite3';
import { describe, expect, it } from 'vitest';
import { LOCAL_SCHEMA_STATEMENTS } from '../data/store/schema';
import { BACKUP_TABLES, check_backup_bundle } from './bundle';

interface ColumnInfo {
  name: string;
  notnull: number;
  pk: number;
}

function schema_columns(): Map<string, ColumnInfo[]> {
  const db = new Database(':memory:');
  try {
    for (const statement of LOCAL_SCHEMA_STATEMENTS) db.exec(statement);
    const tables = db
      .prepare("SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY rowid")
      .pluck()
      .all() as string[];
    return new Map(tables.map((table) => [table, db.pragma(`table_info(${table})`) as ColumnInfo[]]));
  } finally {
    db.close();
  }
}

const sound = (): Record<string, Record<string, unknown>[]> =>
  JSON.parse(readFileSync(join(__dirname, '../../../tests/fixtures/bundles/sound.json'), 'utf8'));

describe('the backup bundle and the schema file', () => {
  const schema = schema_columns();

  it('holds the five tables of the schema, each with its columns in declaration order', () => {
    expect(BACKUP_TABLES.map((table) => table.table).sort()).toEqual([...schema.keys()].sort());
    for (const table of BACKUP_TABLES) {
      expect(table.columns, table.table).toEqual(schema.get(table.table)?.map((column) => column.name));
    }
  });

  it.each(BACKUP_TABLES.flatMap((table) => (schema.get(table.table) ?? []).map((column) => ({ table, column }))))(
    'checks a bundle whose $table.key row lacks $column.name as the schema requires',
    ({ table, column }) => {
      const bundle = sound();
      const rows = bundle[table.key];
      expect(rows.length, `the sound bundle holds ${table.key}`).toBeGreaterThan(0);
      delete rows[0][column.name];
      // Key columns and NOT NULL columns must be there; the others may be left out.
      if (column.notnull || column.pk) expect(() => check_backup_bundle(bundle)).toThrow();
      else expect(() => check_backup_bundle(bundle)).not.toThrow();
    },
  );
});
