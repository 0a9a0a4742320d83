// A lenient CSV reader for files people bring from spreadsheets and banks.

/**
 * The rows of cells of a CSV text. Outside quotes a double quote opens a quoted stretch
 * wherever it stands; inside, two double quotes give one and a single one closes it. A comma
 * ends a cell; a line feed, a carriage return, or both in that order end a row. Cells are not
 * trimmed. Rows whose cells are all empty are dropped; an unclosed quote runs to the end.
 */
export function parse_csv(text: string): string[][] {
  const rows: string[][] = [];
  let row: string[] = [];
  let cell = '';
  let quoted = false;
  const end_row = () => {
    row.push(cell);
    if (row.some((value) => value !== '')) rows.push(row);
    row = [];
    cell = '';
  };
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      if (c !== '"') cell += c;
      else if (text[i + 1] === '"') {
        cell += '"';
        i++;
      } else quoted = false;
    } else if (c === '"') quoted = true;
    else if (c === ',') {
      row.push(cell);
      cell = '';
    } else if (c === '\n' || c === '\r') {
      if (c === '\r' && text[i + 1] === '\n') i++;
      end_row();
    } else cell += c;
  }
  end_row();
  return rows;
}
