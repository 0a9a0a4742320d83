import { describe, expect, it } from 'vitest';
import type { ModuleRecord } from '../../../data/types';
import { pick_newer_row, rows_equal, snapshot_fingerprint } from './compare';
import { merge_collection, merge_snapshots, setting_key, id_key } from './merge';
import { empty_snapshot, type DataSnapshot } from './types';

const T0 = '2026-03-01T10:00:00.000Z';
const T1 = '2026-03-01T11:00:00.000Z';
const T2 = '2026-03-01T12:00:00.000Z';

function rec(id: string, data: Record<string, string> = {}, updated_at = T0, more: Partial<ModuleRecord> = {}) {
  return {
    id,
    workspace_id: 'ws_a',
    module_id: 'contacts',
    data_json: JSON.stringify(data),
    created_at: T0,
    updated_at,
    ...more,
  };
}

type Rows = ModuleRecord[];
interface Case {
  name: string;
  b: Rows;
  l: Rows;
  r: Rows;
  tombstones?: { id: string; workspace_id: string }[];
  kept: string[];
  uploads?: string[];
  deletes?: string[];
  conflicts?: string[];
}

/** What a merge kept, as "id:name" of each kept row's data. */
const kept_of = (rows: Rows) => rows.map((row) => `${row.id}:${JSON.parse(row.data_json).name ?? ''}`);

const cases: Case[] = [
  {
    name: 'a new local row is kept and uploaded',
    b: [],
    l: [rec('r1', { name: 'L' })],
    r: [],
    kept: ['r1:L'],
    uploads: ['r1'],
  },
  { name: 'a new remote row is kept', b: [], l: [], r: [rec('r1', { name: 'R' })], kept: ['r1:R'] },
  {
    name: 'the same new row on both sides is kept once, without conflict',
    b: [],
    l: [rec('r1', { name: 'S' }, T1)],
    r: [rec('r1', { name: 'S' }, T2)],
    kept: ['r1:S'],
  },
  {
    name: 'two different new rows: the later local one wins, is uploaded, conflict without baseline',
    b: [],
    l: [rec('r1', { name: 'L' }, T2)],
    r: [rec('r1', { name: 'R' }, T1)],
    kept: ['r1:L'],
    uploads: ['r1'],
    conflicts: ['r1 local baseline=none'],
  },
  {
    name: 'nothing changed: the remote row is kept',
    b: [rec('r1', { name: 'B' })],
    l: [rec('r1', { name: 'B' })],
    r: [rec('r1', { name: 'B' })],
    kept: ['r1:B'],
  },
  {
    name: 'a change of updated_at alone is no change',
    b: [rec('r1', { name: 'B' }, T0)],
    l: [rec('r1', { name: 'B' }, T2)],
    r: [rec('r1', { name: 'B' }, T0)],
    kept: ['r1:B'],
  },
  {
    name: 'another written form of the same time and key order is no change',
    b: [rec('r1', { name: 'B', city: 'X' }, T0, { created_at: '2026-03-01T10:00:00Z' })],
    l: [rec('r1', {}, T0, { data_json: '{"city":"X","name":"B"}', created_at: '2026-03-01T10:00:00.000Z' })],
    r: [rec('r1', { name: 'B', city: 'X' }, T0)],
    kept: ['r1:B'],
  },
  {
    name: 'only local changed: uploaded',
    b: [rec('r1', { name: 'B' })],
    l: [rec('r1', { name: 'L' }, T1)],
    r: [rec('r1', { name: 'B' })],
    kept: ['r1:L'],
    uploads: ['r1'],
  },
  {
    name: 'deleted locally, unchanged remotely: deleted on the server',
    b: [rec('r1', { name: 'B' })],
    l: [],
    r: [rec('r1', { name: 'B' })],
    kept: [],
    deletes: ['r1'],
  },
  {
    name: 'deleted on both sides: nothing left to delete',
    b: [rec('r1', { name: 'B' })],
    l: [],
    r: [],
    kept: [],
  },
  {
    name: 'only remote changed: the remote row is kept',
    b: [rec('r1', { name: 'B' })],
    l: [rec('r1', { name: 'B' })],
    r: [rec('r1', { name: 'R' }, T1)],
    kept: ['r1:R'],
  },
  {
    name: 'deleted remotely, unchanged locally: dropped',
    b: [rec('r1', { name: 'B' })],
    l: [rec('r1', { name: 'B' })],
    r: [],
    kept: [],
  },
  {
    name: 'both changed the same way: kept without conflict',
    b: [rec('r1', { name: 'B' })],
    l: [rec('r1', { name: 'S' }, T1)],
    r: [rec('r1', { name: 'S' }, T2)],
    kept: ['r1:S'],
  },
  {
    name: 'deleted locally, changed remotely: the remote row is kept with a conflict',
    b: [rec('r1', { name: 'B' })],
    l: [],
    r: [rec('r1', { name: 'R' }, T1)],
    kept: ['r1:R'],
    conflicts: ['r1 remote local=none'],
  },
  {
    name: 'changed locally, deleted remotely: the local row is kept and uploaded with a conflict',
    b: [rec('r1', { name: 'B' })],
    l: [rec('r1', { name: 'L' }, T1)],
    r: [],
    kept: ['r1:L'],
    uploads: ['r1'],
    conflicts: ['r1 local remote=none'],
  },
  {
    name: 'both changed, local later: local wins and is uploaded',
    b: [rec('r1', { name: 'B' })],
    l: [rec('r1', { name: 'L' }, T2)],
    r: [rec('r1', { name: 'R' }, T1)],
    kept: ['r1:L'],
    uploads: ['r1'],
    conflicts: ['r1 local'],
  },
  {
    name: 'both changed at the same time: remote wins',
    b: [rec('r1', { name: 'B' })],
    l: [rec('r1', { name: 'L' }, T1)],
    r: [rec('r1', { name: 'R' }, T1)],
    kept: ['r1:R'],
    conflicts: ['r1 remote'],
  },
  {
    name: 'both changed, local time unreadable: remote wins',
    b: [rec('r1', { name: 'B' })],
    l: [rec('r1', { name: 'L' }, 'soon', { created_at: 'not a time' })],
    r: [rec('r1', { name: 'R' }, T0)],
    kept: ['r1:R'],
    conflicts: ['r1 remote'],
  },
  {
    name: 'a commerce record always takes the server row, a local edit is a conflict',
    b: [rec('rec_commerce_1', { name: 'B' })],
    l: [rec('rec_commerce_1', { name: 'L' }, T2)],
    r: [rec('rec_commerce_1', { name: 'R' }, T1)],
    kept: ['rec_commerce_1:R'],
    conflicts: ['rec_commerce_1 remote'],
  },
  {
    name: 'a stock record the server changed alone is simply taken',
    b: [rec('rec_stock_1', { name: 'B' })],
    l: [rec('rec_stock_1', { name: 'B' })],
    r: [rec('rec_stock_1', { name: 'R' })],
    kept: ['rec_stock_1:R'],
  },
  {
    name: 'an inventory item with an older stock version takes the server row',
    b: [rec('r1', { name: 'B', stock_version: '3' }, T0, { module_id: 'inventory' })],
    l: [rec('r1', { name: 'L', stock_version: '3' }, T2, { module_id: 'inventory' })],
    r: [rec('r1', { name: 'R', stock_version: '4' }, T1, { module_id: 'inventory' })],
    kept: ['r1:R'],
    conflicts: ['r1 remote'],
  },
  {
    name: 'an inventory item with the same stock version merges as any row',
    b: [rec('r1', { name: 'B', stock_version: '4' }, T0, { module_id: 'inventory' })],
    l: [rec('r1', { name: 'L', stock_version: '4' }, T2, { module_id: 'inventory' })],
    r: [rec('r1', { name: 'R', stock_version: '4' }, T1, { module_id: 'inventory' })],
    kept: ['r1:L'],
    uploads: ['r1'],
    conflicts: ['r1 local'],
  },
  {
    name: 'a remote record a reversed import removed is dropped, not deleted',
    b: [],
    l: [],
    r: [rec('r1', { name: 'R' })],
    tombstones: [{ id: 'r1', workspace_id: 'ws_a' }],
    kept: [],
  },
  {
    name: 'the tombstone of another business does not drop the row',
    b: [],
    l: [],
    r: [rec('r1', { name: 'R' })],
    tombstones: [{ id: 'r1', workspace_id: 'ws_b' }],
    kept: ['r1:R'],
  },
  {
    name: 'a removed record edited offline is set aside, not uploaded',
    b: [rec('r1', { name: 'B' })],
    l: [rec('r1', { name: 'L' }, T2)],
    r: [],
    tombstones: [{ id: 'r1', workspace_id: 'ws_a' }],
    kept: [],
    conflicts: ['r1 remote reversed-import remote=none'],
  },
  {
    name: 'a removed record left untouched offline goes without conflict',
    b: [rec('r1', { name: 'B' })],
    l: [rec('r1', { name: 'B' })],
    r: [],
    tombstones: [{ id: 'r1', workspace_id: 'ws_a' }],
    kept: [],
  },
  {
    name: 'a local row naming a removed record keeps the server row',
    b: [rec('inv', { name: 'B', contact_id: 'rec_gone' })],
    l: [rec('inv', { name: 'L', contact_id: 'rec_gone' }, T2)],
    r: [rec('inv', { name: 'R', contact_id: 'rec_gone' }, T1)],
    tombstones: [{ id: 'rec_gone', workspace_id: 'ws_a' }],
    kept: ['inv:R'],
    conflicts: ['inv remote reversed-import'],
  },
  {
    name: 'a removed id inside a list kept as JSON text is found',
    b: [],
    l: [rec('inv', { name: 'L', lines: JSON.stringify([{ product_id: 'rec_gone' }]) }, T2)],
    r: [],
    tombstones: [{ id: 'rec_gone', workspace_id: 'ws_a' }],
    kept: [],
    conflicts: ['inv remote reversed-import baseline=none remote=none'],
  },
  {
    name: 'an id that only starts like a removed one is not a reference',
    b: [],
    l: [rec('inv', { name: 'L', contact_id: 'rec_gone2' })],
    r: [],
    tombstones: [{ id: 'rec_gone', workspace_id: 'ws_a' }],
    kept: ['inv:L'],
    uploads: ['inv'],
  },
];

describe('merge of one collection', () => {
  it.each(cases)('$name', ({ b, l, r, tombstones = [], kept, uploads = [], deletes = [], conflicts = [] }) => {
    const out = merge_collection('records', b, l, r, id_key, tombstones);
    expect(kept_of(out.rows)).toEqual(kept);
    expect(out.uploads.map((row) => row.id)).toEqual(uploads);
    expect(out.deletes).toEqual(deletes);
    expect(
      out.conflicts.map((c) =>
        [
          c.key,
          c.resolution,
          c.reason,
          c.baseline === null ? 'baseline=none' : '',
          c.local === null ? 'local=none' : '',
          c.remote === null ? 'remote=none' : '',
        ]
          .filter(Boolean)
          .join(' '),
      ),
    ).toEqual(conflicts);
  });

  it('walks baseline keys first, then new local keys, then new remote keys; a later duplicate replaces an earlier row', () => {
    const out = merge_collection(
      'records',
      [rec('b1', { name: 'B' })],
      [rec('l1', { name: 'first' }), rec('b1', { name: 'B' }), rec('l1', { name: 'second' })],
      [rec('r1', { name: 'R' }), rec('b1', { name: 'B' })],
      id_key,
      [],
    );
    expect(kept_of(out.rows)).toEqual(['b1:B', 'l1:second', 'r1:R']);
  });

  it('settings are keyed by business and key; a setting missing either is ignored', () => {
    const set = (workspace_id: string, key: string, value: string) => ({
      workspace_id,
      setting_key: key,
      setting_value: value,
    });
    const out = merge_collection(
      'settings',
      [],
      [set('ws_a', 'currency', 'EUR'), set('', 'orphan', 'x'), set('ws_a', '', 'y')],
      [set('ws_b', 'currency', 'JPY')],
      setting_key,
      [],
    );
    expect(out.rows).toEqual([set('ws_a', 'currency', 'EUR'), set('ws_b', 'currency', 'JPY')]);
  });
});

describe('row comparison and time', () => {
  it.each([
    ['two missing rows', null, undefined, true],
    ['one missing row', null, rec('r1'), false],
    ['updated_at alone', rec('r1', {}, T0), rec('r1', {}, T2), true],
    ['a field value', rec('r1', { a: '1' }), rec('r1', { a: '2' }), false],
    [
      'data_json that is not JSON, as text',
      rec('r1', {}, T0, { data_json: '{oops' }),
      rec('r1', {}, T0, { data_json: '{oops' }),
      true,
    ],
    [
      'started_at in another form',
      { id: 'x', started_at: '2026-03-01T10:00:00+00:00' },
      { id: 'x', started_at: T0 },
      true,
    ],
    [
      'result_json key order',
      { id: 'x', result_json: '{"a":1,"b":2}' },
      { id: 'x', result_json: '{"b":2,"a":1}' },
      true,
    ],
  ])('%s', (_name, a, b, equal) => {
    expect(rows_equal(a, b)).toBe(equal);
  });

  it.each([
    ['local strictly later', { updated_at: T2 }, { updated_at: T1 }, 'local'],
    ['equal times', { updated_at: T1 }, { updated_at: T1 }, 'remote'],
    ['local unreadable', { updated_at: 'x' }, { updated_at: T1 }, 'remote'],
    ['remote unreadable', { updated_at: T2 }, { updated_at: 'x' }, 'remote'],
    [
      'finished_at stands in for a missing updated_at',
      { finished_at: T2, created_at: T0 },
      { created_at: T1 },
      'local',
    ],
    [
      'an unreadable updated_at falls back to created_at',
      { updated_at: 'x', created_at: T2 },
      { updated_at: T1 },
      'local',
    ],
  ])('pick_newer_row: %s', (_name, local, remote, winner) => {
    expect(pick_newer_row(local, remote)).toBe(winner === 'local' ? local : remote);
  });

  it('the fingerprint ignores row order and updated_at, and sees any other change', () => {
    const a: DataSnapshot = { ...empty_snapshot(), records: [rec('r1', { a: '1' }, T0), rec('r2')] };
    const reordered: DataSnapshot = { ...empty_snapshot(), records: [rec('r2'), rec('r1', { a: '1' }, T2)] };
    const changed: DataSnapshot = { ...empty_snapshot(), records: [rec('r1', { a: '2' }), rec('r2')] };
    expect(snapshot_fingerprint(a)).toBe(snapshot_fingerprint(reordered));
    expect(snapshot_fingerprint(a)).not.toBe(snapshot_fingerprint(changed));
  });
});

describe('merge of a whole copy', () => {
  const ws = (id: string) => ({ id, name: id, industry: 'services', created_at: T0 });
  const business = (records: ModuleRecord[]): DataSnapshot => ({
    ...empty_snapshot(),
    workspaces: [ws('ws_a')],
    records,
    settings: [{ workspace_id: 'ws_a', setting_key: 'currency', setting_value: 'EUR' }],
  });

  it('a business deleted here while another device added a record to it is kept, whole, with a conflict', () => {
    const baseline = business([rec('r1', { name: 'B' })]);
    const remote = business([rec('r1', { name: 'B' }), rec('r_new', { name: 'New' })]);
    const out = merge_snapshots(baseline, empty_snapshot(), remote, []);
    expect(out.snapshot.workspaces).toEqual([ws('ws_a')]);
    expect(out.deletes).toEqual({ workspaces: [], records: [], workflows: [], workflow_runs: [], settings: [] });
    expect(kept_of(out.snapshot.records).sort()).toEqual(['r1:B', 'r_new:New']);
    expect(out.snapshot.settings).toEqual(remote.settings);
    expect(out.conflicts).toEqual([
      {
        collection: 'workspaces',
        key: 'ws_a',
        resolution: 'remote',
        baseline: ws('ws_a'),
        local: null,
        remote: ws('ws_a'),
      },
    ]);
  });

  it('a business deleted here that nobody changed elsewhere is deleted with its rows and settings', () => {
    const baseline = business([rec('r1', { name: 'B' })]);
    const out = merge_snapshots(baseline, empty_snapshot(), business([rec('r1', { name: 'B' })]), []);
    expect(out.deletes).toEqual({
      workspaces: ['ws_a'],
      records: ['r1'],
      workflows: [],
      workflow_runs: [],
      settings: [{ workspace_id: 'ws_a', setting_key: 'currency' }],
    });
    expect(out.conflicts).toEqual([]);
  });

  it('an updated_at change on the server is enough to keep a business deleted here', () => {
    const baseline = business([rec('r1', { name: 'B' }, T0)]);
    const out = merge_snapshots(baseline, empty_snapshot(), business([rec('r1', { name: 'B' }, T1)]), []);
    expect(out.deletes.workspaces).toEqual([]);
    expect(out.conflicts.map((c) => c.collection)).toEqual(['workspaces']);
  });

  it('lists conflicts by collection: businesses, records, workflows, runs, settings', () => {
    const base: DataSnapshot = {
      workspaces: [ws('ws_a')],
      records: [rec('r1', { name: 'B' })],
      workflows: [],
      workflow_runs: [],
      settings: [{ workspace_id: 'ws_a', setting_key: 'k', setting_value: 'B' }],
    };
    const local = {
      ...base,
      workspaces: [{ ...ws('ws_a'), name: 'L' }],
      settings: [{ workspace_id: 'ws_a', setting_key: 'k', setting_value: 'L' }],
      records: [rec('r1', { name: 'L' }, T1)],
    };
    const remote = {
      ...base,
      workspaces: [{ ...ws('ws_a'), name: 'R' }],
      settings: [{ workspace_id: 'ws_a', setting_key: 'k', setting_value: 'R' }],
      records: [rec('r1', { name: 'R' }, T1)],
    };
    const out = merge_snapshots(base, local, remote, []);
    expect(out.conflicts.map((c) => `${c.collection}:${c.key}:${c.resolution}`)).toEqual([
      'workspaces:ws_a:remote',
      'records:r1:remote',
      'settings:ws_a::k:remote',
    ]);
  });

  it('tombstones do not apply to businesses', () => {
    const out = merge_snapshots(empty_snapshot(), { ...empty_snapshot(), workspaces: [ws('ws_a')] }, empty_snapshot(), [
      { id: 'ws_a', workspace_id: 'ws_a' },
    ]);
    expect(out.uploads.workspaces).toEqual([ws('ws_a')]);
  });
});
