// The usual start of a page test on the desktop back end: the fake desktop host with the local
// schema in its database, and often one business in it. Call it in `beforeEach` (a fresh host and
// database for each test) and `host.uninstall()` in `afterEach`.
//
//   const host = await desktop_store();                    // the schema, no business yet
//   const biz = await desktop_business('Plumber', { name: 'Northside Plumbing' });
//   biz.db.prepare('SELECT * FROM module_records').all();   // assert on what was written
import type Database from 'better-sqlite3';
import { afterEach, beforeEach, vi } from 'vitest';
import { cleanup } from '@testing-library/react';
import { create_local_schema, create_workspace } from '../data/store';
import type { Workspace } from '../data/types';
import { install_fake_desktop_host, type FakeDesktopHost, type FakeDesktopHostOptions } from './fake_desktop_host';
import { install_web_locks } from './web_locks';

export interface DesktopBusiness {
  host: FakeDesktopHost;
  db: Database.Database;
  workspace_id: string;
  workspace: Workspace;
}

export interface DesktopBusinessOptions extends FakeDesktopHostOptions {
  /** The business's name (default "Test business"). */
  name?: string;
}

/** Installs the fake desktop host and creates the local schema through the page's store. */
export async function desktop_store(options: FakeDesktopHostOptions = {}): Promise<FakeDesktopHost> {
  const host = install_fake_desktop_host(options);
  await create_local_schema();
  return host;
}

/** A fresh desktop store with one business of this industry in it. */
export async function desktop_business(
  industry = 'General Business',
  options: DesktopBusinessOptions = {},
): Promise<DesktopBusiness> {
  const { name = 'Test business', ...host_options } = options;
  const host = await desktop_store(host_options);
  const workspace = await create_workspace(name, industry);
  return { host, db: host.database(), workspace_id: workspace.id, workspace };
}

// What every test of a desktop business puts back after it: the page unmounted, mocks restored,
// the hosts removed, the browser's locks and storage gone.
function each_test_on_desktop(): { hosts: FakeDesktopHost[] } {
  const state = { hosts: [] as FakeDesktopHost[] };
  let remove_locks: (() => void) | null = null;
  beforeEach(() => {
    remove_locks = install_web_locks();
  });
  afterEach(() => {
    cleanup();
    vi.restoreAllMocks();
    for (const host of state.hosts.splice(0)) host.uninstall();
    remove_locks?.();
    remove_locks = null;
    sessionStorage.clear();
    localStorage.clear();
  });
  return state;
}

/**
 * For a file (or a `describe`) of tests on one business: before each test a fresh desktop
 * business of this industry (with the browser's locks), after it all put back. Answers the
 * current test's business; its fields read that test's business while it runs.
 *
 *   const biz = desktop_business_each_test('Plumber', { name: 'Northside Plumbing' });
 *   it('…', async () => { await add_record(biz.workspace_id, 'tasks', { … }); });
 */
export function desktop_business_each_test(
  industry = 'General Business',
  options: DesktopBusinessOptions = {},
): DesktopBusiness {
  const state = each_test_on_desktop();
  let business: DesktopBusiness | null = null;
  beforeEach(async () => {
    business = await desktop_business(industry, options);
    state.hosts.push(business.host);
  });
  afterEach(() => {
    business = null;
  });
  const current = (): DesktopBusiness => {
    if (!business) throw new Error('The desktop business exists only while a test runs.');
    return business;
  };
  return {
    get host() {
      return current().host;
    },
    get db() {
      return current().db;
    },
    get workspace_id() {
      return current().workspace_id;
    },
    get workspace() {
      return current().workspace;
    },
  };
}

/**
 * For tests that each open their own business (an industry of their own, or a second one):
 * `const open_business = desktop_businesses_each_test();` then `await open_business('HVAC')`
 * inside the test. The browser's locks are there before each test; after it all is put back.
 */
export function desktop_businesses_each_test(): (
  industry?: string,
  options?: DesktopBusinessOptions,
) => Promise<DesktopBusiness> {
  const state = each_test_on_desktop();
  return async (industry, options) => {
    const business = await desktop_business(industry, options);
    state.hosts.push(business.host);
    return business;
  };
}
