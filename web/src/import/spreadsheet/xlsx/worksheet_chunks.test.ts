import { describe, expect, it } from 'vitest';
import { METHOD_DEFLATED, type CheckedArchive } from '../precheck_xlsx_archive';
import { SHEET_CONTEXT, SHEET_HEAD } from '../test_support/worksheet_parts';
import { read_worksheet, worksheet_content } from './worksheet';
import { worksheet_content_of_bytes, worksheet_content_of_chunks } from './worksheet_bytes';
import { UnreadablePartError } from './xml_reader';

const context = SHEET_CONTEXT;
const HEAD = SHEET_HEAD;
const TAIL = '</sheetData><mergeCells count="1"><mergeCell ref="A9:B9"/></mergeCells></worksheet>';
const sheet = (rows: string, head = HEAD, tail = TAIL) => new TextEncoder().encode(`${head}${rows}${tail}`);

const PLAIN_ROWS =
  '<row r="1" spans="1:3"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c></row>' +
  '<row r="2"><c r="A2" t="s"><v>2</v></c><c r="B2"><v>4</v></c><c r="C2" s="1"><v>45000</v></c></row>' +
  '<row r="3"/><row r="4"><c r="A4" t="s"><v>3</v></c><c r="B4" t="n"><v>0.25</v></c><c r="C4"></c></row>';

/** The part cut into chunks of `size` bytes (the last one shorter). */
function chunks_of(bytes: Uint8Array, size: number): Uint8Array[] {
  const chunks: Uint8Array[] = [];
  for (let at = 0; at < bytes.length; at += size) chunks.push(bytes.slice(at, at + size));
  return chunks;
}

/** A reading's content, or the sentence of the refusal it threw. */
function outcome(read: () => unknown): unknown {
  try {
    return read();
  } catch (error) {
    return error instanceof UnreadablePartError ? `refused: ${error.message}` : error;
  }
}

const SIZES = [1, 2, 3, 7, 64, 500, 4096];

describe('reading a worksheet from the chunks it was inflated in', () => {
  it.each<[string, Uint8Array]>([
    ['plain rows with shared strings, numbers, a date, an empty row and cell', sheet(PLAIN_ROWS)],
    [
      'rows that are not plain: inline strings, a formula, an error, spaces, booleans, a phonetic guide',
      sheet(
        '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="inlineStr"><is><r><t xml:space="preserve"> é </t></r>' +
          '<rPh><t>no</t></rPh></is></c></row>\n<row r="2" ><c r="A2"><f>B2*2</f><v>8</v></c><c r="B2" t="e"><v>#N/A</v></c>' +
          '<c r="C2" t="b"><v>1</v></c></row><row r="3"><c r="A3" t="str"><v>a b</v></c></row>',
      ),
    ],
    [
      'prefixed names, single quotes and a byte order mark',
      sheet(
        "<x:row r='1'><x:c r='A1' t='s'><x:v>2</x:v></x:c></x:row><x:row r='2'><x:c r='A2'><x:v>7</x:v></x:c></x:row>",
        "\uFEFF<?xml version='1.0'?><x:worksheet xmlns:x='urn:x'><x:sheetData>",
        '</x:sheetData></x:worksheet>',
      ),
    ],
    [
      'rows without references and cells out of order',
      sheet(
        '<row><c r="C1"><v>3</v></c><c r="A1"><v>1</v></c></row><row><c><v>5</v></c><c/><c s="1"><v>61</v></c></row>',
      ),
    ],
  ])('reads %s as it reads the part whole, at every cut', (_case, bytes) => {
    const whole = worksheet_content_of_bytes(bytes, context);
    expect(whole).not.toBeNull();
    for (const size of [...SIZES, bytes.length]) {
      expect(worksheet_content_of_chunks(chunks_of(bytes, size), context), `chunks of ${size}`).toEqual(whole);
    }
  });

  it('reads cells of every kind, cut at every place, as the XML reader reads the part', () => {
    const bytes = sheet(
      '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="C1" t="s"><v>1</v></c><c r="B1"><v>999999999999999</v></c></row>' +
        '<row r="2"><c r="B2"><v>1000000000000000</v></c><c><v>007</v></c><c r="A2" s="1"><v>45000</v></c></row>' +
        '<row r="3"><c r="A3" t="inlineStr"><is><t>in line</t></is></c><c r="B3"><f>A2+1</f><v>45001</v></c>' +
        '<c r="C3" t="str"><f>A1</f><v>Name</v></c></row>' +
        '<row r="4"><c r="D4" t="s"><v>3</v></c><c><v>0.5</v></c><c r="A4" t="n"><v>12</v></c></row>',
    );
    const expected = worksheet_content(new TextDecoder().decode(bytes), context);
    expect(expected.cells).toEqual(
      new Map([
        [1, ['Name', '999999999999999', 'Qty']],
        [2, ['2023-03-15', '1000000000000000', '7']],
        [3, ['in line', '45001', 'Name']],
        [4, ['12', , , ' nut ', '0.5']],
      ]),
    );
    expect(worksheet_content_of_bytes(bytes, context)).toEqual(expected);
    for (let size = 1; size <= bytes.length; size += 1) {
      expect(worksheet_content_of_chunks(chunks_of(bytes, size), context), `chunks of ${size}`).toEqual(expected);
    }
  });

  it('stops after the rows an import reads, whatever follows them', () => {
    const rows = Array.from({ length: 10_010 }, (_, i) => `<row r="${i + 1}"><c r="A${i + 1}"><v>${i}</v></c></row>`);
    const bytes = sheet(`${rows.join('')}<row r="x"><c <<`, HEAD, '');
    const whole = worksheet_content_of_bytes(bytes, context);
    expect(whole?.moreRows).toBe(true);
    for (const size of [7, 500, 65_536]) {
      expect(worksheet_content_of_chunks(chunks_of(bytes, size), context), `chunks of ${size}`).toEqual(whole);
    }
  });

  it('refuses a cell that refers to a shared string that does not exist, as the part read whole does', () => {
    const bytes = sheet('<row r="1"><c r="A1" t="s"><v>0</v></c></row><row r="2"><c r="A2" t="s"><v>9</v></c></row>');
    for (const size of [...SIZES, bytes.length]) {
      expect(outcome(() => worksheet_content_of_chunks(chunks_of(bytes, size), context))).toBe(
        'refused: A cell refers to a shared string that does not exist.',
      );
    }
  });

  it.each<[string, Uint8Array]>([
    ['a document type', sheet(PLAIN_ROWS, '<?xml version="1.0"?><!DOCTYPE worksheet><worksheet><sheetData>')],
    ['an unclosed root', sheet(PLAIN_ROWS, HEAD, '</sheetData>')],
    ['a reference in a value', sheet('<row r="1"><c r="A1" t="str"><v>a &amp; b</v></c></row>')],
  ])('leaves a part with %s to the XML reader, as the part read whole does', (_case, bytes) => {
    expect(worksheet_content_of_bytes(bytes, context)).toBeNull();
    for (const size of [...SIZES, bytes.length]) {
      expect(worksheet_content_of_chunks(chunks_of(bytes, size), context), `chunks of ${size}`).toBeNull();
    }
  });

  it.each<[string, Uint8Array]>([
    [
      'a row tag inside a cell',
      sheet(
        '<row r="1"><c r="A1"><v>1</v><row r="5"/></c><c r="B1"><v>2</v></c></row><row r="2"><c r="A2"><v>3</v></c></row>',
      ),
    ],
    ['a declaration that holds "<row"', sheet(PLAIN_ROWS, '<?xml version="1.0" x="<row "?><worksheet><sheetData>')],
  ])('answers the same or leaves the part to be read whole for %s', (_case, bytes) => {
    const whole = worksheet_content_of_bytes(bytes, context);
    expect(whole).not.toBeNull();
    const outcomes = [...SIZES, bytes.length].map((size) =>
      worksheet_content_of_chunks(chunks_of(bytes, size), context),
    );
    for (const chunked of outcomes) if (chunked !== null) expect(chunked).toEqual(whole);
    expect(outcomes).toContain(null);
  });

  it('reads a part whose chunks it leaves by joining them, as the part read whole', async () => {
    const bytes = sheet('<row r="1"><c r="A1"><v>1</v><row r="5"/></c><c r="B1"><v>2</v></c></row>');
    const chunks = chunks_of(bytes, 7);
    expect(worksheet_content_of_chunks(chunks, context)).toBeNull();
    const part = 'xl/worksheets/sheet1.xml';
    const archive: CheckedArchive = {
      bytes: new Uint8Array(0),
      entries: new Map([
        [part, { name: part, method: METHOD_DEFLATED, dataStart: 0, compressedSize: 0, size: bytes.length, chunks }],
      ]),
    };
    expect(await read_worksheet(archive, part, context)).toEqual(worksheet_content_of_bytes(bytes, context));
  });
});
