import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { IDBFactory } from 'fake-indexeddb';
import { CACHE_OWNER_KEY } from '../../records/drafts';
import {
  delete_pending_photo,
  expired_photo_notice,
  pending_photo_key,
  read_pending_photo,
  write_pending_photo,
  type PendingPhoto,
} from './pending_photo_store';

const DAY = 24 * 60 * 60 * 1000;
const NOW = Date.UTC(2026, 11, 15, 9, 0, 0);

export function pending_photo(overrides: Partial<PendingPhoto> = {}): PendingPhoto {
  return {
    blob: new Blob(['jpeg-bytes'], { type: 'image/jpeg' }),
    name: 'visit-photo.jpg',
    stage: 'before',
    caption: 'Boiler front panel',
    digest: 'ab'.repeat(32),
    createdAt: NOW,
    beforeIds: [],
    attempted: false,
    ...overrides,
  };
}

beforeEach(() => {
  vi.stubGlobal('indexedDB', new IDBFactory());
  localStorage.setItem(CACHE_OWNER_KEY, 'user-1');
});

afterEach(() => {
  vi.unstubAllGlobals();
  localStorage.clear();
});

describe('pending photo store', () => {
  it('keys a photo by account, business and report, and has no key without an account', () => {
    expect(pending_photo_key('biz-1', 'rep-1')).toBe('ostrabel.draft.v1:user-1:biz-1:vision-photo:rep-1');
    localStorage.removeItem(CACHE_OWNER_KEY);
    expect(pending_photo_key('biz-1', 'rep-1')).toBe('');
  });

  it('refuses to keep a photo without a key', async () => {
    await expect(write_pending_photo('', pending_photo())).rejects.toThrow(
      'Sign in before saving a recoverable photo.',
    );
  });

  it('keeps the photo with its bytes until it is deleted', async () => {
    const key = pending_photo_key('biz-1', 'rep-1');
    await write_pending_photo(key, pending_photo({ attempted: true, beforeIds: ['p1'] }));
    const read = await read_pending_photo(key, NOW);
    expect(read.expired).toBeNull();
    expect(read.photo).toMatchObject({ caption: 'Boiler front panel', attempted: true, beforeIds: ['p1'] });
    expect(await read.photo?.blob.text()).toBe('jpeg-bytes');
    expect((await read_pending_photo(pending_photo_key('biz-1', 'rep-2'), NOW)).photo).toBeNull();
    await delete_pending_photo(key);
    expect(await read_pending_photo(key, NOW)).toEqual({ photo: null, expired: null });
  });

  it.each([
    ['exactly 7 days old', 7 * DAY, false],
    ['a moment past 7 days', 7 * DAY + 1, true],
    ['8 days old', 8 * DAY, true],
  ])('a photo %s is removed: %s', async (_case, age, removed) => {
    const key = pending_photo_key('biz-1', 'rep-1');
    await write_pending_photo(key, pending_photo({ createdAt: NOW - age }));
    const read = await read_pending_photo(key, NOW);
    expect(read.photo === null).toBe(removed);
    expect(read.expired === null).toBe(!removed);
    // What was removed is gone for good; what was kept stays.
    expect((await read_pending_photo(key, NOW)).photo === null).toBe(removed);
  });

  it('names the removed photo in its notice', () => {
    const notice = expired_photo_notice(pending_photo({ stage: 'after', caption: ' Valve after repair ' }));
    expect(notice).toContain(
      'A pending photo kept for more than 7 days was removed from this device: visit-photo.jpg (After “Valve after repair”, taken',
    );
  });

  it('reports a browser without IndexedDB as unavailable', async () => {
    vi.stubGlobal('indexedDB', undefined);
    const key = pending_photo_key('biz-1', 'rep-1');
    await expect(read_pending_photo(key, NOW)).rejects.toThrow(
      'Local photo recovery is unavailable. Keep original photos on your device.',
    );
    await expect(write_pending_photo(key, pending_photo())).rejects.toThrow(
      'Local photo recovery is unavailable. Keep the original photo on your device.',
    );
  });
});
