// The CSV file of a financial module: the module's CSV columns as the header, then one row per
// record, every cell through `csv_cell`; lines end with a line feed, the last one without.
import { page_module_records, type RecordsCursor } from '../../data/store';
import { parse_record_data, record_text } from '../../data/catalogue';
import { csv_cell } from '../csv';

export const CSV_FILE_TYPE = 'text/csv;charset=utf-8';

/** How many records an export reads at a time. */
export const EXPORT_PAGE_RECORDS = 1_000;

/** The file's text in parts, and how many records it holds. */
export interface FinancialCsvFile {
  parts: string[];
  count: number;
}

/**
 * The CSV file of a module's stored records in list order, read a page at a time as it is
 * written, one part per page; a value that is not text, a number or a flag is an empty cell.
 */
export async function read_financial_csv(
  workspace_id: string,
  module_id: string,
  columns: readonly string[],
  page_records: number = EXPORT_PAGE_RECORDS,
): Promise<FinancialCsvFile> {
  const parts = [columns.map(csv_cell).join(',')];
  let count = 0;
  let after: RecordsCursor | null = null;
  do {
    const page = await page_module_records(workspace_id, module_id, after, page_records);
    if (page.records.length > 0) {
      const lines = page.records.map((record) => {
        const raw = parse_record_data(record.data_json);
        return columns.map((key) => csv_cell(record_text(raw, key))).join(',');
      });
      parts.push(`\n${lines.join('\n')}`);
      count += page.records.length;
    }
    after = page.next;
  } while (after !== null);
  return { parts, count };
}
