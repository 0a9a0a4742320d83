// Document numbers that a file would repeat: against the module's stored records and earlier
// rows of the same file, compared trimmed and without letter case. One pass over a Set.
import type { RecordData } from '../../data/types';

function folded_number(data: RecordData): string {
  const value = data.number;
  return typeof value === 'string' ? value.trim().toLowerCase() : '';
}

/** Each repeated number once, as trimmed in the file, in order of first repetition. */
export function duplicate_document_numbers(rows: readonly RecordData[], existing: readonly RecordData[]): string[] {
  const seen = new Set<string>();
  for (const data of existing) {
    const number = folded_number(data);
    if (number !== '') seen.add(number);
  }
  const reported = new Set<string>();
  const duplicates: string[] = [];
  for (const data of rows) {
    const number = folded_number(data);
    if (number === '') continue;
    if (!seen.has(number)) {
      seen.add(number);
    } else if (!reported.has(number)) {
      reported.add(number);
      duplicates.push(data.number.trim());
    }
  }
  return duplicates;
}

/** "Duplicate document number(s): a, b, … and <k> more. No records were imported." */
export function duplicate_numbers_message(duplicates: readonly string[]): string {
  const shown = duplicates.slice(0, 5).join(', ');
  const more = duplicates.length > 5 ? ` and ${duplicates.length - 5} more` : '';
  const noun = duplicates.length === 1 ? 'Duplicate document number' : 'Duplicate document numbers';
  return `${noun}: ${shown}${more}. No records were imported.`;
}
