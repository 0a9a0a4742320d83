// The worker's whole task: check the archive, read the workbook, and answer each visible
// worksheet as a table or with the sentence that refused it.
import { precheck_xlsx_archive } from '../precheck_xlsx_archive';
import { pack_table, type WorkbookReply } from '../packed_table';
import { IMPORT_LIMITS, type ReadSheet, type WorkbookReadResult } from '../sheet_table';
import { check_worksheet } from './check_worksheet';
import { read_workbook_info } from './workbook_parts';
import { read_worksheet } from './worksheet';
import { DoctypeRefusal, UnreadablePartError } from './xml_reader';

export const TOO_MANY_WORKSHEETS_MESSAGE = 'Use a workbook with at most 20 worksheets.';
export const NO_VISIBLE_WORKSHEETS_MESSAGE = 'The workbook has no visible worksheets.';
export const WORKSHEET_UNREADABLE_MESSAGE = 'This worksheet could not be read.';
export const WORKBOOK_UNREADABLE_MESSAGE = 'Could not read this workbook. Save it as .xlsx or CSV and try again.';

/**
 * Every deflated part is kept as the chunks it was inflated in: the worksheet and shared strings
 * readers read them so, and a part read whole is joined when it is read (one that is never read,
 * such as a picture, is never copied).
 */
const KEEP_EVERY_PART_IN_CHUNKS = () => true;

/**
 * Reads a workbook; a refusal of the whole workbook is thrown with its sentence. Each row gets a new
 * record id, or with `with_ids` false an empty one.
 */
export async function read_workbook(bytes: Uint8Array, with_ids = true): Promise<ReadSheet[]> {
  const archive = await precheck_xlsx_archive(bytes, KEEP_EVERY_PART_IN_CHUNKS);
  let info;
  try {
    info = await read_workbook_info(archive);
  } catch (error) {
    if (error instanceof DoctypeRefusal) throw error;
    throw new Error(WORKBOOK_UNREADABLE_MESSAGE);
  }
  if (info.sheets.length > IMPORT_LIMITS.worksheets) throw new Error(TOO_MANY_WORKSHEETS_MESSAGE);
  const visible = info.sheets.filter((sheet) => !sheet.hidden && sheet.part !== '');
  if (visible.length === 0) throw new Error(NO_VISIBLE_WORKSHEETS_MESSAGE);

  const sheets: ReadSheet[] = [];
  for (const sheet of visible) {
    try {
      const content = await read_worksheet(archive, sheet.part, info);
      sheets.push({ name: sheet.name, table: check_worksheet(content, with_ids) });
    } catch (error) {
      if (error instanceof DoctypeRefusal) throw error;
      const refusal = error instanceof Error && !(error instanceof UnreadablePartError) ? error.message : '';
      sheets.push({ name: sheet.name, error: refusal || WORKSHEET_UNREADABLE_MESSAGE });
    }
  }
  return sheets;
}

/** The reply for a workbook's bytes: never throws. */
export async function workbook_read_result(bytes: Uint8Array, with_ids = true): Promise<WorkbookReadResult> {
  try {
    return { sheets: await read_workbook(bytes, with_ids) };
  } catch (error) {
    if (error instanceof DoctypeRefusal) return { error: WORKBOOK_UNREADABLE_MESSAGE };
    return { error: error instanceof Error && error.message ? error.message : WORKBOOK_UNREADABLE_MESSAGE };
  }
}

/**
 * The worker's reply for a workbook's bytes, each table packed (its rows get their ids on the page,
 * as they are unpacked), with the buffers to hand over with it. Never throws.
 */
export async function workbook_reply(bytes: Uint8Array): Promise<{ reply: WorkbookReply; transfer: ArrayBuffer[] }> {
  const result = await workbook_read_result(bytes, false);
  if ('error' in result) return { reply: result, transfer: [] };
  const transfer: ArrayBuffer[] = [];
  const sheets = result.sheets.map((sheet) => {
    if ('error' in sheet) return sheet;
    const { packed, transfer: buffers } = pack_table(sheet.table);
    transfer.push(...buffers);
    return { name: sheet.name, packed };
  });
  return { reply: { sheets }, transfer };
}
