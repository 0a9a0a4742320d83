import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { IDBFactory } from 'fake-indexeddb';
import {
  create_workspace,
  delete_module_record,
  find_module_record,
  list_module_records,
  list_workspaces,
  set_workspace_setting,
} from '../../data/store';
import { desktop_store } from '../../test/desktop_business';
import type { FakeDesktopHost } from '../../test/fake_desktop_host';
import { install_web_locks } from '../../test/web_locks';
import {
  DEMO_JOB_MISSING,
  DEMO_NAME,
  DEMO_TAG,
  DEMO_TAG_SETTING,
  ensure_demo_workspace,
  find_demo_workspaces,
} from './demo_business';

const data = (record: { data_json: string }) => JSON.parse(record.data_json) as Record<string, string>;

describe.each(['desktop', 'browser'] as const)('the demo business in the %s store', (backend) => {
  let host: FakeDesktopHost | null = null;
  let remove_locks: () => void = () => undefined;

  beforeEach(async () => {
    localStorage.clear();
    globalThis.indexedDB = new IDBFactory();
    remove_locks = install_web_locks();
    if (backend === 'desktop') {
      host = await desktop_store();
    }
  });

  afterEach(() => {
    host?.uninstall();
    host = null;
    remove_locks();
    localStorage.clear();
  });

  it('tells one connected story and is found again without a second copy', async () => {
    const namesake = await create_workspace(DEMO_NAME, 'Home Services');
    const first = await ensure_demo_workspace();
    expect(first.created).toBe(true);
    const id = first.business.id;

    const [item] = await list_module_records(id, 'inventory');
    expect(data(item).on_hand).toBe('11');
    const movements = await list_module_records(id, 'stock-movements');
    expect(movements).toHaveLength(1);
    const [order] = await list_module_records(id, 'work-orders');
    expect(data(movements[0])).toMatchObject({ quantity: '-1', reference: data(order).number });
    const tasks = await list_module_records(id, 'tasks');
    expect(tasks.map((task) => data(task).task)).toContain('Schedule approved HVAC job');
    const invoices = await list_module_records(id, 'invoices');
    expect(invoices.map((invoice) => data(invoice).status)).toContain('Draft');
    expect(first.counts).toMatchObject({
      contacts: 1,
      quotes: 1,
      jobs: 1,
      workOrders: 1,
      stockMovements: 1,
      workflows: 1,
    });
    for (const contact of await list_module_records(id, 'contacts'))
      expect(data(contact).email).toMatch(/@example\.com$/);

    const second = await ensure_demo_workspace();
    expect(second).toMatchObject({ created: false, business: { id } });
    expect((await find_demo_workspaces()).map((business) => business.id)).toEqual([id]);
    expect((await list_workspaces()).map((business) => business.id)).toContain(namesake.id);

    const reset = await ensure_demo_workspace(true);
    expect(reset.created).toBe(true);
    expect((await list_workspaces()).map((business) => business.id)).toEqual(
      expect.arrayContaining([namesake.id, reset.business.id]),
    );
    expect((await list_workspaces()).some((business) => business.id === id)).toBe(false);
  });

  it('rebuilds a demo whose seeding was cut off', async () => {
    const first = await ensure_demo_workspace();
    const expense = await find_module_record(first.business.id, 'expenses', [{ category: 'Parts / materials' }]);
    await delete_module_record(expense!.id);
    const again = await ensure_demo_workspace();
    expect(again.created).toBe(true);
    expect(again.business.id).not.toBe(first.business.id);
    expect(await find_demo_workspaces()).toHaveLength(1);
  });

  it('leaves no business behind when the job hand-off is missing, and ignores untagged namesakes', async () => {
    const untagged = await create_workspace(DEMO_NAME, 'Home Services');
    await set_workspace_setting(untagged.id, DEMO_TAG_SETTING, 'something-else');
    expect(await find_demo_workspaces()).toEqual([]);
    if (!host) return; // the desktop store lets a test refuse one module's records
    host
      .database()
      .exec(
        "CREATE TRIGGER refuse_jobs BEFORE INSERT ON module_records WHEN NEW.module_id = 'jobs' BEGIN SELECT RAISE(ABORT, 'no jobs'); END;",
      );
    await expect(ensure_demo_workspace()).rejects.toThrow(DEMO_JOB_MISSING);
    expect((await list_workspaces()).map((business) => business.id)).toEqual([untagged.id]);
    expect(DEMO_TAG).toBe('home-services-beta-v1');
  });
});
