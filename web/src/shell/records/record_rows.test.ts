import { describe, expect, it } from 'vitest';
import type { ModuleRecord } from '../../data/types';
import {
  ROWS_PER_TURN,
  create_record_filter,
  filter_record_rows,
  record_row_data,
  to_record_row,
  to_record_rows_in_turns,
} from './record_rows';

function record(id: string, data: unknown): ModuleRecord {
  return {
    id,
    workspace_id: 'ws_1',
    module_id: 'contacts',
    data_json: typeof data === 'string' ? data : JSON.stringify(data),
    created_at: '2026-01-01T00:00:00.000Z',
    updated_at: '2026-01-01T00:00:00.000Z',
  };
}

const rows = [
  record('a', { name: 'Ada Lovelace', company: 'Analytical' }),
  record('b', { name: 'Grace Hopper', notes: 'compiler pioneer' }),
  record('c', { name: 'Alan', company: '' }),
].map(to_record_row);

describe('filter_record_rows', () => {
  it.each([
    ['', ['a', 'b', 'c']],
    ['ada', ['a']],
    ['GRACE', ['b']],
    ['pioneer', ['b']],
    ['al', ['a', 'c']],
    [' hopper', ['b']],
    ['hopper ', []],
    ['lovelaceanalytical', []],
  ])('filter %j shows %j', (filter, ids) => {
    expect(filter_record_rows(rows, filter).map((row) => row.record.id)).toEqual(ids);
  });
});

describe('a form-created record', () => {
  // The create-once token a form stores is a random text the list never shows.
  const created = to_record_row(
    record('rec_recovery_adaada4d-4ada-4ada-8ada-adaadaadaada', {
      name: 'Grace Hopper',
      _recovery_token: 'adaada4d-4ada-4ada-8ada-adaadaadaada',
    }),
  );
  it.each([
    ['ada', []],
    ['4', []],
    ['-', []],
    ['grace', ['rec_recovery_adaada4d-4ada-4ada-8ada-adaadaadaada']],
  ])('filter %j shows %j, the token not searched', (filter, ids) => {
    expect(filter_record_rows([created], filter).map((row) => row.record.id)).toEqual(ids);
  });
  it('keeps the token in its data for the save that repeats it', () => {
    expect(created.data._recovery_token).toBe('adaada4d-4ada-4ada-8ada-adaadaadaada');
  });
});

describe('create_record_filter', () => {
  it('narrows from its last answer and starts over when the text no longer contains it', () => {
    const filter = create_record_filter();
    expect(filter(rows, 'a').map((r) => r.record.id)).toEqual(['a', 'b', 'c']);
    expect(filter(rows, 'al').map((r) => r.record.id)).toEqual(['a', 'c']);
    expect(filter(rows, 'alan').map((r) => r.record.id)).toEqual(['c']);
    expect(filter(rows, 'gr').map((r) => r.record.id)).toEqual(['b']);
    expect(filter(rows, '').map((r) => r.record.id)).toEqual(['a', 'b', 'c']);
  });

  it('searches the whole list again when the rows change', () => {
    const filter = create_record_filter();
    expect(filter(rows, 'zed')).toEqual([]);
    const more = [...rows, to_record_row(record('d', { name: 'Zed' }))];
    expect(filter(more, 'zed').map((r) => r.record.id)).toEqual(['d']);
  });
});

describe('record_row_data', () => {
  it.each([
    ['not json', {}],
    ['[1,2]', {}],
    ['null', {}],
    ['{"a":"x","b":null,"c":2,"d":{}}', { a: 'x', b: '', c: '2', d: '' }],
  ])('%s gives %j', (text, data) => {
    expect(record_row_data(text)).toEqual(data);
  });
});

describe('to_record_rows_in_turns', () => {
  const many = Array.from({ length: ROWS_PER_TURN * 2 + 1 }, (_, index) => record(`r${index}`, { n: String(index) }));

  it('makes every row in order, the same as one at a time', async () => {
    const made = await to_record_rows_in_turns(many, () => false);
    expect(made).toEqual(many.map(to_record_row));
  });

  it('stops between slices once asked to, and answers nothing', async () => {
    let asked = 0;
    const made = await to_record_rows_in_turns(many, () => {
      asked += 1;
      return true;
    });
    expect(made).toBeNull();
    expect(asked).toBe(1);
  });

  it('makes the rows of a short list without asking', async () => {
    const made = await to_record_rows_in_turns(many.slice(0, 3), () => true);
    expect(made?.map((row) => row.record.id)).toEqual(['r0', 'r1', 'r2']);
  });
});
