// A stand-in for the desktop host in page tests (jsdom environment).
//
//   const host = install_fake_desktop_host();          // or { path: '/tmp/x/lindenvale.db' }
//   await create_local_schema();                       // the page now takes the desktop runtime
//   host.database().prepare('SELECT * FROM workspaces').all();   // assert on what was written
//   host.handle('insert_desktop_records_batch', (args, host) => { ...; return null; });
//   host.calls                                         // every { cmd, args } the page sent
//   host.emit('desktop-update-progress', { ... })      // deliver a host event to listeners
//   host.uninstall();                                  // in afterEach: removes the bridge, closes the database
//
// It installs `window.__OSTRABEL_HOST__`, so `is_desktop_runtime()` is true while it is
// installed. The four SQL service commands behave like the host's:
// - `sql.load {url}` accepts `sqlite:<name>` and answers the URL, which the page passes as `db`;
//   `sqlite:lindenvale.db` is the database of `database()`, other names get a database of their own.
// - `sql.execute {db, query, values}` answers `{rowsAffected, lastInsertId}`.
// - `sql.select {db, query, values}` answers row objects keyed by column name, typed by the
//   declared column type (INTEGER/REAL columns as numbers, TEXT columns as text, NULL as null).
// - `sql.close {db}` forgets the handle; later statements on it fail.
// Foreign keys are on. Every failure (SQLite errors included) rejects with a plain string,
// and arguments and answers travel as JSON, as through the real bridge.
// Any other command needs a handler from `handle`; without one it rejects with
// "Command <name> not found". A handler gets the decoded arguments and this host, and its
// answer (or thrown error, as a plain string) is the command's reply.
import Database from 'better-sqlite3';

export type FakeCommandHandler = (args: Record<string, unknown>, host: FakeDesktopHost) => unknown;

export interface FakeDesktopHost {
  /** The `lindenvale.db` connection, for seeding and assertions (and for handlers of host commands). */
  database(): Database.Database;
  /** Serves another host command (replaces an earlier handler of the same name). */
  handle(cmd: string, handler: FakeCommandHandler): void;
  /** Every command the page invoked, in order, with its decoded arguments. */
  readonly calls: { cmd: string; args: Record<string, unknown> }[];
  /** Delivers a host event to the page's listeners. */
  emit(event: string, payload: unknown): void;
  /** Removes the bridge from `window` and closes the databases. */
  uninstall(): void;
}

export interface FakeDesktopHostOptions {
  /** A file for `lindenvale.db` (default: an in-memory database). */
  path?: string;
}

const MAIN_URL = 'sqlite:lindenvale.db';

function typed_value(value: unknown, declared: string | null): unknown {
  if (value === null || value === undefined) return null;
  if (typeof value === 'bigint') value = Number(value);
  if (value instanceof Uint8Array) return Array.from(value);
  const type = (declared ?? '').toUpperCase();
  if (
    type.includes('INT') ||
    type.includes('REAL') ||
    type.includes('FLOA') ||
    type.includes('DOUB') ||
    type.includes('NUM') ||
    type.includes('DEC')
  ) {
    if (typeof value === 'string' && value.trim() !== '' && Number.isFinite(Number(value))) return Number(value);
    return value;
  }
  if (type.includes('CHAR') || type.includes('CLOB') || type.includes('TEXT')) {
    return typeof value === 'number' ? String(value) : value;
  }
  return value;
}

function bindable(values: unknown): unknown[] {
  if (values === undefined || values === null) return [];
  if (!Array.isArray(values)) throw new Error('values must be a list');
  return values.map((value) => {
    if (value === true) return 1;
    if (value === false) return 0;
    if (value !== null && typeof value === 'object') return JSON.stringify(value);
    return value;
  });
}

export function install_fake_desktop_host(options: FakeDesktopHostOptions = {}): FakeDesktopHost {
  const main = new Database(options.path ?? ':memory:');
  main.pragma('foreign_keys = ON');
  const others = new Map<string, Database.Database>();
  const loaded = new Set<string>();
  const handlers = new Map<string, FakeCommandHandler>();
  const listeners = new Map<string, Map<number, (payload: unknown) => void>>();
  let next_listener = 1;
  const calls: { cmd: string; args: Record<string, unknown> }[] = [];

  const prepared = new WeakMap<Database.Database, Map<string, Database.Statement>>();
  const prepare = (db: Database.Database, query: string): Database.Statement => {
    let cache = prepared.get(db);
    if (!cache) {
      cache = new Map();
      prepared.set(db, cache);
    }
    let statement = cache.get(query);
    if (!statement) {
      statement = db.prepare(query);
      if (cache.size > 200) cache.clear();
      cache.set(query, statement);
    }
    return statement;
  };

  const connection = (url: unknown): Database.Database => {
    if (typeof url !== 'string' || !loaded.has(url)) throw new Error(`database ${String(url)} not loaded`);
    return url === MAIN_URL ? main : (others.get(url) as Database.Database);
  };

  const sql: Record<string, (args: Record<string, unknown>) => unknown> = {
    'sql.load': ({ url }) => {
      if (typeof url !== 'string' || !url.startsWith('sqlite:') || url.length === 'sqlite:'.length) {
        throw new Error(`invalid database url: ${String(url)}`);
      }
      if (url !== MAIN_URL && !others.has(url)) {
        const db = new Database(':memory:');
        db.pragma('foreign_keys = ON');
        others.set(url, db);
      }
      loaded.add(url);
      return url;
    },
    'sql.execute': ({ db, query, values }) => {
      const statement = prepare(connection(db), String(query));
      if (statement.reader) {
        statement.all(...bindable(values));
        return { rowsAffected: 0, lastInsertId: null };
      }
      const result = statement.run(...bindable(values));
      return { rowsAffected: result.changes, lastInsertId: Number(result.lastInsertRowid) };
    },
    'sql.select': ({ db, query, values }) => {
      const statement = prepare(connection(db), String(query));
      if (!statement.reader) {
        statement.run(...bindable(values));
        return [];
      }
      const columns = statement.columns();
      const rows = statement.raw(true).all(...bindable(values)) as unknown[][];
      return rows.map((raw) => {
        const row: Record<string, unknown> = {};
        columns.forEach((column, index) => {
          row[column.name] = typed_value(raw[index], column.type);
        });
        return row;
      });
    },
    'sql.close': ({ db }) => {
      if (typeof db === 'string') loaded.delete(db);
      return true;
    },
  };

  const host: FakeDesktopHost = {
    database: () => main,
    handle: (cmd, handler) => {
      handlers.set(cmd, handler);
    },
    calls,
    emit: (event, payload) => {
      const copy = payload === undefined ? undefined : JSON.parse(JSON.stringify(payload));
      for (const handler of [...(listeners.get(event)?.values() ?? [])]) handler(copy);
    },
    uninstall: () => {
      if (window.__OSTRABEL_HOST__ === bridge) delete window.__OSTRABEL_HOST__;
      main.close();
      for (const db of others.values()) db.close();
    },
  };

  const bridge = {
    async invoke(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
      const decoded = JSON.parse(JSON.stringify(args ?? {})) as Record<string, unknown>;
      calls.push({ cmd, args: decoded });
      const body =
        sql[cmd] ??
        (handlers.has(cmd)
          ? (a: Record<string, unknown>) => (handlers.get(cmd) as FakeCommandHandler)(a, host)
          : undefined);
      if (!body) throw `Command ${cmd} not found`;
      let answer: unknown;
      try {
        answer = await body(decoded);
      } catch (error) {
        throw error instanceof Error ? error.message : String(error);
      }
      return answer === undefined ? null : JSON.parse(JSON.stringify(answer));
    },
    listen(event: string, handler: (payload: unknown) => void): number {
      const id = next_listener++;
      if (!listeners.has(event)) listeners.set(event, new Map());
      listeners.get(event)?.set(id, handler);
      return id;
    },
    unlisten(event: string, id: number): void {
      listeners.get(event)?.delete(id);
    },
  };
  window.__OSTRABEL_HOST__ = bridge;
  return host;
}
