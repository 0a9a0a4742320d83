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
// installed. It answers as the host does (held to it by the shared bridge cases of
// tests/fixtures/bridge, which run against this fake and the real executable alike):
// - the SQL service (`sql.load`, `sql.execute`, `sql.select`, `sql.select_columns`,
//   `sql.transaction`, `sql.close`; fake_host/sql_service.ts);
//   `sqlite:lindenvale.db` is the database of `database()`, other names get one of their own;
// - `insert_desktop_records_batch`, `commit_inventory_adjustment`, `export_desktop_backup` and
//   `restore_desktop_backup` on that database (fake_host/commands.ts).
// Foreign keys are on. Every failure rejects with a plain string, and arguments and answers
// travel as JSON, as through the real bridge. `handle` serves any other command, or replaces
// one of the above for a test; a command without a body rejects with "Command <name> not found".
// A handler gets the decoded arguments and this host, and its answer (or thrown error, as a
// plain string) is the command's reply.
import Database from 'better-sqlite3';
import {
  commit_inventory_adjustment,
  export_desktop_backup,
  insert_desktop_records_batch,
  restore_desktop_backup,
} from './fake_host/commands';
import { FakeSqlService } from './fake_host/sql_service';
import { library_text } from './fake_host/library_text';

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

const BUILT_IN: Record<string, (db: Database.Database, args: Record<string, unknown>) => unknown> = {
  insert_desktop_records_batch,
  commit_inventory_adjustment,
  export_desktop_backup: (db) => export_desktop_backup(db),
  restore_desktop_backup,
};

export function install_fake_desktop_host(options: FakeDesktopHostOptions = {}): FakeDesktopHost {
  const main = new Database(options.path ?? ':memory:');
  main.pragma('foreign_keys = ON');
  const sql = new FakeSqlService(main);
  const handlers = new Map<string, FakeCommandHandler>();
  const listeners = new Map<string, Map<number, (payload: unknown) => void>>();
  let next_listener = 1;
  const calls: { cmd: string; args: Record<string, unknown> }[] = [];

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
      // A benchmark closes its host when the process exits, by which time the page environment
      // of its file may be gone (another file's environment runs in the same process).
      if (typeof window !== 'undefined' && window.__OSTRABEL_HOST__ === bridge) delete window.__OSTRABEL_HOST__;
      sql.close_all();
    },
  };

  const bridge = {
    async invoke(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
      const decoded = JSON.parse(JSON.stringify(args ?? {})) as Record<string, unknown>;
      calls.push({ cmd, args: decoded });
      const handler = handlers.get(cmd);
      const built_in = BUILT_IN[cmd];
      const body = handler
        ? (a: Record<string, unknown>) => handler(a, host)
        : sql.handles(cmd)
          ? (a: Record<string, unknown>) => sql.call(cmd, a)
          : built_in
            ? (a: Record<string, unknown>) => built_in(main, a)
            : undefined;
      if (!body) throw `Command ${cmd} not found`;
      let answer: unknown;
      try {
        answer = await body(decoded);
      } catch (error) {
        throw library_text(error);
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
