import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { create_workspace, get_workspace_setting, set_workspace_setting } from '../../data/store';
import { desktop_store } from '../../test/desktop_business';
import type { FakeDesktopHost } from '../../test/fake_desktop_host';
import { install_web_locks } from '../../test/web_locks';
import {
  ACCOUNT_CHANGED_MESSAGE,
  JOURNEY_SETTING,
  STEP_CHANGED_MESSAGE,
  UNREADABLE_JOURNEY_MESSAGE,
  default_journey,
  journey_storage_key,
  move_journey,
  next_stamp,
  parse_onboarding_journey,
  read_onboarding_journey,
  save_journey_at,
  save_onboarding_journey,
  type OnboardingJourney,
} from './journey';

describe('parse_onboarding_journey', () => {
  it('gives the default for nothing stored', () => {
    expect(parse_onboarding_journey(null)).toEqual(default_journey());
    expect(parse_onboarding_journey('')).toEqual({ version: 1, step: 'business', skipped: [] });
  });

  it('keeps only skippable steps and a time that parses', () => {
    const text = JSON.stringify({
      version: 1,
      step: 'task',
      skipped: ['task', 'team', 'x', 'records'],
      updatedAt: 'nope',
    });
    expect(parse_onboarding_journey(text)).toEqual({ version: 1, step: 'task', skipped: ['records', 'team'] });
  });

  it.each([
    '{',
    '[]',
    JSON.stringify({ version: 2, step: 'business', skipped: [] }),
    JSON.stringify({ version: 1, step: 'welcome', skipped: [] }),
    JSON.stringify({ version: 1, step: 'business', skipped: 'records' }),
  ])('refuses %s', (text) => {
    expect(() => parse_onboarding_journey(text)).toThrow(UNREADABLE_JOURNEY_MESSAGE);
  });

  it('moves with and without skipping', () => {
    const at_records: OnboardingJourney = { version: 1, step: 'records', skipped: ['team'] };
    expect(move_journey(at_records, 'connections', true)).toMatchObject({
      step: 'connections',
      skipped: ['records', 'team'],
    });
    expect(move_journey(at_records, 'team', false)).toMatchObject({ step: 'team', skipped: [] });
  });

  it('stamps strictly after the stored time', () => {
    const now = new Date('2026-03-01T10:00:00.000Z');
    expect(next_stamp(now, undefined)).toBe('2026-03-01T10:00:00.000Z');
    expect(next_stamp(now, '2026-03-01T10:00:00.000Z')).toBe('2026-03-01T10:00:00.001Z');
    expect(next_stamp(now, '2026-03-01T12:00:00.000Z')).toBe('2026-03-01T12:00:00.001Z');
  });
});

describe.each(['desktop', 'browser'] as const)('the journey in the %s store', (backend) => {
  let host: FakeDesktopHost | null = null;
  let remove_locks: () => void = () => undefined;
  let workspace_id = '';
  const fixed = () => new Date('2026-03-01T10:00:00.000Z');

  beforeEach(async () => {
    localStorage.clear();
    remove_locks = install_web_locks();
    if (backend === 'desktop') {
      host = await desktop_store();
    }
    workspace_id = (await create_workspace('Northside Electric', 'Plumber')).id;
  });

  afterEach(() => {
    host?.uninstall();
    host = null;
    remove_locks();
    localStorage.clear();
  });

  const key = () => journey_storage_key(workspace_id, '');

  it('uses the device copy when both copies carry the same time', async () => {
    const at = '2026-03-01T10:00:00.000Z';
    await set_workspace_setting(
      workspace_id,
      JOURNEY_SETTING,
      JSON.stringify({ version: 1, step: 'team', skipped: [], updatedAt: at }),
    );
    localStorage.setItem(key(), JSON.stringify({ version: 1, step: 'records', skipped: [], updatedAt: at }));
    expect((await read_onboarding_journey(workspace_id, '')).step).toBe('records');
    localStorage.setItem(
      key(),
      JSON.stringify({ version: 1, step: 'records', skipped: [], updatedAt: '2026-02-01T00:00:00.000Z' }),
    );
    expect((await read_onboarding_journey(workspace_id, '')).step).toBe('team');
  });

  it('saves both copies with strictly increasing times within one millisecond', async () => {
    const first = await save_onboarding_journey(
      workspace_id,
      move_journey(default_journey(), 'records', false),
      default_journey(),
      '',
      fixed,
    );
    const second = await save_onboarding_journey(
      workspace_id,
      move_journey(first, 'connections', true),
      first,
      '',
      fixed,
    );
    expect(first.updatedAt).toBe('2026-03-01T10:00:00.000Z');
    expect(second.updatedAt).toBe('2026-03-01T10:00:00.001Z');
    expect(second.skipped).toEqual(['records']);
    expect(JSON.parse(localStorage.getItem(key()) ?? '')).toEqual(second);
    expect(JSON.parse((await get_workspace_setting(workspace_id, JOURNEY_SETTING)) ?? '')).toEqual(second);
    expect(await read_onboarding_journey(workspace_id, '')).toEqual(second);
  });

  it('moves the journey to a step from outside setup, keeping what was skipped', async () => {
    const first = await save_onboarding_journey(
      workspace_id,
      move_journey(default_journey(), 'records', true),
      default_journey(),
      '',
      fixed,
    );
    const moved = await save_journey_at(workspace_id, 'connections');
    expect([moved.step, moved.skipped]).toEqual(['connections', first.skipped]);
    expect(await read_onboarding_journey(workspace_id, '')).toEqual(moved);
  });

  it('refuses a save for another user than the signed-in one', async () => {
    await expect(
      save_onboarding_journey(
        workspace_id,
        move_journey(default_journey(), 'records', false),
        default_journey(),
        'user-2',
      ),
    ).rejects.toThrow(ACCOUNT_CHANGED_MESSAGE);
    expect(localStorage.getItem(key())).toBeNull();
  });

  it('lets one of two tabs saving from the same place win and refuses the other', async () => {
    const start = default_journey();
    const results = await Promise.allSettled([
      save_onboarding_journey(workspace_id, move_journey(start, 'records', false), start, '', fixed),
      save_onboarding_journey(workspace_id, move_journey(start, 'records', true), start, '', fixed),
    ]);
    expect(results.map((result) => result.status)).toEqual(['fulfilled', 'rejected']);
    expect((results[1] as PromiseRejectedResult).reason).toEqual(new Error(STEP_CHANGED_MESSAGE));
    expect((await read_onboarding_journey(workspace_id, '')).skipped).toEqual([]);
  });

  it('puts the device copy back when the setting write fails, so that a retry succeeds', async () => {
    const start = default_journey();
    const next = move_journey(start, 'records', true);
    if (host) {
      host
        .database()
        .exec(
          "CREATE TRIGGER refuse_journey BEFORE INSERT ON workspace_settings WHEN NEW.setting_key = 'onboarding.journey.v1' BEGIN SELECT RAISE(ABORT, 'disk is full'); END;",
        );
    } else {
      const original = Storage.prototype.setItem;
      let refused = false;
      Storage.prototype.setItem = function (this: Storage, name: string, value: string) {
        if (!refused && name !== key()) {
          refused = true;
          throw new Error('disk is full');
        }
        original.call(this, name, value);
      };
      try {
        await expect(save_onboarding_journey(workspace_id, next, start, '', fixed)).rejects.toThrow('disk is full');
      } finally {
        Storage.prototype.setItem = original;
      }
    }
    if (host) {
      await expect(save_onboarding_journey(workspace_id, next, start, '', fixed)).rejects.toThrow('disk is full');
      host.database().exec('DROP TRIGGER refuse_journey');
    }
    expect(localStorage.getItem(key())).toBeNull();
    const saved = await save_onboarding_journey(workspace_id, next, start, '', fixed);
    expect(saved.step).toBe('records');
    expect(await read_onboarding_journey(workspace_id, '')).toEqual(saved);
  });
});
