import { describe, expect, it } from 'vitest';
import type { ColumnSlices } from '../../host/commands';
import { finish_at_once } from '../work_in_turns';
import { each_sliced_row, first_slice } from './column_slices';

// Three slices of rows: ids, texts (with a null and a quote), and a column answered twice.
const ANSWER: ColumnSlices = {
  names: ['id', 'name', 'n', 'n'],
  slices: [
    ['[1,2]', '["a",null]', '[0,0]', '[10,20]'],
    ['[3]', '["say \\"hi\\""]', '[0]', '[-30]'],
    ['[4,5]', '["d","é"]', '[0,0]', '["9007199254740993",null]'],
  ],
};

function rows_of(answer: ColumnSlices, names: readonly string[]): unknown[][] {
  const rows: unknown[][] = [];
  finish_at_once(each_sliced_row(answer, names, (columns, row) => rows.push(columns.map((column) => column[row]))));
  return rows;
}

describe('rows read column-wise a slice at a time', () => {
  it('reads every row in order, of a name answered twice the last column', () => {
    expect(rows_of(ANSWER, ['n', 'id', 'name'])).toEqual([
      [10, 1, 'a'],
      [20, 2, null],
      [-30, 3, 'say "hi"'],
      ['9007199254740993', 4, 'd'],
      [null, 5, 'é'],
    ]);
  });

  it('reads nothing of an answer without rows', () => {
    expect(rows_of({ names: ['id'], slices: [] }, ['id'])).toEqual([]);
    expect(first_slice({ names: ['id', 'n'], slices: [] }, ['n'])).toEqual({ columns: [[]], rows: 0 });
  });

  it('parses a slice only when it comes to it, and may be cut after each parse and row', () => {
    const parsed: number[] = [];
    const steps = each_sliced_row(ANSWER, ['id'], (columns, row) => parsed.push(columns[0][row] as number));
    let cuts = 0;
    while (!steps.next().done) cuts += 1;
    expect(parsed).toEqual([1, 2, 3, 4, 5]);
    expect(cuts).toBe(3);
    const broken = { names: ['id'], slices: [['[1]'], ['[oops']] };
    const read: unknown[] = [];
    const cut = each_sliced_row(broken, ['id'], (columns, row) => read.push(columns[0][row]));
    cut.next();
    expect(read).toEqual([]);
    expect(() => finish_at_once(cut)).toThrow(SyntaxError);
    expect(read).toEqual([1]);
  });

  it('reads the first slice of the columns named', () => {
    expect(first_slice(ANSWER, ['name', 'n'])).toEqual({
      columns: [
        ['a', null],
        [10, 20],
      ],
      rows: 2,
    });
  });

  it('refuses a column the statement does not answer, and a column that is no list', () => {
    expect(() => rows_of(ANSWER, ['id', 'missing'])).toThrow('The statement answers no column missing.');
    expect(() => rows_of({ names: ['id'], slices: [['{"a":1}']] }, ['id'])).toThrow(
      'A column of the answer is not a list.',
    );
  });
});
