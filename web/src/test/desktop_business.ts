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

/**
 * For a file of page tests: before each test a fresh desktop business of this industry (with the
 * browser's locks), after it the page unmounted, mocks restored and the host removed. Answers a
 * reader of the current test's business.
 */
export function desktop_business_each_test(industry: string): () => DesktopBusiness {
  let business: DesktopBusiness | null = null;
  let remove_locks: (() => void) | null = null;
  beforeEach(async () => {
    remove_locks = install_web_locks();
    business = await desktop_business(industry);
  });
  afterEach(() => {
    cleanup();
    vi.restoreAllMocks();
    business?.host.uninstall();
    business = null;
    remove_locks?.();
    remove_locks = null;
  });
  return () => {
    if (!business) throw new Error('The desktop business exists only while a test runs.');
    return business;
  };
}
