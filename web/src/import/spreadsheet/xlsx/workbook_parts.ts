// The workbook's own parts: its sheet list and date system, the relations that find each
// sheet's part, the shared strings and the cell styles that show dates.
import type { CheckedArchive } from '../precheck_xlsx_archive';
import { is_date_format } from './cell_text';
import { entry_bytes, parse_entry } from './entry_text';
import { shared_strings_of, shared_strings_of_chunks } from './shared_strings';

export interface WorkbookSheet {
  name: string;
  hidden: boolean;
  /** The archive entry of the sheet's part, or "" when the sheet is not a worksheet. */
  part: string;
}

export interface WorkbookInfo {
  sheets: WorkbookSheet[];
  date1904: boolean;
  sharedStrings: string[];
  dateStyles: boolean[];
}

const RELATION_TYPE = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/';

/** The archive path of a relation's target, relative to the folder of the part that names it. */
export function resolve_target(base_folder: string, target: string): string {
  const segments = target.startsWith('/') ? [] : base_folder.split('/').filter(Boolean);
  for (const segment of target.split('/')) {
    if (segment === '' || segment === '.') continue;
    if (segment === '..') segments.pop();
    else segments.push(segment);
  }
  return segments.join('/');
}

interface Relation {
  type: string;
  part: string;
}

async function read_relations(archive: CheckedArchive): Promise<Map<string, Relation>> {
  const relations = new Map<string, Relation>();
  if (!archive.entries.has('xl/_rels/workbook.xml.rels')) return relations;
  await parse_entry(archive, 'xl/_rels/workbook.xml.rels', {
    open: (name, attributes) => {
      if (name !== 'Relationship' || attributes.get('TargetMode') === 'External') return;
      const kind = attributes.get('Type') ?? '';
      const type = kind.startsWith(RELATION_TYPE) ? kind.slice(RELATION_TYPE.length) : '';
      relations.set(attributes.get('Id') ?? '', { type, part: resolve_target('xl', attributes.get('Target') ?? '') });
    },
  });
  return relations;
}

async function read_sheet_list(archive: CheckedArchive, relations: Map<string, Relation>) {
  const sheets: WorkbookSheet[] = [];
  let date1904 = false;
  await parse_entry(archive, 'xl/workbook.xml', {
    open: (name, attributes) => {
      if (name === 'workbookPr') {
        const system = attributes.get('date1904');
        date1904 = system === '1' || system === 'true';
      } else if (name === 'sheet') {
        const relation = relations.get(attributes.get('id') ?? '');
        const state = attributes.get('state');
        sheets.push({
          name: attributes.get('name') ?? '',
          hidden: state === 'hidden' || state === 'veryHidden',
          part: relation?.type === 'worksheet' ? relation.part : '',
        });
      }
    },
  });
  return { sheets, date1904 };
}

/** The shared strings, rich runs joined, phonetic guides left out. */
async function read_shared_strings(archive: CheckedArchive, part: string): Promise<string[]> {
  const entry = archive.entries.get(part);
  if (!entry) return [];
  const read = entry.chunks ? shared_strings_of_chunks(entry.chunks) : null;
  return read ?? shared_strings_of(await entry_bytes(archive, part));
}

/** For each cell style, whether its number format shows a date or time. */
async function read_date_styles(archive: CheckedArchive, part: string): Promise<boolean[]> {
  const styles: boolean[] = [];
  if (!archive.entries.has(part)) return styles;
  const codes = new Map<number, string>();
  const ids: number[] = [];
  let in_cell_formats = false;
  await parse_entry(archive, part, {
    open: (name, attributes) => {
      if (name === 'numFmt') codes.set(Number(attributes.get('numFmtId')), attributes.get('formatCode') ?? '');
      else if (name === 'cellXfs') in_cell_formats = true;
      else if (name === 'xf' && in_cell_formats) ids.push(Number(attributes.get('numFmtId') ?? 0));
    },
    close: (name) => {
      if (name === 'cellXfs') in_cell_formats = false;
    },
  });
  for (const id of ids) styles.push(is_date_format(id, codes.get(id)));
  return styles;
}

export async function read_workbook_info(archive: CheckedArchive): Promise<WorkbookInfo> {
  const relations = await read_relations(archive);
  const { sheets, date1904 } = await read_sheet_list(archive, relations);
  const part_of = (type: string, fallback: string) =>
    [...relations.values()].find((relation) => relation.type === type)?.part ?? fallback;
  return {
    sheets,
    date1904,
    sharedStrings: await read_shared_strings(archive, part_of('sharedStrings', 'xl/sharedStrings.xml')),
    dateStyles: await read_date_styles(archive, part_of('styles', 'xl/styles.xml')),
  };
}
