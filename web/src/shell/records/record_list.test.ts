import { describe, expect, it } from 'vitest';
import type { ModuleRecord } from '../../data/types';
import { with_stored_record, without_record } from './record_list';
import { to_record_row } from './record_rows';

function record(id: string, name: string): ModuleRecord {
  return {
    id,
    workspace_id: 'ws_1',
    module_id: 'contacts',
    data_json: JSON.stringify({ name }),
    created_at: '2026-01-01T00:00:00.000Z',
    updated_at: '2026-01-01T00:00:00.000Z',
  };
}

const rows = [record('a', 'Ada'), record('b', 'Grace'), record('c', 'Alan')].map(to_record_row);
const names = (list: readonly { data: Record<string, string> }[]) => list.map((row) => row.data.name);

describe('with_stored_record', () => {
  it.each([
    [
      'replaces the row of a listed record where it stands',
      record('b', 'Grace Hopper'),
      ['Ada', 'Grace Hopper', 'Alan'],
    ],
    ['puts a record the list does not hold first', record('d', 'Edsger'), ['Edsger', 'Ada', 'Grace', 'Alan']],
  ])('%s', (_, stored, expected) => {
    const next = with_stored_record(rows, stored);
    expect(names(next)).toEqual(expected);
    // The row is the stored record itself, searchable by its new values.
    const row = next.find((candidate) => candidate.record === stored);
    expect(row?.search_text).toBe(JSON.parse(stored.data_json).name.toLowerCase());
    expect(names(rows)).toEqual(['Ada', 'Grace', 'Alan']);
  });

  it('keeps the other rows as they were', () => {
    const next = with_stored_record(rows, record('b', 'Grace Hopper'));
    expect(next[0]).toBe(rows[0]);
    expect(next[2]).toBe(rows[2]);
  });
});

describe('without_record', () => {
  it('removes exactly the row of that record', () => {
    expect(without_record(rows, 'b').map((row) => row.record.id)).toEqual(['a', 'c']);
    expect(rows).toHaveLength(3);
  });

  it('answers the same list when no row has that id', () => {
    expect(without_record(rows, 'zz')).toBe(rows);
  });
});
