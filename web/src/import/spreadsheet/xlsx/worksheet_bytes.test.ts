import { describe, expect, it } from 'vitest';
import { precheck_xlsx_archive } from '../precheck_xlsx_archive';
import { xlsx_entries, zip_of, type FixtureCell } from '../test_support/xlsx_fixtures';
import { entry_bytes } from './entry_text';
import { read_workbook_info } from './workbook_parts';
import { worksheet_content } from './worksheet';
import { worksheet_content_of_bytes } from './worksheet_bytes';
import { UnreadablePartError } from './xml_reader';

const SHEET = 'xl/worksheets/sheet1.xml';

/** The first sheet's bytes and the workbook's context, from fixture rows or the sheet's own text. */
async function part_of(rows: FixtureCell[][], sheet_xml?: (fixture: string) => string) {
  const entries = xlsx_entries([{ name: 'S', rows }]);
  if (sheet_xml) entries[SHEET] = sheet_xml(entries[SHEET]);
  const archive = await precheck_xlsx_archive(zip_of(entries));
  return { bytes: await entry_bytes(archive, SHEET), context: await read_workbook_info(archive) };
}

const by_xml_reader = (part: Awaited<ReturnType<typeof part_of>>) =>
  worksheet_content(new TextDecoder().decode(part.bytes), part.context);

const every_kind: FixtureCell[][] = [
  ['Name', 'Qty', 'Price', 'Since', 'At', 'Time', 'Active', 'Note', 'Formula', 'Code'],
  [
    { rich: ['Red ', 'bolt'] },
    4,
    0.1 + 0.2,
    { serial: 45000, style: 'date' },
    { serial: 45000.5, style: 'datetime' },
    { serial: 0.75, style: 'time' },
    true,
    { inline: 'café_x000D_☕' },
    { formula: 'B2*2', value: 8 },
    '00123',
  ],
  ['Nut', -3, 1e-7, { serial: 61, style: 'builtin-date' }, null, null, false, { inline: '  spaced  ' }, null, ''],
  [null, 123456789012345, 1234567890123456, 12.5, null, null, null, null, null, { error: '#N/A' }],
];

describe('reading a worksheet from its bytes', () => {
  it.each<[string, FixtureCell[][], ((xml: string) => string) | undefined]>([
    ['shared and inline strings, rich runs, numbers, dates, booleans, formulas and errors', every_kind, undefined],
    [
      'gaps in references, cells and rows without references, a row past the cells before it',
      [['a']],
      () =>
        '<?xml version="1.0"?>\n<worksheet xmlns="urn:x" xmlns:r="urn:r"><sheetData>' +
        '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="D1"><v>7</v></c><c><v>8</v></c></row>' +
        '<row><c t="b"><v>1</v></c><c/><c s="1"><v>45000</v></c></row>' +
        '<row r="9" spans="1:3"><c r="C9" t="str"><v>text</v></c><c r="B9" t="d"><v>2023-03-15T10:30:00</v></c></row>' +
        '</sheetData></worksheet>',
    ],
    [
      'prefixed names, single quotes, spaces inside tags, a byte order mark and self-closing cells',
      [['a']],
      () =>
        "\uFEFF<?xml version='1.0'?><x:worksheet xmlns:x='urn:x'><x:dimension ref='A1:C3' />" +
        "<x:sheetData><x:row r='1' ><x:c r='A1' t='s' ><x:v > 0 </x:v ></x:c><x:c r='B1' s='0'/>" +
        "<x:c r='C1' t='inlineStr'><x:is><x:r><x:t xml:space='preserve'> é </x:t></x:r><x:rPh><x:t>no</x:t></x:rPh></x:is></x:c>" +
        '</x:row></x:sheetData><x:mergeCells><x:mergeCell ref="A3:B3"/></x:mergeCells></x:worksheet>',
    ],
    [
      'numbers written unusually: spaces, a plus sign, leading zeros, an exponent, text',
      [['a']],
      () =>
        '<worksheet><sheetData><row r="1">' +
        '<c r="A1"><v> 12 </v></c><c r="B1"><v>+5</v></c><c r="C1"><v>007</v></c><c r="D1"><v>1E3</v></c>' +
        '<c r="E1"><v>abc</v></c><c r="F1"><v></v></c><c r="G1" t="x"><v>3</v></c><c r="H1" s="" t="n"><v>9</v></c>' +
        '</row></sheetData></worksheet>',
    ],
    [
      'inline texts starting with U+FEFF, short and long',
      [
        ['a', 'b'],
        [{ inline: '\uFEFFmark' }, { inline: `\uFEFF${'x'.repeat(30)}` }],
      ],
      undefined,
    ],
  ])('reads %s as the XML reader does', async (_case, rows, sheet_xml) => {
    const part = await part_of(rows, sheet_xml);
    const content = worksheet_content_of_bytes(part.bytes, part.context);
    expect(content).not.toBeNull();
    expect(content).toEqual(by_xml_reader(part));
  });

  it('stops after the rows an import can read, as the XML reader does', async () => {
    const rows: FixtureCell[][] = [['n'], ...Array.from({ length: 10_010 }, (_, i) => [i])];
    const part = await part_of(rows);
    const content = worksheet_content_of_bytes(part.bytes, part.context);
    expect(content?.moreRows).toBe(true);
    expect(content?.cells.size).toBe(10_002);
    expect(content).toEqual(by_xml_reader(part));
  });

  it.each<[string, (xml: string) => string]>([
    ['an entity in a text', (xml) => xml.replace('<v>1</v>', '<v>&#49;</v>')],
    ['an entity in an attribute', (xml) => xml.replace('<sheetData>', '<sheetData><row r="&#49;"/>')],
    ['a comment', (xml) => xml.replace('<sheetData>', '<sheetData><!-- note -->')],
    ['a CDATA section', (xml) => xml.replace('<v>1</v>', '<v><![CDATA[1]]></v>')],
    ['a document type', (xml) => xml.replace('?>', '?><!DOCTYPE worksheet>')],
    ['a processing instruction inside', (xml) => xml.replace('<sheetData>', '<sheetData><?pi x?>')],
    ['a name past ASCII', (xml) => xml.replace('<sheetData>', '<sheetData><é/>')],
    ['a mismatched closing tag', (xml) => xml.replace('</sheetData>', '</row></sheetData>')],
    ['an element left open', (xml) => xml.replace('</worksheet>', '')],
    ['a repeated attribute', (xml) => xml.replace('<c r="A2"', '<c r="A2" r="A2"')],
    ['text outside the root', (xml) => `${xml}x`],
    ['two roots', (xml) => `${xml}<worksheet/>`],
  ])('leaves a part with %s to the XML reader', async (_case, edit) => {
    const part = await part_of([['a'], [1]], edit);
    expect(worksheet_content_of_bytes(part.bytes, part.context)).toBeNull();
  });

  it('refuses a cell whose shared string does not exist, as the XML reader does', async () => {
    const part = await part_of([['a'], ['b']], (xml) => xml.replace('<v>1</v>', '<v>9</v>'));
    const refusal = new UnreadablePartError('A cell refers to a shared string that does not exist.');
    expect(() => by_xml_reader(part)).toThrow(refusal);
    expect(() => worksheet_content_of_bytes(part.bytes, part.context)).toThrow(refusal);
  });
});
