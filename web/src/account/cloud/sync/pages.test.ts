import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { vi } from 'vitest';
import { select_all_pages } from './pages';
import { FakeCloud } from './test_support/fake_cloud';
import { session } from './test_support/rows';

let cloud: FakeCloud;

beforeEach(() => {
  cloud = new FakeCloud();
  cloud.install();
});

afterEach(() => {
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
});

const ids = (n: number) => Array.from({ length: n }, (_, i) => `rec_${String(i).padStart(4, '0')}`);

describe('keyset pages', () => {
  it('reads the 501st row on a second page after the last key, and stops at the first empty page', async () => {
    cloud.tables.module_records = ids(501).map((id) => ({ id, workspace_id: 'ws_a' }));
    const rows = await select_all_pages<{ id: string }>('module_records', ['id', 'workspace_id'], session());
    expect(rows.map((r) => r.id)).toEqual(ids(501));
    expect(cloud.sent.map((r) => r.raw)).toEqual([
      'module_records?select=id,workspace_id&order=id.asc&limit=500',
      'module_records?select=id,workspace_id&order=id.asc&limit=500&id=gt.rec_0499',
      'module_records?select=id,workspace_id&order=id.asc&limit=500&id=gt.rec_0500',
    ]);
  });

  it('continues two-key tables with one or filter, quoting and URL-encoding the values', async () => {
    const keys = ['a', 'k"quote', 'k(paren)', 'k,comma', 'z&b=c+d \\slash'];
    cloud.tables.workspace_settings = keys.map((setting_key) => ({
      workspace_id: 'ws a',
      setting_key,
      setting_value: 'v',
    }));
    const rows = await select_all_pages<{ setting_key: string }>(
      'workspace_settings',
      ['workspace_id', 'setting_key', 'setting_value'],
      session(),
    );
    expect(rows.map((r) => r.setting_key)).toEqual(keys);
    const second = cloud.sent[1].raw;
    expect(second).toContain('&order=workspace_id.asc,setting_key.asc&limit=500&or=');
    const filter = second.split('&or=')[1];
    expect(filter).not.toMatch(/[&"+ ,=\\]/);
    expect(decodeURIComponent(filter)).toBe(
      '(workspace_id.gt."ws a",and(workspace_id.eq."ws a",setting_key.gt."z&b=c+d \\\\slash"))',
    );
  });

  it.each([
    [
      'an answer that is not a list',
      { rows: [] },
      'Cloud returned an invalid page. Sync stopped to protect saved records.',
    ],
    ['a row without a key', [{ id: '' }], 'Cloud returned a record without a stable key.'],
    ['a row whose key is not text', [{ id: 7 }], 'Cloud returned a record without a stable key.'],
  ])('stops on %s', async (_name, body, message) => {
    cloud.overrides.push({ match: () => true, status: 200, body });
    await expect(select_all_pages('module_records', ['id'], session())).rejects.toThrow(message);
  });

  it('stops when a later page repeats a row already read', async () => {
    cloud.overrides.push({ match: (r) => !r.raw.includes('gt.'), status: 200, body: [{ id: 'a' }, { id: 'b' }] });
    cloud.overrides.push({ match: (r) => r.raw.includes('gt.b'), status: 200, body: [{ id: 'b' }] });
    await expect(select_all_pages('module_records', ['id'], session())).rejects.toThrow(
      'Cloud pagination repeated a record. Retry sync.',
    );
  });
});
