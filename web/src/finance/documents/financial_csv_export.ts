// The CSV file of a financial module: the module's CSV columns as the header, then one row per
// record, every cell through `csv_cell`; lines end with a line feed, the last one without.
import { page_module_data } from '../../data/store';
import { parse_record_data, record_text } from '../../data/catalogue';
import { csv_cell } from '../csv';

export const CSV_FILE_TYPE = 'text/csv;charset=utf-8';

/**
 * How many records an export reads at a time: few calls to the store, and a page's rows turned
 * into CSV in one turn of the page well within a frame's budget.
 */
export const EXPORT_PAGE_RECORDS = 2_500;

/** The file's text in parts, and how many records it holds. */
export interface FinancialCsvFile {
  parts: string[];
  count: number;
}

// The CSV lines of records' stored data texts, joined by line feeds.
function csv_lines(data_texts: readonly string[], columns: readonly string[]): string {
  const lines = new Array<string>(data_texts.length);
  for (let i = 0; i < data_texts.length; i += 1) {
    const raw = parse_record_data(data_texts[i]);
    lines[i] = columns.map((key) => csv_cell(record_text(raw, key))).join(',');
  }
  return lines.join('\n');
}

/**
 * The CSV file of a module's stored records in list order, read a page at a time as it is
 * written, one part per page; a value that is not text, a number or a flag is an empty cell.
 * Each next page is asked for before the page in hand is written, so that the store reads it
 * meanwhile.
 */
export async function read_financial_csv(
  workspace_id: string,
  module_id: string,
  columns: readonly string[],
  page_records: number = EXPORT_PAGE_RECORDS,
): Promise<FinancialCsvFile> {
  const parts = [columns.map(csv_cell).join(',')];
  let count = 0;
  let reading = page_module_data(workspace_id, module_id, null, page_records);
  for (;;) {
    const page = await reading;
    if (page.next !== null) reading = page_module_data(workspace_id, module_id, page.next, page_records);
    if (page.data.length > 0) {
      parts.push(`\n${csv_lines(page.data, columns)}`);
      count += page.data.length;
    }
    if (page.next === null) return { parts, count };
  }
}
