// The fake host's SQL service (`sql.load`, `sql.execute`, `sql.select`, `sql.select_columns`,
// `sql.transaction`, `sql.close`), answering as the host's does: one statement per call with exactly as many values
// as placeholders, the same refusals and failure sentences, and row values typed by the column's
// declared type. A transaction call runs its statements all or none, each under the same checks.
import Database from 'better-sqlite3';
import { describe as describe_mismatch, FakeArgs } from './args';
import { number_kind } from './json_kinds';
import {
  MORE_THAN_ONE_STATEMENT,
  NOT_RUN,
  read_sql,
  refusal_of,
  value_count_refusal,
  with_plain_placeholders,
} from './sql_text';
import { library_text } from './library_text';

export const MAIN_DATABASE_URL = 'sqlite:lindenvale.db';

const READ_FAILED = 'Could not read the local database: ';
const CHANGE_FAILED = 'Could not change the local database: ';
const TRANSACTION_CONTROL = `${NOT_RUN}a statement of a transaction call may not begin, end or mark a transaction.`;
const COMMANDS = new Set([
  'sql.load',
  'sql.execute',
  'sql.select',
  'sql.select_columns',
  'sql.transaction',
  'sql.close',
]);
// Rows per slice of `sql.select_columns` unless asked.
const SLICE_ROWS = 512;

// A statement's own failure: a refusal of the host's (nothing ran), or the library's text.
class Refusal extends Error {}

type Counts = { rowsAffected: number; lastInsertId: number };
// A statement's rows column-wise: the column names, and per row its values as the host types them.
type Columns = { names: string[]; rows: unknown[][] };
// A statement's answer in a transaction call: its counts, and its rows when it has result columns.
type Answer = Counts & { rows?: Record<string, unknown>[] };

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

export class FakeSqlService {
  private readonly databases = new Map<string, Database.Database>();
  private readonly loaded = new Set<string>();

  constructor(main: Database.Database) {
    this.databases.set(MAIN_DATABASE_URL, main);
  }

  handles(cmd: string): boolean {
    return COMMANDS.has(cmd);
  }

  call(cmd: string, args: Record<string, unknown>): unknown {
    if (cmd === 'sql.load') return this.load(new FakeArgs(cmd, args).text('url'));
    if (cmd === 'sql.close') return this.close(args);
    if (cmd === 'sql.transaction') return this.transaction(args);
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

  private loaded_database(url: string): Database.Database {
    const db = this.loaded.has(url) ? this.databases.get(url) : undefined;
    if (!db) throw new Error(`database ${url} is not loaded`);
    return db;
  }

  private run(cmd: string, args: Record<string, unknown>): unknown {
    const reader = new FakeArgs(cmd, args);
    const url = reader.text('db');
    const query = reader.text('query');
    const values = args.values === undefined || args.values === null ? [] : reader.list('values');
    const slice_rows = cmd === 'sql.select_columns' ? asked_slice_rows(reader, args) : 0;
    const db = this.loaded_database(url);
    const select = cmd !== 'sql.execute';
    try {
      if (slice_rows > 0) return column_slices(run_statement(db, query, values, 'columns') as Columns, slice_rows);
      return run_statement(db, query, values, select ? 'rows' : 'counts');
    } catch (error) {
      if (error instanceof Refusal) throw new Error(error.message);
      throw new Error((select ? READ_FAILED : CHANGE_FAILED) + library_text(error));
    }
  }

  private transaction(args: Record<string, unknown>): Answer[] {
    const reader = new FakeArgs('sql.transaction', args);
    const url = reader.text('db');
    const statements = reader.list('statements').map((item, index) => {
      if (item === null || typeof item !== 'object' || Array.isArray(item)) {
        throw reader.invalid(`statements[${index}]`, describe_mismatch(item, 'a map with query and values'));
      }
      const record = item as Record<string, unknown>;
      const statement = new FakeArgs('sql.transaction', record);
      const query = statement.text('query');
      const values = record.values === undefined || record.values === null ? [] : statement.list('values');
      return { query, values };
    });
    const db = this.loaded_database(url);
    let index = 0;
    try {
      return db
        .transaction(() =>
          statements.map((statement, at) => {
            index = at;
            if (controls_transaction(statement.query)) throw new Refusal(TRANSACTION_CONTROL);
            return run_statement(db, statement.query, statement.values, 'both') as Answer;
          }),
        )
        .immediate();
    } catch (error) {
      if (error instanceof Refusal) {
        const reason = error.message.startsWith(NOT_RUN) ? error.message.slice(NOT_RUN.length) : error.message;
        throw new Error(`The SQL statements were not run: statement ${index + 1} of ${statements.length}: ${reason}`);
      }
      throw new Error(CHANGE_FAILED + library_text(error));
    }
  }
}

// Whether the statement begins, ends or marks a transaction, which the host's transaction call
// does itself.
function controls_transaction(query: string): boolean {
  const [first] = read_sql(query).words;
  return ['begin', 'commit', 'end', 'rollback', 'savepoint', 'release'].includes(first ?? '');
}

// The rows of slices asked of `sql.select_columns` (512 unless asked; one at least).
function asked_slice_rows(reader: FakeArgs, args: Record<string, unknown>): number {
  if (args.slice_rows === undefined || args.slice_rows === null) return SLICE_ROWS;
  const asked = reader.u64('slice_rows');
  if (asked === 0) throw reader.invalid('slice_rows', 'a slice holds one row at least');
  return Math.min(asked, 2 ** 20);
}

// A value's JSON text as the host writes it: a large integer with all its digits.
function value_text(value: unknown): string {
  return typeof value === 'bigint' ? String(value) : JSON.stringify(value);
}

// Rows as `sql.select_columns` answers them: the names, then per slice of rows one text per
// column, the JSON list of its values there.
function column_slices({ names, rows }: Columns, slice_rows: number): { names: string[]; slices: string[][] } {
  const slices: string[][] = [];
  for (let at = 0; at < rows.length; at += slice_rows) {
    const part = rows.slice(at, at + slice_rows);
    slices.push(names.map((_, c) => `[${part.map((row) => value_text(row[c])).join(',')}]`));
  }
  return { names, slices };
}

// Runs one statement as the host does: its refusals as a Refusal, the library's failure as it is.
// Answers the rows (typed), the counts of a change, or both (the counts, with the rows of a
// statement that has result columns: a read, or a change with RETURNING), or the rows column-wise
// (each value typed, a large integer kept whole).
function run_statement(
  db: Database.Database,
  query: string,
  values: unknown[],
  answer: 'rows' | 'counts' | 'both' | 'columns',
): Answer | Record<string, unknown>[] | Columns {
  const sql = read_sql(query);
  const last_insert_id = () => Number(db.prepare('SELECT last_insert_rowid()').pluck().get());
  const total_changes = () => Number(db.prepare('SELECT total_changes()').pluck().get());
  if (sql.empty) {
    if (answer === 'columns') return { names: [], rows: [] };
    return answer === 'rows' ? [] : { rowsAffected: 0, lastInsertId: last_insert_id() };
  }
  const refusal = refusal_of(sql);
  const plain = with_plain_placeholders(query, sql, values);
  let statement: Database.Statement;
  try {
    statement = db.prepare(plain.query);
  } catch (error) {
    const text = library_text(error);
    if (/more than one statement/.test(text)) throw new Refusal(MORE_THAN_ONE_STATEMENT);
    if (refusal) throw new Refusal(refusal);
    throw error;
  }
  if (refusal) throw new Refusal(refusal);
  if (values.length !== sql.placeholders) throw new Refusal(value_count_refusal(sql.placeholders, values.length));
  const bound = plain.values.map(bindable);
  if (!statement.reader) {
    const changes = statement.run(...bound).changes;
    if (answer === 'columns') return { names: [], rows: [] };
    return answer === 'rows' ? [] : { rowsAffected: changes, lastInsertId: last_insert_id() };
  }
  statement.safeIntegers(true);
  const columns = statement.columns().map((column) => ({ name: column.name, affinity: affinity_of(column.type) }));
  const before = total_changes();
  const rows = statement.raw(true).all(...bound) as unknown[][];
  // The count of the last writing statement is kept, so it is read only when this one wrote.
  const wrote = () => (total_changes() !== before ? Number(db.prepare('SELECT changes()').pluck().get()) : 0);
  const typed = () =>
    rows.map((raw) => {
      const row: Record<string, unknown> = {};
      columns.forEach((column, index) => {
        row[column.name] = typed_value(raw[index], column.affinity);
      });
      return row;
    });
  if (answer === 'columns') {
    const whole = (value: unknown, affinity: Affinity) =>
      typeof value === 'bigint' && affinity !== 'text' ? value : typed_value(value, affinity);
    return {
      names: columns.map((column) => column.name),
      rows: rows.map((raw) => columns.map((column, index) => whole(raw[index], column.affinity))),
    };
  }
  if (answer === 'counts') return { rowsAffected: wrote(), lastInsertId: last_insert_id() };
  if (answer === 'both') return { rowsAffected: wrote(), lastInsertId: last_insert_id(), rows: typed() };
  return typed();
}
