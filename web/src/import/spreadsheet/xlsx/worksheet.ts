// Reads one worksheet part: the declared dimension, every cell with content up to the rows
// an import can use (noting whether more follow), merges, formulas and error cells. The common
// form of a part is read straight from its bytes, or from the chunks the archive check kept them
// in; any other is decoded and read by the XML reader.
import type { CheckedArchive } from '../precheck_xlsx_archive';
import { cell_text, type CellTextContext, type RawCell } from './cell_text';
import { parse_cell_reference, parse_range } from './cell_reference';
import { entry_bytes } from './entry_text';
import { worksheet_content_of_bytes, worksheet_content_of_chunks } from './worksheet_bytes';
import { read_xml } from './xml_reader';
import { SheetCells, type WorksheetContent } from './sheet_cells';

export type { WorksheetContent } from './sheet_cells';

export async function read_worksheet(
  archive: CheckedArchive,
  part: string,
  context: CellTextContext,
): Promise<WorksheetContent> {
  const chunks = archive.entries.get(part)?.chunks;
  const content = chunks ? worksheet_content_of_chunks(chunks, context) : null;
  if (content) return content;
  const bytes = await entry_bytes(archive, part);
  return (
    worksheet_content_of_bytes(bytes, context) ?? worksheet_content(new TextDecoder('utf-8').decode(bytes), context)
  );
}

/** The content of a worksheet part's text. */
export function worksheet_content(xml: string, context: CellTextContext): WorksheetContent {
  const sheet = new SheetCells();
  let row = 0;
  let column = 0;
  // The cell being read, one object for every cell: its text is taken when it closes.
  const cell: RawCell = { type: '', style: -1, value: '', inline: '' };
  let in_cell = false;
  let has_value = false;
  let formula = false;
  let capture: 'value' | 'inline' | null = null;
  let phonetic = 0;

  const end_cell = () => {
    if (!in_cell) return;
    in_cell = false;
    if (!(has_value || formula)) return;
    if (sheet.note(row, column, formula, cell.type === 'e')) sheet.keep(row, column, cell_text(cell, context));
  };

  read_xml(
    xml,
    {
      open: (name, attributes) => {
        switch (name) {
          case 'dimension':
            sheet.declared = parse_range(attributes.get('ref') ?? '');
            break;
          case 'row': {
            const number = Number(attributes.get('r'));
            row = Number.isInteger(number) && number > 0 ? number : row + 1;
            column = 0;
            break;
          }
          case 'c': {
            const reference = attributes.get('r');
            const position = reference ? parse_cell_reference(reference) : null;
            if (position) {
              row = position.row;
              column = position.column;
            } else {
              column += 1;
            }
            const style = Number(attributes.get('s') ?? -1);
            cell.type = attributes.get('t') ?? '';
            cell.style = Number.isInteger(style) ? style : -1;
            cell.value = '';
            cell.inline = '';
            in_cell = true;
            has_value = false;
            formula = false;
            break;
          }
          case 'f':
            if (in_cell) formula = true;
            break;
          case 'v':
            if (in_cell) {
              has_value = true;
              capture = 'value';
            }
            break;
          case 'is':
            if (in_cell) has_value = true;
            break;
          case 'rPh':
            phonetic += 1;
            break;
          case 't':
            if (in_cell && phonetic === 0) capture = 'inline';
            break;
          case 'mergeCell':
            sheet.content.merged = true;
            break;
        }
      },
      close: (name) => {
        if (name === 'v' || name === 't') capture = null;
        else if (name === 'rPh') phonetic -= 1;
        else if (name === 'c') end_cell();
      },
      text: (text) => {
        if (!in_cell || capture === null) return;
        if (capture === 'value') cell.value += text;
        else cell.inline += text;
      },
    },
    () => sheet.content.moreRows,
  );
  return sheet.finish();
}
