// The strict CSV reader of the financial pages' import. Cells are kept as written (the parser
// trims them); a quote may only open a cell, and a quoted cell must be closed.

export const MID_VALUE_QUOTE_MESSAGE = 'CSV contains a quote in the middle of an unquoted value.';
export const UNTERMINATED_QUOTE_MESSAGE = 'CSV contains an unterminated quoted value.';

const QUOTE = 34;
const COMMA = 44;
const LF = 10;
const CR = 13;

/**
 * The rows of a CSV text, each a list of cells. A leading byte-order mark is dropped; a line
 * feed, a carriage return or both end a row; a last row without a line break still counts, and
 * a final line break adds no empty row. Inside quotes two quotes stand for one and line breaks
 * are text; a closing quote ends the quoting and what follows joins the same cell.
 */
export function read_financial_csv(source: string): string[][] {
  const text = source.charCodeAt(0) === 0xfeff ? source.slice(1) : source;
  const rows: string[][] = [];
  let cells: string[] = [];
  let cell = '';
  let in_quotes = false;
  let row_open = false;
  let i = 0;
  const length = text.length;

  const end_row = () => {
    cells.push(cell);
    rows.push(cells);
    cells = [];
    cell = '';
    row_open = false;
  };

  while (i < length) {
    const code = text.charCodeAt(i);
    if (in_quotes) {
      // The quoted part up to its closing quote, taken in one piece with its doubled quotes
      // made single.
      let close = text.indexOf('"', i);
      let doubled = false;
      while (close >= 0 && text.charCodeAt(close + 1) === QUOTE) {
        doubled = true;
        close = text.indexOf('"', close + 2);
      }
      const part = text.slice(i, close < 0 ? length : close);
      cell += doubled ? part.replaceAll('""', '"') : part;
      if (close < 0) {
        i = length;
        break;
      }
      in_quotes = false;
      i = close + 1;
      continue;
    }
    row_open = true;
    if (code === COMMA) {
      cells.push(cell);
      cell = '';
      i += 1;
    } else if (code === LF || code === CR) {
      i += code === CR && text.charCodeAt(i + 1) === LF ? 2 : 1;
      end_row();
    } else if (code === QUOTE) {
      if (cell !== '') throw new Error(MID_VALUE_QUOTE_MESSAGE);
      in_quotes = true;
      i += 1;
    } else {
      // Plain text up to the next character with a meaning, in one piece.
      let stop = i + 1;
      while (stop < length) {
        const next = text.charCodeAt(stop);
        if (next === COMMA || next === LF || next === CR || next === QUOTE) break;
        stop += 1;
      }
      cell += text.slice(i, stop);
      i = stop;
    }
  }
  if (in_quotes) throw new Error(UNTERMINATED_QUOTE_MESSAGE);
  if (row_open) end_row();
  return rows;
}
