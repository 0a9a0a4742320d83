// The desktop executable opened on one business whose records are written straight into its
// database file, for the benchmarks that time big lists in the real window.
import { join } from 'node:path';
import { bench } from 'vitest';
import Database from 'better-sqlite3';
import { openLocalWorkspace, startDesktop, waitFor, type Desktop } from '../e2e/desktop/harness';

/** Page-side script text defining `wait_until(test)`: resolves once `test()` holds on the page. */
export const WAIT_UNTIL = `
  const wait_until = (test) => new Promise((resolve) => {
    if (test()) { resolve(); return; }
    const observer = new MutationObserver(() => { if (test()) { observer.disconnect(); resolve(); } });
    observer.observe(document.body, { childList: true, subtree: true, characterData: true, attributes: true });
  });`;

/**
 * Starts the program and waits for the first-business gate (which prepares the schema), writes
 * the business and whatever `seed` adds into the file, and reloads on the business's dashboard.
 * `on_started` receives the program at once, so that a caller can close it even if seeding fails.
 */
export async function open_seeded_desktop(
  workspace: { id: string; created_at: string },
  seed: (db: Database.Database) => void,
  on_started: (app: Desktop) => void,
): Promise<Desktop> {
  const app = await startDesktop();
  on_started(app);
  await waitFor(
    'the first-business form',
    60_000,
    async () =>
      (await app.execute<boolean>("return document.body.innerText.includes('Open my workspace')")) || undefined,
  );
  const db = new Database(join(app.dataDir, 'lindenvale.db'));
  try {
    db.prepare('INSERT INTO workspaces (id, name, industry, created_at) VALUES (?, ?, ?, ?)').run(
      workspace.id,
      'Northside Electric',
      'Plumber',
      workspace.created_at,
    );
    seed(db);
  } finally {
    db.close();
  }
  await app.execute(`window.location.hash = 'page=dashboard&workspace=${workspace.id}'; window.location.reload();`);
  await openLocalWorkspace(app);
  await waitFor(
    'the shell',
    60_000,
    async () => (await app.execute<boolean>("return document.querySelector('.app-shell') !== null")) || undefined,
  );
  return app;
}

const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

// Starts the page afresh on a business's settings page, as a newly started program would be
// (nothing read is kept), and lets it settle.
export async function fresh_page(d: Desktop, workspace: string, page = 'settings'): Promise<void> {
  await d.execute(`window.location.hash = 'page=${page}&workspace=${workspace}'; window.location.reload();`);
  await pause(500);
  await openLocalWorkspace(d);
  await waitFor(
    'the shell',
    60_000,
    async () => (await d.execute<boolean>("return document.querySelector('.app-shell') !== null")) || undefined,
  );
  await pause(2_000);
}

/** The last benchmark of a file whose benchmarks share one program: closes it. */
export function bench_closing_program(close: () => Promise<void>): void {
  bench('(closes the program)', close, { iterations: 1, time: 0, warmupIterations: 0, warmupTime: 0 });
}
