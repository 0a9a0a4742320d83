import { afterEach, describe, expect, it, vi } from 'vitest';
import { after_filter, select_all_pages } from './pages';
import { fake_backend, signed_in_session } from '../team/test_support/fake_backend';

afterEach(() => {
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
});

describe('select_all_pages', () => {
  it.each([
    [['id'], ['rec 1'], 'id=gt.rec%201'],
    [['a', 'b'], ['x\\y', 'z"'], `or=${encodeURIComponent('(a.gt."x\\\\y",and(a.eq."x\\\\y",b.gt."z\\""))')}`],
  ] as const)('continues after %j %j with %s', (keys, last, filter) => {
    expect(after_filter(keys, last)).toBe(filter);
  });

  it.each([
    [
      'an answer that is not a list',
      [{ rows: [] }],
      'Cloud returned an invalid page. Sync stopped to protect saved records.',
    ],
    ['a row without its key', [[{ id: '' }]], 'Cloud returned a record without a stable key.'],
    ['a key seen before', [[{ id: 'a' }], [{ id: 'a' }]], 'Cloud pagination repeated a record. Retry sync.'],
  ])('stops at %s', async (_case, pages, message) => {
    fake_backend(() => ({ status: 200, body: pages.shift() ?? [] }));
    await expect(select_all_pages('workspaces', ['id'], ['id'], signed_in_session())).rejects.toThrow(message);
  });
});
