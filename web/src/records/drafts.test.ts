import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { install_fake_desktop_host, type FakeDesktopHost } from '../test/fake_desktop_host';
import { CACHE_OWNER_KEY, DRAFT_MAX_AGE_MS, draft_storage_key, read_draft, write_draft } from './drafts';

let host: FakeDesktopHost | null = null;

beforeEach(() => localStorage.clear());
afterEach(() => {
  host?.uninstall();
  host = null;
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('draft_storage_key', () => {
  it.each([
    // owner stored, desktop runtime, workspace, module, record, key
    ['user-1', false, 'ws_a', 'contacts', 'new', 'ostrabel.draft.v1:user-1:ws_a:contacts:new'],
    ['user-1', true, 'ws_a', 'contacts', 'rec_1', 'ostrabel.draft.v1:user-1:ws_a:contacts:rec_1'],
    ['', true, 'ws_a', 'work-orders', 'new', 'ostrabel.draft.v1:desktop-local:ws_a:work-orders:new'],
    ['', false, 'ws_a', 'contacts', 'new', ''],
    ['user-1', false, '', 'contacts', 'new', ''],
    ['a:b c', false, 'ws/1', 'x:y', 'r%1', 'ostrabel.draft.v1:a%3Ab%20c:ws%2F1:x%3Ay:r%251'],
  ])('owner %j on desktop %s', (owner, desktop, workspace, module, record, expected) => {
    if (owner) localStorage.setItem(CACHE_OWNER_KEY, owner);
    if (desktop) host = install_fake_desktop_host();
    expect(draft_storage_key(workspace, module, record)).toBe(expected);
  });

  it('uses "new" when no record id is given', () => {
    localStorage.setItem(CACHE_OWNER_KEY, 'u');
    expect(draft_storage_key('ws_a', 'tasks')).toBe('ostrabel.draft.v1:u:ws_a:tasks:new');
  });

  it('is empty when storage cannot be read', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    expect(draft_storage_key('ws_a', 'contacts', 'new')).toBe('');
  });
});

describe('read_draft lifetime', () => {
  const KEY = 'ostrabel.draft.v1:u:ws_a:contacts:new';
  const start = new Date('2026-03-01T10:00:00Z');

  it.each([
    ['just written', 0, true],
    ['six days later', 6 * 24 * 3600 * 1000, true],
    ['exactly seven days later', DRAFT_MAX_AGE_MS, true],
    ['seven days and a moment later', DRAFT_MAX_AGE_MS + 1, false],
  ])('a draft read %s', (_, elapsed, kept) => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(start);
    write_draft(KEY, { name: 'Ann' });
    vi.setSystemTime(start.getTime() + elapsed);
    expect(read_draft(KEY)).toEqual(kept ? { name: 'Ann' } : null);
    expect(localStorage.getItem(KEY) !== null).toBe(kept);
  });

  it('stores version, time and value', () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(start);
    write_draft(KEY, { lines: [1] });
    expect(JSON.parse(localStorage.getItem(KEY)!)).toEqual({
      version: 1,
      savedAt: start.getTime(),
      value: { lines: [1] },
    });
  });

  it.each([
    ['text that does not parse', '{"version":1,'],
    ['another version', JSON.stringify({ version: 2, savedAt: Date.now(), value: {} })],
    ['a time that is not a number', JSON.stringify({ version: 1, savedAt: '123', value: {} })],
    ['no time', JSON.stringify({ version: 1, value: {} })],
    ['not an object', 'null'],
  ])('removes a stored entry with %s', (_, text) => {
    localStorage.setItem(KEY, text);
    expect(read_draft(KEY)).toBeNull();
    expect(localStorage.getItem(KEY)).toBeNull();
  });

  it('answers null for an empty key or nothing stored', () => {
    expect(read_draft('')).toBeNull();
    expect(read_draft(KEY)).toBeNull();
  });
});

describe('write_draft', () => {
  it('refuses an empty key and a draft whose stored text would pass 200,000 characters', () => {
    expect(() => write_draft('', { a: '1' })).toThrow();
    const envelope = JSON.stringify({ version: 1, savedAt: Date.now(), value: '' }).length;
    const fits = 'x'.repeat(200_000 - envelope);
    expect(() => write_draft('k', fits)).not.toThrow();
    expect(localStorage.getItem('k')!.length).toBe(200_000);
    expect(() => write_draft('k2', `${fits}x`)).toThrow();
    expect(localStorage.getItem('k2')).toBeNull();
  });

  it('passes on a storage failure', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    expect(() => write_draft('k', { a: '1' })).toThrow();
  });
});
