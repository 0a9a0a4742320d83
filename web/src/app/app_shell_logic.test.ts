import { describe, expect, it } from 'vitest';
import { core_modules, modules_for_industry } from '../data/catalogue';
import type { Workspace } from '../data/types';
import { choose_active_business, create_load_order } from './business_list';
import { navigation_groups } from './navigation_groups';
import { sidebar_group_open, toggles_after_navigation } from './sidebar_groups';

describe('navigation_groups', () => {
  const shape = (industry: string, tools = false) =>
    navigation_groups(modules_for_industry(industry, tools)).map((group) => [
      group.id,
      group.modules.map((module) => module.id),
    ]);

  it('groups a plumber in the order of the module list', () => {
    expect(shape('Plumber')).toEqual([
      ['customers', ['contacts']],
      ['sales', ['leads', 'pipeline', 'quotes', 'retail-sales']],
      ['work', ['tasks', 'calendar', 'documents', 'forms', 'jobs', 'work-orders', 'vision']],
      ['money', ['invoices', 'expenses', 'inventory', 'vendors', 'purchase-orders', 'stock-movements']],
      ['automations', ['workflows', 'workflow-runs']],
    ]);
  });

  it('puts the shop group first when products are present and moves contacts into it', () => {
    const groups = shape('Retail Store');
    expect(groups[0]).toEqual(['shop', ['products', 'purchase-orders', 'inventory', 'retail-sales', 'contacts']]);
    expect(groups.map(([id]) => id)).not.toContain('customers');
  });

  it('collects modules no group names under "More tools"', () => {
    const groups = navigation_groups(modules_for_industry('Towing'));
    const more = groups[groups.length - 1];
    expect(more.label).toBe('More tools');
    expect(more.modules.map((module) => module.id)).toEqual(['operations', 'fleet']);
  });

  it('drops groups without modules', () => {
    expect(navigation_groups(core_modules.filter((module) => module.id === 'contacts')).map((g) => g.id)).toEqual([
      'customers',
    ]);
  });
});

describe('sidebar groups', () => {
  const groups = navigation_groups(modules_for_industry('Plumber'));
  const open_ids = (page: string, toggles: Record<string, boolean>) =>
    groups.filter((candidate) => sidebar_group_open(candidate, page, toggles)).map((candidate) => candidate.id);

  it('opens the group of the current page and Customers, unless the user chose otherwise', () => {
    expect(open_ids('invoices', {})).toEqual(['customers', 'money']);
    expect(open_ids('dashboard', {})).toEqual(['customers']);
    expect(open_ids('invoices', { money: false, customers: false, work: true })).toEqual(['work']);
  });

  it.each([
    ['a collapsed group that holds the new page opens', { work: false }, 'calendar', {}],
    ['a collapsed group elsewhere stays collapsed', { work: false }, 'invoices', { work: false }],
    ['a group the user opened stays open', { money: true }, 'contacts', { money: true }],
    [
      'an opened group that holds the new page stays open',
      { work: true, sales: false },
      'tasks',
      { work: true, sales: false },
    ],
  ])('%s', (_, toggles, page, expected) => {
    expect(toggles_after_navigation(toggles, groups, page)).toEqual(expected);
  });
});

describe('business list', () => {
  const list = [{ id: 'ws_a' }, { id: 'ws_b' }] as Workspace[];
  it.each([
    ['ws_new', 'ws_a', 'ws_new'],
    [undefined, 'ws_b', 'ws_b'],
    [undefined, 'ws_gone', 'ws_a'],
    [undefined, '', 'ws_a'],
  ])('requested %s with current %s makes %s active', (requested, current, chosen) => {
    expect(choose_active_business(list, requested, current)).toBe(chosen);
  });

  it('makes nothing active without businesses', () => {
    expect(choose_active_business([], undefined, 'ws_a')).toBe('');
  });

  it('never lets an older load replace a newer answer', () => {
    const order = create_load_order();
    const first = order.start();
    const second = order.start();
    expect(order.accept(second)).toBe(true);
    expect(order.accept(first)).toBe(false);
    const third = order.start();
    expect(order.accept(third)).toBe(true);
  });
});

describe('tutorial_account_id', () => {
  it('creates the device id once and answers it with the "device:" prefix', async () => {
    const { tutorial_account_id, DEVICE_ID_KEY } = await import('./tutorial_account');
    localStorage.removeItem(DEVICE_ID_KEY);
    const first = tutorial_account_id();
    expect(first).toMatch(/^device:device_[0-9a-f-]{36}$/);
    expect(localStorage.getItem(DEVICE_ID_KEY)).toBe(first.slice('device:'.length));
    expect(tutorial_account_id()).toBe(first);
  });
});
