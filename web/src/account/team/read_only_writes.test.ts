// A business the signed-in account holds the Read only role in: the page's writes of records,
// workflows, settings and the business's deletion are refused before anything is stored (how the
// page looks stays the viewer's own); every other role writes as before.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import {
  apply_inventory_adjustment,
  create_module_record,
  create_module_record_once,
  create_workflow,
  create_workspace,
  delete_module_record,
  delete_workflow,
  delete_workspace,
  get_workspace_setting,
  list_workflows,
  list_workspaces,
  insert_module_records,
  read_record_store,
  replace_record_store,
  set_read_only_businesses,
  set_workflow_enabled,
  set_workspace_setting,
  update_module_record,
  update_module_records,
} from '../../data/store';
import type { ModuleRecord, Workflow } from '../../data/types';
import { empty_browser_store } from '../../test/stock_business';
import { read_only_business_ids, type CompanyAccess } from './company_access';

const READ_ONLY = 'You have read-only access to this business. Ask the company owner for edit access.';

type Role = 'owner' | 'admin' | 'member' | 'viewer';

function access_with(role: Role, workspace_id: string): CompanyAccess {
  if (role === 'owner') return { owns_business: true, memberships: [] };
  return { owns_business: false, memberships: [{ workspace_id, name: 'Harbor Plumbing', role }] };
}

let business = '';
let other = '';
let customer: ModuleRecord;
let item: ModuleRecord;

beforeEach(async () => {
  empty_browser_store();
  set_read_only_businesses([]);
  business = (await create_workspace('Harbor Plumbing', 'Plumbing')).id;
  other = (await create_workspace('Own shop', 'Retail')).id;
  customer = await create_module_record(business, 'contacts', { name: 'Ada Byrne' });
  item = await create_module_record(business, 'inventory', { name: 'Valve', quantity: '4' });
});

afterEach(() => set_read_only_businesses([]));

const WRITES: [string, () => Promise<unknown>][] = [
  ['create', () => create_module_record(business, 'contacts', { name: 'New customer' })],
  [
    'create once',
    () =>
      create_module_record_once(
        business,
        'contacts',
        { name: 'New' },
        'rec_recovery_0f8fad5b-d9cb-469f-a165-70867728950e',
      ),
  ],
  ['create several', () => insert_module_records(business, 'contacts', [{ name: 'One' }, { name: 'Two' }])],
  ['edit', () => update_module_record(customer.id, { name: 'Ada B.' }, customer.data_json)],
  [
    'edit several',
    () => update_module_records([{ id: customer.id, data: { name: 'X' }, expected_data_json: customer.data_json }]),
  ],
  [
    'stock change',
    () =>
      apply_inventory_adjustment(
        item,
        { name: 'Valve', quantity: '5' },
        { inventory_id: item.id, type: 'in', quantity: '1' },
      ),
  ],
  ['delete', () => delete_module_record(customer.id)],
];

describe('record writes by role', () => {
  describe.each(WRITES)('%s', (_name, write) => {
    it('is refused for a viewer, with nothing stored', async () => {
      set_read_only_businesses(read_only_business_ids(access_with('viewer', business)));
      const before = await read_record_store();
      await expect(write()).rejects.toThrow(READ_ONLY);
      expect(await read_record_store()).toEqual(before);
    });

    it.each<Role>(['owner', 'admin', 'member'])('is stored for the %s role', async (role) => {
      set_read_only_businesses(read_only_business_ids(access_with(role, business)));
      const before = await read_record_store();
      await write();
      expect(await read_record_store()).not.toEqual(before);
    });
  });
});

describe('a viewer of one business', () => {
  beforeEach(() => set_read_only_businesses(read_only_business_ids(access_with('viewer', business))));

  it('still writes in another business of its own', async () => {
    const created = await create_module_record(other, 'contacts', { name: 'Walk-in' });
    await update_module_record(created.id, { name: 'Walk-in 2' }, created.data_json);
    await delete_module_record(created.id);
    expect((await read_record_store()).map((row) => row.id)).toEqual([item.id, customer.id]);
  });

  it('is refused a write that touches both businesses, and neither changes', async () => {
    const own = await create_module_record(other, 'contacts', { name: 'Walk-in' });
    const before = await read_record_store();
    await expect(
      update_module_records([
        { id: own.id, data: { name: 'Changed' }, expected_data_json: own.data_json },
        { id: customer.id, data: { name: 'Changed' }, expected_data_json: customer.data_json },
      ]),
    ).rejects.toThrow(READ_ONLY);
    expect(await read_record_store()).toEqual(before);
  });

  it('still receives the company data the synchronisation brings down', async () => {
    const newer = { ...customer, data_json: '{"name":"Ada Byrne-Walsh"}', updated_at: '2030-01-01T00:00:00.000Z' };
    await replace_record_store([item, newer]);
    expect(await read_record_store()).toEqual([item, newer]);
  });

  it('writes again once the role is lifted', async () => {
    set_read_only_businesses(read_only_business_ids(access_with('member', business)));
    await delete_module_record(customer.id);
    expect((await read_record_store()).map((row) => row.id)).toEqual([item.id]);
  });
});

const new_rule = (workspace_id: string) =>
  create_workflow({
    workspace_id,
    name: 'Qualified follow-up',
    trigger_module: 'leads',
    trigger_field: 'stage',
    trigger_value: 'Qualified',
    action_type: 'create_task',
    action_config_json: JSON.stringify({ task: 'Call back', due_days: '2' }),
    enabled: 1,
  });

describe('setup writes by role', () => {
  let rule: Workflow;

  beforeEach(async () => {
    rule = await new_rule(business);
    await set_workspace_setting(business, 'currency', 'USD');
  });

  // Everything a setup write could change, in both businesses.
  const picture = async () => ({
    businesses: await list_workspaces(),
    workflows: [await list_workflows(business), await list_workflows(other)],
    currency: await get_workspace_setting(business, 'currency'),
    records: await read_record_store(),
  });

  const SETUP_WRITES: [string, () => Promise<unknown>][] = [
    ['a new workflow', () => new_rule(business)],
    ['a workflow switched off', () => set_workflow_enabled(rule.id, false)],
    ['a workflow deleted', () => delete_workflow(rule.id)],
    ['a business setting', () => set_workspace_setting(business, 'currency', 'EUR')],
    ['the business deleted', () => delete_workspace(business)],
  ];

  describe.each(SETUP_WRITES)('%s', (_name, write) => {
    it('is refused for a viewer, with nothing stored', async () => {
      set_read_only_businesses(read_only_business_ids(access_with('viewer', business)));
      const before = await picture();
      await expect(write()).rejects.toThrow(READ_ONLY);
      expect(await picture()).toEqual(before);
    });

    it.each<Role>(['owner', 'admin', 'member'])('is stored for the %s role', async (role) => {
      set_read_only_businesses(read_only_business_ids(access_with(role, business)));
      const before = await picture();
      await write();
      expect(await picture()).not.toEqual(before);
    });
  });

  it.each(['module.contacts.view', 'module.leads.columns', 'onboarding.journey.v1', 'business.start-here.v1'])(
    'still keeps how the page looks for a viewer: %s',
    async (key) => {
      set_read_only_businesses(read_only_business_ids(access_with('viewer', business)));
      await set_workspace_setting(business, key, 'table');
      expect(await get_workspace_setting(business, key)).toBe('table');
    },
  );

  it.each(['module.contacts.view.extra', 'modules.contacts.view', 'onboarding.journey.v2'])(
    'refuses a viewer the setting %s, which only looks like a view setting',
    async (key) => {
      set_read_only_businesses(read_only_business_ids(access_with('viewer', business)));
      await expect(set_workspace_setting(business, key, 'table')).rejects.toThrow(READ_ONLY);
      expect(await get_workspace_setting(business, key)).toBeNull();
    },
  );

  it('lets a viewer of one business change the workflows and settings of its own', async () => {
    set_read_only_businesses(read_only_business_ids(access_with('viewer', business)));
    const own = await new_rule(other);
    await set_workflow_enabled(own.id, false);
    await set_workspace_setting(other, 'currency', 'EUR');
    await delete_workflow(own.id);
    await delete_workspace(other);
    expect((await list_workspaces()).map((row) => row.id)).toEqual([business]);
  });
});
