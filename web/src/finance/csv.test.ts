import { describe, expect, it } from 'vitest';
import { FORMULA_GUARD_CASES } from '../import/engine/test_support/formula_guard_cases';
import { csv_cell, csv_file_name } from './csv';

describe('csv_cell', () => {
  it.each([
    ['plain', 'plain'],
    ['', ''],
    [null, ''],
    [undefined, ''],
    [12.5, '12.5'],
    [['a', 'b'], '"[""a"",""b""]"'],
    [{ n: 1 }, '"{""n"":1}"'],
    [-12.5, "'-12.5"],
    ['-12.50', "'-12.50"],
    ['=HYPERLINK("x")', `"'=HYPERLINK(""x"")"`],
    ['+1', "'+1"],
    ['@SUM(A1)', "'@SUM(A1)"],
    ['\tindent', "'\tindent"],
    ['\r=1', `"'\r=1"`],
    ['a, b', '"a, b"'],
    ['say "hi"', '"say ""hi"""'],
    ['two\nlines', '"two\nlines"'],
    ['back\rline', '"back\rline"'],
    ['a=b', 'a=b'],
    [' =1', ' =1'],
    ['Café – ‘deluxe’', 'Café – ‘deluxe’'],
  ])('writes %j as %j', (value, cell) => {
    expect(csv_cell(value)).toBe(cell);
  });

  // The cases shared with the import results report, where the two rules agree.
  it.each(FORMULA_GUARD_CASES)('guards $text as the plain cell rule says ($cell)', ({ text, cell }) => {
    const written = csv_cell(text);
    const unquoted = written.startsWith('"') ? written.slice(1, -1).replace(/""/g, '"') : written;
    expect(unquoted).toBe(cell ? `'${text}` : text);
  });
});

describe('csv_file_name', () => {
  const at = new Date('2026-03-04T23:30:00.000Z');
  it.each([
    ['Harbor Plumbing', 'invoices', 'harbor-plumbing-invoices-2026-03-04.csv'],
    ['  Two   Spaces\tTab ', 'quotes', '-two-spaces-tab--quotes-2026-03-04.csv'],
    ['Café Ñ', 'expenses', 'café-ñ-expenses-2026-03-04.csv'],
  ])('names the export of %j %s as %s', (business, module_id, name) => {
    expect(csv_file_name(business, module_id, at)).toBe(name);
  });
});
