// Reading a statement's rows as the SQL service answers them column-wise (`sql.select_columns`):
// a slice's columns are parsed only when the reader comes to that slice, and no object is made
// per row, so that a long answer is read a part at a time between the page's other work.
import type { ColumnSlices } from '../../host/commands';
import { ITEMS_PER_STEP, type Steps } from '../work_in_turns';

/** The values of one slice's columns, in the order they were asked, and how many rows it holds. */
export interface SliceValues {
  columns: unknown[][];
  rows: number;
}

/**
 * Where each column named sits in the answer: of a name answered twice, the last, as a row
 * object would keep it. A name the statement does not answer is a mistake of the caller's.
 */
function column_places(answer: ColumnSlices, names: readonly string[]): number[] {
  return names.map((name) => {
    const at = answer.names.lastIndexOf(name);
    if (at < 0) throw new Error(`The statement answers no column ${name}.`);
    return at;
  });
}

function parsed_list(text: string): unknown[] {
  const list = JSON.parse(text) as unknown;
  if (!Array.isArray(list)) throw new Error('A column of the answer is not a list.');
  return list;
}

function slice_values(slice: readonly string[], places: readonly number[]): SliceValues {
  const columns = places.map((at) => parsed_list(slice[at]));
  const rows = columns.length > 0 ? columns[0].length : slice.length > 0 ? parsed_list(slice[0]).length : 0;
  return { columns, rows };
}

/** The columns named of the answer's first slice (no rows when the answer has none). */
export function first_slice(answer: ColumnSlices, names: readonly string[]): SliceValues {
  const places = column_places(answer, names);
  return answer.slices.length > 0 ? slice_values(answer.slices[0], places) : { columns: places.map(() => []), rows: 0 };
}

/**
 * Handles every row in order, given the named columns' values of its slice (in the order named)
 * and its place there; the work may be cut after each slice is parsed and every
 * `ITEMS_PER_STEP` rows.
 */
export function* each_sliced_row(
  answer: ColumnSlices,
  names: readonly string[],
  handle: (columns: readonly unknown[][], row: number) => void,
): Steps<void> {
  const places = column_places(answer, names);
  for (const slice of answer.slices) {
    const { columns, rows } = slice_values(slice, places);
    yield;
    for (let row = 0; row < rows; row += 1) {
      handle(columns, row);
      if (row % ITEMS_PER_STEP === ITEMS_PER_STEP - 1) yield;
    }
  }
}
