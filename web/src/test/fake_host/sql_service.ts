// The fake host's SQL service (`sql.load`, `sql.execute`, `sql.select`, `sql.close`), answering
// as the host's does: one statement per call with exactly as many values as placeholders, the
// same refusals and failure sentences, and row values typed by the column's declared type.
import Database from 'better-sqlite3';
import { FakeArgs } from './args';
import { number_kind } from './json_kinds';
import {
  MORE_THAN_ONE_STATEMENT,
  read_sql,
  refusal_of,
  value_count_refusal,
  with_plain_placeholders,
} from './sql_text';

export const MAIN_DATABASE_URL = 'sqlite:lindenvale.db';

const READ_FAILED = 'Could not read the local database: ';
const CHANGE_FAILED = 'Could not change the local database: ';

type Affinity = 'integer' | 'real' | 'numeric' | 'text' | 'none';

// SQLite's rules for the affinity of a declared column type.
function affinity_of(declared: string | null): Affinity {
  if (declared === null) return 'none';
  const type = declared.toUpperCase();
  if (type.includes('INT')) return 'integer';
  if (type.includes('CHAR') || type.includes('CLOB') || type.includes('TEXT')) return 'text';
  if (type === '' || type.includes('BLOB')) return 'none';
  if (type.includes('REAL') || type.includes('FLOA') || type.includes('DOUB')) return 'real';
  return 'numeric';
}

// A stored value as the host hands it to the page: text columns give numbers as text.
function typed_value(value: unknown, affinity: Affinity): unknown {
  if (value === null || value === undefined) return null;
  // A blob (a Buffer of Node's, which is no Uint8Array of the page's window).
  if (ArrayBuffer.isView(value) || Buffer.isBuffer(value)) return Array.from(value as Uint8Array);
  if (affinity === 'text' && (typeof value === 'bigint' || typeof value === 'number')) return String(value);
  if (typeof value === 'bigint') return Number(value);
  return value;
}

// Sorted keys, as the host's JSON object holds them.
function sorted_json(value: unknown): string {
  if (Array.isArray(value)) return `[${value.map(sorted_json).join(',')}]`;
  if (value !== null && typeof value === 'object') {
    const record = value as Record<string, unknown>;
    return `{${Object.keys(record)
      .sort()
      .map((key) => `${JSON.stringify(key)}:${sorted_json(record[key])}`)
      .join(',')}}`;
  }
  return JSON.stringify(value);
}

// A value bound as the host binds it: whole numbers as integers, lists and objects as JSON text.
function bindable(value: unknown): unknown {
  if (value === null) return null;
  if (typeof value === 'boolean') return value ? 1n : 0n;
  if (typeof value === 'number') {
    const text = JSON.stringify(value);
    const kind = number_kind(text);
    if (kind === 'float') return value;
    const whole = BigInt(text);
    return whole < 2n ** 63n ? whole : value;
  }
  if (typeof value === 'object') return sorted_json(value);
  return value;
}

function library_text(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export class FakeSqlService {
  private readonly databases = new Map<string, Database.Database>();
  private readonly loaded = new Set<string>();

  constructor(main: Database.Database) {
    this.databases.set(MAIN_DATABASE_URL, main);
  }

  handles(cmd: string): boolean {
    return cmd === 'sql.load' || cmd === 'sql.execute' || cmd === 'sql.select' || cmd === 'sql.close';
  }

  call(cmd: string, args: Record<string, unknown>): unknown {
    if (cmd === 'sql.load') return this.load(new FakeArgs(cmd, args).text('url'));
    if (cmd === 'sql.close') return this.close(args);
    return this.run(cmd, args);
  }

  close_all(): void {
    for (const db of this.databases.values()) db.close();
  }

  private load(url: string): string {
    const name = url.startsWith('sqlite:') ? url.slice('sqlite:'.length) : null;
    const bare = name !== null && name !== '' && name !== '.' && name !== '..' && !name.startsWith('file:');
    if (!bare || /[/\\\0:?#]/.test(name)) {
      throw new Error(
        `The database address ${url} is not allowed: only a file name in the application's data folder can be loaded.`,
      );
    }
    if (!this.databases.has(url)) {
      const db = new Database(':memory:');
      db.pragma('foreign_keys = ON');
      this.databases.set(url, db);
    }
    this.loaded.add(url);
    return url;
  }

  private close(args: Record<string, unknown>): boolean {
    if (args.db === undefined || args.db === null) {
      this.loaded.clear();
      return true;
    }
    const db = new FakeArgs('sql.close', args).text('db');
    if (!this.loaded.has(db)) throw new Error(`database ${db} is not loaded`);
    this.loaded.delete(db);
    return true;
  }

  private run(cmd: string, args: Record<string, unknown>): unknown {
    const reader = new FakeArgs(cmd, args);
    const url = reader.text('db');
    const query = reader.text('query');
    const values = args.values === undefined || args.values === null ? [] : reader.list('values');
    const db = this.loaded.has(url) ? this.databases.get(url) : undefined;
    if (!db) throw new Error(`database ${url} is not loaded`);
    const select = cmd === 'sql.select';
    const failed = select ? READ_FAILED : CHANGE_FAILED;

    const sql = read_sql(query);
    const last_insert_id = () => Number(db.prepare('SELECT last_insert_rowid()').pluck().get());
    if (sql.empty) return select ? [] : { rowsAffected: 0, lastInsertId: last_insert_id() };
    const refusal = refusal_of(sql);
    const plain = with_plain_placeholders(query, sql, values);
    let statement: Database.Statement;
    try {
      statement = db.prepare(plain.query);
    } catch (error) {
      const text = library_text(error);
      if (/more than one statement/.test(text)) throw new Error(MORE_THAN_ONE_STATEMENT);
      throw new Error(refusal ?? failed + text);
    }
    if (refusal) throw new Error(refusal);
    if (values.length !== sql.placeholders) throw new Error(value_count_refusal(sql.placeholders, values.length));
    const bound = plain.values.map(bindable);
    try {
      if (!statement.reader) {
        const changes = statement.run(...bound).changes;
        return select ? [] : { rowsAffected: changes, lastInsertId: last_insert_id() };
      }
      statement.safeIntegers(true);
      const columns = statement.columns().map((column) => ({ name: column.name, affinity: affinity_of(column.type) }));
      const rows = statement.raw(true).all(...bound) as unknown[][];
      if (!select) return { rowsAffected: 0, lastInsertId: last_insert_id() };
      return rows.map((raw) => {
        const row: Record<string, unknown> = {};
        columns.forEach((column, index) => {
          row[column.name] = typed_value(raw[index], column.affinity);
        });
        return row;
      });
    } catch (error) {
      throw new Error(failed + library_text(error));
    }
  }
}
