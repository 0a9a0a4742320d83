// CSV cells and file names of the finance pages' exports (documents, the bookkeeping sheet,
// reports).

const FORMULA_TRIGGERS = new Set(['=', '+', '-', '@', '\t', '\r']);

// A value as the text of its cell: a list or an object of a record's data as its JSON text.
function cell_text(value: unknown): string {
  if (value === null || value === undefined) return '';
  if (typeof value === 'string') return value;
  if (typeof value === 'number' || typeof value === 'boolean' || typeof value === 'bigint') return String(value);
  return JSON.stringify(value) ?? '';
}

/**
 * One CSV cell. A text a spreadsheet program would run as a formula (one beginning with "=",
 * "+", "-", "@", a tab or a carriage return) gets a single quote in front; a text holding a
 * double quote, a comma or a line break is then quoted, inner double quotes doubled. A missing
 * value is an empty cell; a list or an object is written as its JSON text.
 */
export function csv_cell(value: unknown): string {
  let text = cell_text(value);
  if (text !== '' && FORMULA_TRIGGERS.has(text[0])) text = `'${text}`;
  return /[",\n\r]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

/** "<business>-<module>-<YYYY-MM-DD, UTC>.csv", every run of white space a "-", in lower case. */
export function csv_file_name(business_name: string, module_id: string, at: Date = new Date()): string {
  const date = at.toISOString().slice(0, 10);
  return `${business_name}-${module_id}-${date}.csv`.replace(/\s+/g, '-').toLowerCase();
}
