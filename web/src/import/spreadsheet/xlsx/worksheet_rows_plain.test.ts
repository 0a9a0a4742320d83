import { describe, expect, it } from 'vitest';
import { SHEET_CONTEXT, SHEET_HEAD } from '../test_support/worksheet_parts';
import { worksheet_content } from './worksheet';
import { worksheet_content_of_bytes } from './worksheet_bytes';
import { PLAIN_ROWS_STOPPED, read_plain_rows, type PlainRowsHandler } from './worksheet_rows_plain';
import { UnreadablePartError } from './xml_reader';

const context = SHEET_CONTEXT;
const HEAD = SHEET_HEAD;
const TAIL = '</sheetData></worksheet>';
const HEADER_ROW = '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c></row>';

const bytes_of = (rows: string) => new TextEncoder().encode(`${HEAD}${rows}${TAIL}`);

/** Where the sheet's rows start and end in its bytes. */
function rows_span(bytes: Uint8Array) {
  const text = new TextDecoder().decode(bytes);
  return { start: text.indexOf('<sheetData>') + '<sheetData>'.length, end: text.indexOf('</sheetData>') };
}

/** A handler that only notes what it is handed. */
function recorder(): PlainRowsHandler & { calls: string[] } {
  const calls: string[] = [];
  return {
    calls,
    plain_row: (r, r_end) => calls.push(`row ${r} ${r_end}`),
    plain_cell: (position, s, s_end, type, value, value_end) => {
      calls.push(`cell ${position} ${s} ${s_end} ${type} ${value} ${value_end}`);
      return false;
    },
  };
}

/** The sheet read with plain rows, read tag by tag, and read by the XML reader: each a content or the refusal. */
function three_readings(bytes: Uint8Array) {
  const outcome = (read: () => unknown) => {
    try {
      return read();
    } catch (error) {
      return error instanceof UnreadablePartError ? `refused: ${error.message}` : error;
    }
  };
  return {
    plain: outcome(() => worksheet_content_of_bytes(bytes, context)),
    tag_by_tag: outcome(() => worksheet_content_of_bytes(bytes, context, false)),
    xml: outcome(() => worksheet_content(new TextDecoder().decode(bytes), context)),
  };
}

describe('reading plain worksheet rows', () => {
  it.each<[string, string]>([
    [
      'shared strings, whole and decimal numbers, styles and the number type',
      '<row r="2"><c r="A2" t="s"><v>2</v></c><c r="B2"><v>4</v></c><c r="C2" s="1"><v>45000</v></c></row>' +
        '<row r="3"><c r="A3" t="s"><v>3</v></c><c r="B3" t="n"><v>0.30000000000000004</v></c><c r="C3" s="0" t="n"><v>-1E-7</v></c></row>',
    ],
    [
      'the row attributes spreadsheet programs write',
      '<row r="2" spans="1:3" s="1" customFormat="1" ht="15" customHeight="1" x14ac:dyDescent="0.25"><c r="A2"><v>1</v></c></row>',
    ],
    [
      'empty cells: self-closing, with only r, with a type, closed at once, with an empty value',
      '<row r="2"><c r="A2" s="1"/><c r="B2"/><c r="C2" t="s"/><c r="D2"></c><c r="E2"><v></v></c><c r="F2" t="s"><v></v></c></row>',
    ],
    [
      'empty rows: self-closing, closed at once, without attributes',
      '<row r="2"/><row r="3"></row><row><c r="A4"><v>1</v></c></row><row/><row><c><v>2</v></c></row>',
    ],
    [
      'cells and rows without references, a row number that is not one',
      '<row r="2"><c><v>1</v></c><c s="1"><v>2</v></c><c r="D2"><v>3</v></c><c><v>4</v></c></row>' +
        '<row r="0"><c><v>5</v></c></row><row r="x"><c r="B7"><v>6</v></c><c><v>7</v></c></row>',
    ],
    [
      'the largest column, the first that is not one, and references in lower case or with dollars',
      '<row r="2"><c r="XFD2"><v>1</v></c><c r="XFE2"><v>2</v></c><c r="cv2"><v>3</v></c><c r="$A$2"><v>4</v></c></row>',
    ],
    ['the 100th and 101st columns', '<row r="2"><c r="CV2"><v>100</v></c><c r="CW2"><v>101</v></c></row>'],
    [
      'numbers written unusually: a plus sign, leading zeros, an exponent, text',
      '<row r="2"><c r="A2"><v>+5</v></c><c r="B2"><v>007</v></c><c r="C2"><v>1E3</v></c><c r="D2"><v>abc</v></c></row>',
    ],
    ['rows out of order', `<row r="3"><c r="A3"><v>1</v></c></row><row r="2"><c r="A2"><v>2</v></c></row>`],
    [
      'references that skip columns, go back, leave their row and are left out after one',
      '<row r="2"><c r="A2"><v>1</v></c><c r="D2"><v>2</v></c><c r="B2"><v>3</v></c><c><v>4</v></c>' +
        '<c r="C5"><v>5</v></c><c><v>6</v></c></row><row r="3"><c r="B3" t="s"><v>1</v></c><c r="A3"><v>7</v></c></row>',
    ],
    [
      'references that are not one: no row, no column, a row from 0, eight digits, four letters, digits first',
      '<row r="2"><c r="A"><v>1</v></c><c r="2"><v>2</v></c><c r="A02"><v>3</v></c><c r="A12345678"><v>4</v></c>' +
        '<c r="AAAA2"><v>5</v></c><c r="2A"><v>6</v></c><c r=""><v>7</v></c><c r="A2B"><v>8</v></c><c r="A-2"><v>9</v></c></row>',
    ],
    [
      'rows past 131,071, the largest row, and references with a dollar before the row or the column only',
      '<row r="2"><c r="A131072"><v>0</v></c><c r="B1048576"><v>1</v></c><c r="A9999999"><v>1</v></c><c r="B$2"><v>2</v></c><c r="$C2"><v>3</v></c><c r="d2"><v>4</v></c></row>',
    ],
    [
      'whole numbers of fifteen and sixteen digits, twenty digits, zeros, and digits before other text',
      '<row r="2"><c r="A2"><v>999999999999999</v></c><c r="B2"><v>9007199254740993</v></c>' +
        '<c r="C2"><v>12345678901234567890</v></c><c r="D2"><v>0</v></c><c r="E2"><v>000</v></c>' +
        '<c r="F2"><v>12x</v></c><c r="G2"><v>1.5</v></c><c r="H2" t="n"><v>-3</v></c></row>',
    ],
    [
      'whole numbers with a date style, a style past the known ones, and styles that are not an index',
      '<row r="2"><c r="A2" s="1"><v>45000</v></c><c r="B2" s="7"><v>45000</v></c><c r="C2" s="1.0"><v>45000</v></c>' +
        '<c r="D2" s="x"><v>45000</v></c><c r="E2" s=""><v>45000</v></c><c r="F2" s="1" t="n"><v>0</v></c></row>',
    ],
    [
      'shared-string indexes written unusually: leading zeros, a decimal point, an exponent, an empty value',
      '<row r="2"><c r="A2" t="s"><v>03</v></c><c r="B2" t="s"><v>2.0</v></c><c r="C2" t="s"><v>1E0</v></c>' +
        '<c r="D2" t="s"><v></v></c><c r="E2" t="s"/></row>',
    ],
  ])('reads %s as the tag-by-tag reading does', (_case, rows) => {
    const bytes = bytes_of(HEADER_ROW + rows);
    const { start, end } = rows_span(bytes);
    expect(read_plain_rows(bytes, start, recorder())).toBe(end);
    const { plain, tag_by_tag, xml } = three_readings(bytes);
    expect(plain).not.toBeNull();
    expect(plain).toEqual(tag_by_tag);
    expect(plain).toEqual(xml);
  });

  it.each<[string, string, number]>([
    ['one digit', '7', 7],
    ['zero', '0', 0],
    ['leading zeros', '007', 7],
    ['fifteen digits', '999999999999999', 999_999_999_999_999],
    ['sixteen digits', '1000000000000000', -1],
    ['a sign', '-3', -1],
    ['a decimal point', '1.5', -1],
    ['an exponent', '1E3', -1],
    ['digits before a letter', '12x', -1],
    ['a letter before digits', 'x12', -1],
    ['an empty value', '', -1],
  ])('hands on the whole number a value of %s writes', (_case, value, whole) => {
    const bytes = bytes_of(`<row r="1"><c r="A1"><v>${value}</v></c><c r="B1"/></row>`);
    const wholes: number[] = [];
    const handler = { ...recorder(), plain_cell: (...cell: number[]) => wholes.push(cell[6]) < 0 };
    read_plain_rows(bytes, rows_span(bytes).start, handler);
    expect(wholes).toEqual([whole, -1]);
  });

  it.each<[string, number]>([
    ['A1', 1 * 16_385 + 1],
    ['B2', 2 * 16_385 + 2],
    ['Z10', 10 * 16_385 + 26],
    ['AA7', 7 * 16_385 + 27],
    ['XFD1048576', 1_048_576 * 16_385 + 16_384],
    ['A9999999', 9_999_999 * 16_385 + 1],
    ['XFE1', -1],
    ['AAAA1', -1],
    ['A0', -1],
    ['A01', -1],
    ['A12345678', -1],
    ['1A', -1],
    ['A', -1],
    ['1', -1],
    ['', -1],
    ['A1B', -1],
    ['a1', 1 * 16_385 + 1],
    ['$B$3', 3 * 16_385 + 2],
    ['B$3', 3 * 16_385 + 2],
    ['$B3', 3 * 16_385 + 2],
  ])('hands on the reference %s packed', (reference, position) => {
    const bytes = bytes_of(`<row r="1"><c r="${reference}"><v>1</v></c></row>`);
    const positions: number[] = [];
    const handler = { ...recorder(), plain_cell: (cell: number) => positions.push(cell) < 0 };
    read_plain_rows(bytes, rows_span(bytes).start, handler);
    expect(positions).toEqual([position]);
  });

  it('hands on each row and cell with the places of its values', () => {
    const bytes = bytes_of('<row r="1"><c r="B1" s="12" t="s"><v>3</v></c><c/></row>');
    const { start } = rows_span(bytes);
    const text = new TextDecoder().decode(bytes);
    const handler = recorder();
    read_plain_rows(bytes, start, handler);
    const r = text.indexOf('"1"') + 1;
    const s = text.indexOf('"12"') + 1;
    const value = text.indexOf('<v>') + 3;
    const b1 = 1 * 16_385 + 2;
    expect(handler.calls).toEqual([
      `row ${r} ${r + 1}`,
      `cell ${b1} ${s} ${s + 2} 1 ${value} ${value + 1}`,
      'cell -1 -1 -1 0 -1 -1',
    ]);
  });

  it.each<[string, string]>([
    ['a string type', '<c r="A2" t="str"><v>text</v></c>'],
    ['an inline string', '<c r="A2" t="inlineStr"><is><t>text</t></is></c>'],
    ['a boolean', '<c r="A2" t="b"><v>1</v></c>'],
    ['an error', '<c r="A2" t="e"><v>#N/A</v></c>'],
    ['a date type', '<c r="A2" t="d"><v>2023-03-15</v></c>'],
    ['an empty type', '<c r="A2" t=""><v>1</v></c>'],
    ['a formula', '<c r="A2"><f>1+1</f><v>2</v></c>'],
    ['a space at the start of a value', '<c r="A2"><v> 12</v></c>'],
    ['a space at the end of a value', '<c r="A2"><v>12 </v></c>'],
    ['a line break in a value', '<c r="A2" t="s"><v>1\n</v></c>'],
    ['a value past ASCII', '<c r="A2"><v>é</v></c>'],
    ['an entity in a value', '<c r="A2"><v>&#49;</v></c>'],
    ['an entity in a reference', '<c r="A&#50;"><v>1</v></c>'],
    ['a self-closing value', '<c r="A2"><v/></c>'],
    ['two values', '<c r="A2"><v>1</v><v>2</v></c>'],
    ['the attributes in another order', '<c s="1" r="A2"><v>1</v></c>'],
    ['another attribute', '<c r="A2" cm="1"><v>1</v></c>'],
    ['a repeated attribute', '<c r="A2" r="A2"><v>1</v></c>'],
    ['two spaces before an attribute', '<c  r="A2"><v>1</v></c>'],
    ['spaces around "="', '<c r = "A2"><v>1</v></c>'],
    ['a space before ">"', '<c r="A2" ><v>1</v></c>'],
    ['single quotes', "<c r='A2'><v>1</v></c>"],
    ['a prefix', '<x:c r="A2"><x:v>1</x:v></x:c>'],
    ['a line break between cells', '<c r="A2"><v>1</v></c>\n<c r="B2"><v>2</v></c>'],
    ['a comment', '<c r="A2"><!-- note --><v>1</v></c>'],
    ['CDATA', '<c r="A2"><v><![CDATA[1]]></v></c>'],
    ['another element', '<c r="A2"><v>1</v></c><extLst/>'],
    ['a closing tag left out', '<c r="A2"><v>1</v>'],
  ])('leaves a row with %s to the tag-by-tag reading, with the same outcome', (_case, cells) => {
    const bytes = bytes_of(`${HEADER_ROW}<row r="2">${cells}</row><row r="3"><c r="A3"><v>3</v></c></row>`);
    const { start } = rows_span(bytes);
    const second_row = new TextDecoder().decode(bytes).indexOf('<row r="2">');
    expect(read_plain_rows(bytes, start, recorder())).toBe(second_row);
    const { plain, tag_by_tag, xml } = three_readings(bytes);
    expect(plain).toEqual(tag_by_tag);
    if (plain !== null) expect(plain).toEqual(xml);
  });

  it.each<[string, string]>([
    ['a repeated attribute', '<row r="2" r="2">'],
    ['a prefixed r', '<row x14ac:r="2">'],
    ['a name past letters and digits', '<row r="2" x-y="1">'],
    ['a reference in an attribute', '<row r="2" spans="&#49;">'],
    ['a line break before an attribute', '<row\nr="2">'],
    ['a space before ">"', '<row r="2" >'],
    ['a prefix', '<x:row r="2">'],
  ])('leaves a row tag with %s to the tag-by-tag reading, with the same outcome', (_case, tag) => {
    const closing = tag.startsWith('<x:') ? '</x:row>' : '</row>';
    const bytes = bytes_of(`${HEADER_ROW}${tag}<c r="A2"><v>2</v></c>${closing}`);
    const { start } = rows_span(bytes);
    expect(read_plain_rows(bytes, start, recorder())).toBe(start + HEADER_ROW.length);
    const { plain, tag_by_tag, xml } = three_readings(bytes);
    expect(plain).toEqual(tag_by_tag);
    if (plain !== null) expect(plain).toEqual(xml);
  });

  it("reads plain rows in a sheet's data opened again inside a cell as the tag-by-tag reading does", () => {
    const inner = '<row r="3"><c r="A3"><v>5</v></c><c><v>6</v></c></row>';
    const bytes = bytes_of(
      `${HEADER_ROW}<row r="2"><c r="A2"><v>1</v><sheetData>${inner}</sheetData></c><c><v>2</v></c></row>`,
    );
    const text = new TextDecoder().decode(bytes);
    const at = text.indexOf(inner);
    expect(read_plain_rows(bytes, at, recorder())).toBe(at + inner.length);
    const { plain, tag_by_tag, xml } = three_readings(bytes);
    expect(plain).toEqual(tag_by_tag);
    if (plain !== null) expect(plain).toEqual(xml);
  });

  it('goes on with plain rows after a row that is not plain', () => {
    const rest = '<row r="3"><c r="A3"><v>3</v></c></row><row r="4"><c r="A4"><v>4</v></c></row>';
    const bytes = bytes_of(`${HEADER_ROW}<row r="2"><c r="A2"><f>1</f><v>1</v></c></row>${rest}`);
    const text = new TextDecoder().decode(bytes);
    const { end } = rows_span(bytes);
    expect(read_plain_rows(bytes, text.indexOf('<row r="3">'), recorder())).toBe(end);
    const { plain, tag_by_tag } = three_readings(bytes);
    expect(plain).toEqual(tag_by_tag);
  });

  it.each<[string, string]>([
    ['a plain row', '<row r="2"><c r="A2" t="s"><v>4</v></c></row>'],
    [
      'a row whose next cell is not plain',
      '<row r="2"><c r="A2" t="s"><v>4</v></c><c r="B2" t="str"><v>x</v></c></row>',
    ],
    ['a row whose next cell is not well-formed', '<row r="2"><c r="A2" t="s"><v>4</v></c><c r="B2"><v>1</c></row>'],
  ])('refuses a shared string that does not exist in %s, as the tag-by-tag reading does', (_case, row) => {
    const bytes = bytes_of(HEADER_ROW + row);
    const refused = 'refused: A cell refers to a shared string that does not exist.';
    expect(three_readings(bytes)).toEqual({ plain: refused, tag_by_tag: refused, xml: refused });
  });

  it.each<[string, string]>([
    ['plain', '<c r="B10003"><v>2</v></c>'],
    ['not plain', '<c r="B10003"><f>1</f></c>'],
    ['not well-formed', '<c r="B10003"><v>2</c>'],
  ])('stops after the rows an import can read where the rest of that row is %s', (_case, rest) => {
    const rows = Array.from({ length: 10_001 }, (_, i) => `<row r="${i + 2}"><c r="A${i + 2}"><v>${i}</v></c></row>`);
    const bytes = bytes_of(`${HEADER_ROW}${rows.join('')}<row r="10003"><c r="A10003"><v>1</v></c>${rest}</row>`);
    const { plain, tag_by_tag } = three_readings(bytes);
    expect(plain).toEqual(tag_by_tag);
    expect(plain).toMatchObject({ moreRows: true });
  });

  it('ends the reading when the handler asks', () => {
    const bytes = bytes_of(`${HEADER_ROW}<row r="2"><c r="A2"><v>2</v></c></row>`);
    const { start } = rows_span(bytes);
    const handler = { ...recorder(), plain_cell: () => true };
    expect(read_plain_rows(bytes, start, handler)).toBe(PLAIN_ROWS_STOPPED);
  });

  it('reads a row of more cells than it first makes room for', () => {
    const cells = Array.from({ length: 300 }, (_, i) => `<c><v>${i}</v></c>`).join('');
    const bytes = bytes_of(`${HEADER_ROW}<row r="2">${cells}</row>`);
    const { start, end } = rows_span(bytes);
    expect(read_plain_rows(bytes, start, recorder())).toBe(end);
    const { plain, tag_by_tag } = three_readings(bytes);
    expect(plain).toEqual(tag_by_tag);
  });
});
