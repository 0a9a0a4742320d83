// The CSV file of a financial module: the module's CSV columns as the header, then one row per
// record, every cell through `csv_cell`; lines end with a line feed, the last one without.
import type { RecordData } from '../../data/types';
import { csv_cell } from '../csv';

export const CSV_FILE_TYPE = 'text/csv;charset=utf-8';

export function financial_csv_text(columns: readonly string[], rows: readonly RecordData[]): string {
  const lines = [columns.map(csv_cell).join(',')];
  for (const data of rows) lines.push(columns.map((key) => csv_cell(data[key])).join(','));
  return lines.join('\n');
}
