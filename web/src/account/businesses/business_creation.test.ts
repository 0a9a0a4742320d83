import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { get_workspace_setting, list_workspaces } from '../../data/store';
import { desktop_store } from '../../test/desktop_business';
import type { FakeDesktopHost } from '../../test/fake_desktop_host';
import { build_business_dna, initial_business_settings, main_goals } from './business_dna';
import { business_input_complete, create_business } from './create_business';
import { INVALID_WEBSITE_MESSAGE, normalize_website_address } from './website_address';

const now = new Date('2026-05-01T10:00:00.000Z');

describe('build_business_dna', () => {
  it('copies the industry profile and the goal into the profile', () => {
    expect(build_business_dna('Solo', 'visibility', 'Plumber', now)).toEqual({
      version: 1,
      team_size: 'Solo',
      sales_motion: 'Service requests → estimates',
      delivery_model: 'Jobs / work orders',
      billing_timing: 'After delivery',
      average_sale: '$500–$2,500',
      primary_goal: 'Reduce operating chaos',
      biggest_constraint: 'Too little visibility',
      completed_at: '2026-05-01T10:00:00.000Z',
      updated_at: '2026-05-01T10:00:00.000Z',
      focus_modules: ['tasks', 'pipeline'],
    });
  });

  it.each([
    ['sales', 'Plumber', ['pipeline', 'leads', 'tasks']],
    ['follow-up', 'Consulting', ['pipeline', 'leads', 'invoices', 'tasks']],
    ['delivery', 'Plumber', ['work-orders', 'calendar', 'pipeline', 'tasks']],
    ['delivery', 'Dog Spa', ['operations', 'calendar', 'pipeline', 'tasks']],
    ['cash', 'Plumber', ['invoices', 'pipeline', 'tasks']],
    ['systems', 'Plumber', ['workflows', 'pipeline', 'tasks']],
    ['materials', 'Plumber', ['work-orders', 'calendar', 'inventory', 'purchase-orders']],
  ])('goal %s for %s focuses on %j', (goal, industry, focus) => {
    expect(build_business_dna('Solo', goal, industry, now).focus_modules).toEqual(focus);
  });

  it('never keeps more than four focus modules', () => {
    for (const goal of main_goals) {
      for (const industry of ['Plumber', 'Consulting', 'Real Estate', 'Retail Store']) {
        expect(build_business_dna('Solo', goal.id, industry, now).focus_modules.length).toBeLessThanOrEqual(4);
      }
    }
  });

  it.each([
    ['Huge', 'sales', 'Choose a valid team size.'],
    ['Solo', 'world-domination', 'Choose a valid operating priority.'],
  ])('refuses team %s with goal %s', (team, goal, message) => {
    expect(() => build_business_dna(team, goal, 'Plumber', now)).toThrow(message);
  });

  it('writes the profile and the start-here switch as the first settings', () => {
    const { profile, settings } = initial_business_settings('2–5 people', 'cash', 'Plumber', now);
    expect(settings).toEqual([
      ['business.dna.v1', JSON.stringify(profile)],
      ['business.start-here.v1', 'active'],
    ]);
  });
});

describe('normalize_website_address', () => {
  it.each([
    ['', ''],
    ['   ', ''],
    ['yourbusiness.com', 'https://yourbusiness.com'],
    ['  shop.example.org/  ', 'https://shop.example.org'],
    ['http://old.example.com', 'http://old.example.com'],
    ['HTTPS://Example.com/about/', 'https://example.com/about'],
  ])('%j becomes %j', (text, address) => {
    expect(normalize_website_address(text)).toBe(address);
  });

  it.each(['localhost', 'ftp://files.example.com', 'https://', 'exa mple.com'])('refuses %j', (text) => {
    expect(() => normalize_website_address(text)).toThrow(INVALID_WEBSITE_MESSAGE);
  });
});

describe('create_business', () => {
  let host: FakeDesktopHost;
  beforeEach(async () => {
    host = await desktop_store();
  });
  afterEach(() => host.uninstall());

  it('creates the trimmed business with its settings in order', async () => {
    const workspace = await create_business(
      {
        name: '  Northside Electric ',
        industry: ' Plumber ',
        team_size: 'Solo',
        goal_id: 'visibility',
        website: 'https://ns.example.com',
      },
      now,
    );
    expect(workspace).toMatchObject({ name: 'Northside Electric', industry: 'Plumber' });
    const keys = host
      .database()
      .prepare('SELECT setting_key FROM workspace_settings WHERE workspace_id = ? ORDER BY rowid')
      .all(workspace.id);
    expect(keys.map((row) => (row as { setting_key: string }).setting_key)).toEqual([
      'business.dna.v1',
      'business.start-here.v1',
      'business.website_url',
    ]);
    expect(JSON.parse((await get_workspace_setting(workspace.id, 'business.dna.v1')) ?? '').team_size).toBe('Solo');
  });

  it('keeps a custom type as the industry', async () => {
    const workspace = await create_business({
      name: 'Sauna Co',
      industry: 'Mobile sauna rental',
      team_size: 'Solo',
      goal_id: 'sales',
    });
    expect(workspace.industry).toBe('Mobile sauna rental');
  });

  it('leaves no business behind when a setting cannot be written', async () => {
    host.database()
      .exec(`CREATE TRIGGER refuse BEFORE INSERT ON workspace_settings WHEN NEW.setting_key = 'business.start-here.v1'
      BEGIN SELECT RAISE(ABORT, 'disk is full'); END`);
    await expect(
      create_business({ name: 'Gone', industry: 'Plumber', team_size: 'Solo', goal_id: 'sales' }),
    ).rejects.toThrow(/disk is full/);
    expect(await list_workspaces()).toEqual([]);
    expect(host.database().prepare('SELECT COUNT(*) AS n FROM workspace_settings').get()).toEqual({ n: 0 });
  });

  it('names both failures when the business cannot be removed again either', async () => {
    host.database().exec(`
      CREATE TRIGGER refuse BEFORE INSERT ON workspace_settings WHEN NEW.setting_key = 'business.start-here.v1'
      BEGIN SELECT RAISE(ABORT, 'disk is full'); END;
      CREATE TRIGGER keep BEFORE DELETE ON workspaces BEGIN SELECT RAISE(ABORT, 'database is locked'); END;`);
    await expect(
      create_business({ name: 'Half', industry: 'Plumber', team_size: 'Solo', goal_id: 'sales' }),
    ).rejects.toThrow(/disk is full.*; rollback also failed: .*database is locked/);
  });

  it.each([
    [{ name: ' ', industry: 'Plumber', team_size: 'Solo', goal_id: 'sales' }, false],
    [{ name: 'A', industry: '  ', team_size: 'Solo', goal_id: 'sales' }, false],
    [{ name: 'A', industry: 'Plumber', team_size: '', goal_id: 'sales' }, false],
    [{ name: 'A', industry: 'Plumber', team_size: 'Solo', goal_id: '' }, false],
    [{ name: 'A', industry: 'Plumber', team_size: 'Solo', goal_id: 'sales' }, true],
  ])('input %j is complete: %s', (input, complete) => {
    expect(business_input_complete(input)).toBe(complete);
  });
});
