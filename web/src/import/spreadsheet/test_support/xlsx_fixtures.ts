// Workbooks made in tests: a small description of sheets becomes the bytes of an .xlsx file,
// and ZIP byte edits turn it into the damaged or hostile archives a reader must refuse.
import { Deflate, deflateSync, strToU8, zipSync, type Zippable } from 'fflate';
import { crc32 } from '../zip_crc32';

export type FixtureCell =
  | string
  | number
  | boolean
  | null
  | { formula: string; value?: number }
  | { error: string }
  /** A number shown through a style: `date` (yyyy-mm-dd), `datetime` (yyyy-mm-dd hh:mm) or `time` (h:mm). */
  | { serial: number; style: 'date' | 'datetime' | 'time' | 'builtin-date' }
  | { rich: string[] }
  | { inline: string };

export interface FixtureSheet {
  name: string;
  state?: 'hidden' | 'veryHidden';
  /** Rows from `firstRow` (default 1) on; `null` cells are left out. */
  rows: FixtureCell[][];
  firstRow?: number;
  merges?: string[];
  /** The declared dimension; none when null; by default the cells written. */
  dimension?: string | null;
}

export interface FixtureOptions {
  date1904?: boolean;
  /** More archive entries, such as `xl/vbaProject.bin`. */
  extra?: Record<string, string>;
  /** Text placed before the root element of each worksheet part (e.g. a DOCTYPE). */
  sheetPrologue?: string;
}

const STYLE_INDEX = { date: 1, datetime: 2, time: 3, 'builtin-date': 4 } as const;

export function column_letters(column: number): string {
  let letters = '';
  for (let n = column; n > 0; n = Math.floor((n - 1) / 26))
    letters = String.fromCharCode(65 + ((n - 1) % 26)) + letters;
  return letters;
}

const xml_text = (text: string) =>
  text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

function cell_xml(ref: string, cell: FixtureCell, strings: string[]): string {
  if (cell === null) return '';
  if (typeof cell === 'string') {
    strings.push(`<si><t xml:space="preserve">${xml_text(cell)}</t></si>`);
    return `<c r="${ref}" t="s"><v>${strings.length - 1}</v></c>`;
  }
  if (typeof cell === 'number') return `<c r="${ref}"><v>${cell}</v></c>`;
  if (typeof cell === 'boolean') return `<c r="${ref}" t="b"><v>${cell ? 1 : 0}</v></c>`;
  if ('formula' in cell) return `<c r="${ref}"><f>${xml_text(cell.formula)}</f><v>${cell.value ?? 0}</v></c>`;
  if ('error' in cell) return `<c r="${ref}" t="e"><v>${xml_text(cell.error)}</v></c>`;
  if ('serial' in cell) return `<c r="${ref}" s="${STYLE_INDEX[cell.style]}"><v>${cell.serial}</v></c>`;
  if ('rich' in cell) {
    const runs = cell.rich.map(
      (run, i) => `<r>${i % 2 ? '<rPr><b/></rPr>' : ''}<t xml:space="preserve">${xml_text(run)}</t></r>`,
    );
    strings.push(`<si>${runs.join('')}<rPh sb="0" eb="1"><t>phonetic</t></rPh></si>`);
    return `<c r="${ref}" t="s"><v>${strings.length - 1}</v></c>`;
  }
  return `<c r="${ref}" t="inlineStr"><is><t>${xml_text(cell.inline)}</t></is></c>`;
}

function sheet_xml(sheet: FixtureSheet, strings: string[], prologue: string): string {
  const first = sheet.firstRow ?? 1;
  const width = Math.max(1, ...sheet.rows.map((row) => row.length));
  const dimension =
    sheet.dimension === undefined
      ? `A${first}:${column_letters(width)}${first + Math.max(0, sheet.rows.length - 1)}`
      : sheet.dimension;
  const rows = sheet.rows.map((row, r) => {
    const number = first + r;
    const cells = row.map((cell, c) => cell_xml(`${column_letters(c + 1)}${number}`, cell, strings)).join('');
    return `<row r="${number}">${cells}</row>`;
  });
  const merges = sheet.merges?.length
    ? `<mergeCells count="${sheet.merges.length}">${sheet.merges.map((ref) => `<mergeCell ref="${ref}"/>`).join('')}</mergeCells>`
    : '';
  return (
    `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n${prologue}` +
    '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" ' +
    'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">' +
    `${dimension === null ? '' : `<dimension ref="${dimension}"/>`}<sheetData>${rows.join('')}</sheetData>${merges}</worksheet>`
  );
}

const STYLES =
  '<?xml version="1.0" encoding="UTF-8"?>' +
  '<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">' +
  '<numFmts count="3"><numFmt numFmtId="164" formatCode="yyyy\\-mm\\-dd"/>' +
  '<numFmt numFmtId="165" formatCode="yyyy\\-mm\\-dd\\ hh:mm;@"/><numFmt numFmtId="166" formatCode="[$-409]h:mm\\ AM/PM"/></numFmts>' +
  '<cellXfs count="5"><xf numFmtId="0"/><xf numFmtId="164" applyNumberFormat="1"/><xf numFmtId="165"/>' +
  '<xf numFmtId="166"/><xf numFmtId="14"/></cellXfs></styleSheet>';

/** The entries of a workbook file with these sheets. */
export function xlsx_entries(sheets: FixtureSheet[], options: FixtureOptions = {}): Record<string, string> {
  const strings: string[] = [];
  const parts: Record<string, string> = {};
  sheets.forEach((sheet, i) => {
    parts[`xl/worksheets/sheet${i + 1}.xml`] = sheet_xml(sheet, strings, options.sheetPrologue ?? '');
  });
  const sheet_list = sheets
    .map(
      (sheet, i) =>
        `<sheet name="${xml_text(sheet.name)}" sheetId="${i + 1}"${sheet.state ? ` state="${sheet.state}"` : ''} r:id="rId${i + 1}"/>`,
    )
    .join('');
  const relations = sheets
    .map(
      (_, i) =>
        `<Relationship Id="rId${i + 1}" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet${i + 1}.xml"/>`,
    )
    .join('');
  const n = sheets.length;
  return {
    '[Content_Types].xml':
      '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>',
    '_rels/.rels':
      '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"/>',
    'xl/workbook.xml':
      '<?xml version="1.0" encoding="UTF-8"?>' +
      '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">' +
      `${options.date1904 ? '<workbookPr date1904="1"/>' : '<workbookPr/>'}<sheets>${sheet_list}</sheets></workbook>`,
    'xl/_rels/workbook.xml.rels':
      '<?xml version="1.0" encoding="UTF-8"?>' +
      `<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">${relations}` +
      `<Relationship Id="rId${n + 1}" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>` +
      `<Relationship Id="rId${n + 2}" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="/xl/styles.xml"/>` +
      '</Relationships>',
    'xl/sharedStrings.xml':
      '<?xml version="1.0" encoding="UTF-8"?>' +
      `<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="${strings.length}" uniqueCount="${strings.length}">${strings.join('')}</sst>`,
    'xl/styles.xml': STYLES,
    ...parts,
    ...options.extra,
  };
}

/** A ZIP archive of the given entries (deflated unless `stored`). */
export function zip_of(entries: Record<string, string | Uint8Array>, stored = false): Uint8Array {
  const files: Zippable = {};
  for (const [name, content] of Object.entries(entries)) {
    files[name] = [typeof content === 'string' ? strToU8(content) : content, { level: stored ? 0 : 6 }];
  }
  return zipSync(files);
}

export function build_xlsx(sheets: FixtureSheet[], options: FixtureOptions = {}): Uint8Array {
  return zip_of(xlsx_entries(sheets, options));
}

// ---- byte edits ----------------------------------------------------------------------------

export interface EntryLayout {
  name: string;
  /** Offsets of the entry's central-directory record and local header. */
  central: number;
  local: number;
}

const view_of = (bytes: Uint8Array) => new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);

/** Where each entry's records lie in an archive without a comment. */
export function archive_layout(bytes: Uint8Array): { end: number; entries: EntryLayout[] } {
  const view = view_of(bytes);
  const end = bytes.byteLength - 22;
  const count = view.getUint16(end + 10, true);
  let at = view.getUint32(end + 16, true);
  const entries: EntryLayout[] = [];
  for (let i = 0; i < count; i += 1) {
    const name_length = view.getUint16(at + 28, true);
    const name = new TextDecoder().decode(bytes.subarray(at + 46, at + 46 + name_length));
    entries.push({ name, central: at, local: view.getUint32(at + 42, true) });
    at += 46 + name_length + view.getUint16(at + 30, true) + view.getUint16(at + 32, true);
  }
  return { end, entries };
}

export function entry_layout(bytes: Uint8Array, name: string): EntryLayout {
  const found = archive_layout(bytes).entries.find((entry) => entry.name === name);
  if (!found) throw new Error(`no entry ${name}`);
  return found;
}

export function set_u16(bytes: Uint8Array, at: number, value: number): void {
  view_of(bytes).setUint16(at, value, true);
}

export function set_u32(bytes: Uint8Array, at: number, value: number): void {
  view_of(bytes).setUint32(at, value, true);
}

export function u32(bytes: Uint8Array, at: number): number {
  return view_of(bytes).getUint32(at, true);
}

/** The same archive with a comment after its end record. */
export function with_comment(bytes: Uint8Array, comment: string): Uint8Array {
  const text = strToU8(comment);
  const out = new Uint8Array(bytes.byteLength + text.byteLength);
  out.set(bytes);
  out.set(text, bytes.byteLength);
  set_u16(out, bytes.byteLength - 22 + 20, text.byteLength);
  return out;
}

/**
 * Raw deflate data that inflates to `megabytes` x 1,000,000 zero bytes, about 1 KB packed per
 * megabyte: one sync-flushed megabyte of zeros repeated (its blocks are not final and end on a
 * byte boundary), closed by an empty final block.
 */
export function zero_bomb(megabytes: number): Uint8Array {
  const parts: Uint8Array[] = [];
  const deflate = new Deflate({ level: 9 }, (chunk) => parts.push(chunk));
  deflate.push(new Uint8Array(1_000_000));
  deflate.flush(true);
  const segment = join_bytes(parts);
  const out = new Uint8Array(segment.byteLength * megabytes + 2);
  for (let i = 0; i < megabytes; i += 1) out.set(segment, i * segment.byteLength);
  out.set([0x03, 0x00], segment.byteLength * megabytes);
  return out;
}

export function join_bytes(parts: Uint8Array[]): Uint8Array {
  const out = new Uint8Array(parts.reduce((sum, part) => sum + part.byteLength, 0));
  let at = 0;
  for (const part of parts) {
    out.set(part, at);
    at += part.byteLength;
  }
  return out;
}

export interface RawEntry {
  name: string;
  /** 0 stored, 8 deflated; the data is written as given. */
  method: number;
  data: Uint8Array;
  /** The uncompressed size to declare. */
  size: number;
  /** The CRC-32 to declare (by default zero). */
  crc?: number;
}

/** A ZIP archive of entries whose data is already packed (CRCs are zero unless given). */
export function zip_raw(entries: RawEntry[]): Uint8Array {
  const locals: Uint8Array[] = [];
  const centrals: Uint8Array[] = [];
  let offset = 0;
  for (const entry of entries) {
    const name = strToU8(entry.name);
    const local = new Uint8Array(30 + name.byteLength);
    set_u32(local, 0, 0x04034b50);
    set_u16(local, 4, 20);
    set_u16(local, 8, entry.method);
    set_u32(local, 14, entry.crc ?? 0);
    set_u32(local, 18, entry.data.byteLength);
    set_u32(local, 22, entry.size);
    set_u16(local, 26, name.byteLength);
    local.set(name, 30);
    const central = new Uint8Array(46 + name.byteLength);
    set_u32(central, 0, 0x02014b50);
    set_u16(central, 4, 20);
    set_u16(central, 6, 20);
    set_u16(central, 10, entry.method);
    set_u32(central, 16, entry.crc ?? 0);
    set_u32(central, 20, entry.data.byteLength);
    set_u32(central, 24, entry.size);
    set_u16(central, 28, name.byteLength);
    set_u32(central, 42, offset);
    central.set(name, 46);
    locals.push(local, entry.data);
    centrals.push(central);
    offset += local.byteLength + entry.data.byteLength;
  }
  const directory = join_bytes(centrals);
  const end = new Uint8Array(22);
  set_u32(end, 0, 0x06054b50);
  set_u16(end, 8, entries.length);
  set_u16(end, 10, entries.length);
  set_u32(end, 12, directory.byteLength);
  set_u32(end, 16, offset);
  return join_bytes([...locals, directory, end]);
}

/** The smallest entries a workbook needs besides its worksheets, deflated. */
export function workbook_frame(): RawEntry[] {
  const frame = xlsx_entries([{ name: 'Sheet1', rows: [['a'], ['1']] }]);
  return ['[Content_Types].xml', 'xl/workbook.xml'].map((name) => {
    const text = strToU8(frame[name]);
    return { name, method: 8, data: deflateSync(text), size: text.byteLength, crc: crc32(text) };
  });
}

/**
 * A workbook whose first sheet is 100 MB of zeros packed into about 100 KB, declaring
 * `declared` bytes (by default a size within the limit, so that only inflating finds it out).
 */
export function bomb_workbook(declared = 40_000_000): Uint8Array {
  return zip_raw([
    ...workbook_frame(),
    { name: 'xl/worksheets/sheet1.xml', method: 8, data: zero_bomb(100), size: declared },
  ]);
}
