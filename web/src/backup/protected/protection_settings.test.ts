import { describe, expect, it } from 'vitest';
import {
  DEFAULT_PROTECTION_SETTINGS,
  PROTECTION_SETTINGS_KEY,
  clamp_retention,
  load_protection_settings,
  retention_label,
  save_protection_settings,
  split_retention,
} from './protection_settings';

describe('recovery-point budget', () => {
  it.each([
    [30, 30],
    [3, 3],
    [60, 60],
    [2, 3],
    [0, 3],
    [-5, 3],
    [61, 60],
    [500, 60],
    [12.9, 12],
    ['17', 17],
    ['', 3],
    [null, 3],
    [undefined, 30],
    ['many', 30],
    [Number.NaN, 30],
    [Number.POSITIVE_INFINITY, 30],
    [Symbol('x'), 30],
  ])('clamps %s to %s', (value, clamped) => {
    expect(clamp_retention(value)).toBe(clamped);
  });

  it.each([
    [
      30,
      { total: 30, recent: 8, daily: 14, weekly: 8 },
      '30 recovery-point budget: up to 8 recent · up to 14 daily · up to 8 weekly',
    ],
    [22, { total: 22, recent: 8, daily: 14, weekly: 0 }, '22 recovery-point budget: up to 8 recent · up to 14 daily'],
    [5, { total: 5, recent: 5, daily: 0, weekly: 0 }, '5 recovery-point budget: up to 5 recent · up to 0 daily'],
    [
      60,
      { total: 60, recent: 8, daily: 14, weekly: 38 },
      '60 recovery-point budget: up to 8 recent · up to 14 daily · up to 38 weekly',
    ],
  ])('splits %s', (value, split, label) => {
    expect(split_retention(value)).toEqual(split);
    expect(retention_label(value)).toBe(label);
  });
});

describe('protection settings', () => {
  it.each([
    ['nothing stored', null],
    ['an array', '[]'],
    ['broken JSON', '{"enabled":'],
    ['a number', '7'],
  ])('load as defaults from %s', (_what, text) => {
    if (text === null) localStorage.removeItem(PROTECTION_SETTINGS_KEY);
    else localStorage.setItem(PROTECTION_SETTINGS_KEY, text);
    expect(load_protection_settings(localStorage)).toEqual(DEFAULT_PROTECTION_SETTINGS);
  });

  it('take each field only with its own type', () => {
    localStorage.setItem(
      PROTECTION_SETTINGS_KEY,
      JSON.stringify({
        enabled: 'true',
        directory: '/home/ana/Ostrabel Backups',
        retention: 100,
        provider: 5,
        cloud_detected: true,
        last_backup_at: '2026-03-04T09:15:02.123Z',
        last_backup_path: null,
      }),
    );
    expect(load_protection_settings(localStorage)).toEqual({
      ...DEFAULT_PROTECTION_SETTINGS,
      directory: '/home/ana/Ostrabel Backups',
      retention: 60,
      cloud_detected: true,
      last_backup_at: '2026-03-04T09:15:02.123Z',
    });
    localStorage.setItem(PROTECTION_SETTINGS_KEY, JSON.stringify({ retention: 'lots' }));
    expect(load_protection_settings(localStorage).retention).toBe(30);
  });

  it('are saved whole with the retention clamped', () => {
    const saved = save_protection_settings(
      { ...DEFAULT_PROTECTION_SETTINGS, enabled: true, retention: 1 },
      localStorage,
    );
    expect(saved.retention).toBe(3);
    expect(load_protection_settings(localStorage)).toEqual(saved);
  });
});
