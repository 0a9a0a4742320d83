// Tests that read records on both back ends: the desktop one through the fake desktop host's
// SQLite, the browser one on its own storage. Inside `describe.each(BACK_ENDS)` call
// `each_test_on(back_end)`: every test then starts on an empty store of that back end, and
// `store_records` writes rows to it as they stand, odd data included, past the store's checks.
import { afterEach, beforeEach } from 'vitest';
import { mutate_record_store } from '../data/store';
import type { ModuleRecord } from '../data/types';
import { desktop_store } from './desktop_business';
import type { FakeDesktopHost } from './fake_desktop_host';
import { empty_browser_store } from './stock_business';

export const BACK_ENDS = ['desktop', 'browser'] as const;
export type BackEnd = (typeof BACK_ENDS)[number];

let host: FakeDesktopHost | null = null;

/** The fake desktop host of the running test; null on the browser back end. */
export function desktop_host(): FakeDesktopHost | null {
  return host;
}

/** Gives every test of the enclosing describe an empty store of this back end. */
export function each_test_on(back_end: BackEnd): void {
  beforeEach(async () => {
    if (back_end === 'desktop') host = await desktop_store();
    else empty_browser_store();
  });
  afterEach(() => {
    host?.uninstall();
    host = null;
  });
}

/** Writes the rows, as given, to the store of the running test's back end. */
export async function store_records(rows: readonly ModuleRecord[]): Promise<void> {
  if (host) {
    const insert = host.database().prepare('INSERT INTO module_records VALUES (?, ?, ?, ?, ?, ?)');
    for (const r of rows) insert.run(r.id, r.workspace_id, r.module_id, r.data_json, r.created_at, r.updated_at);
  } else {
    await mutate_record_store<ModuleRecord>((stored) => [...rows, ...stored]);
  }
}
