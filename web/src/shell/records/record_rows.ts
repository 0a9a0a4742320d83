// The rows of the records page: each record with its data parsed once, and the text
// filter over them.
import { RECOVERY_TOKEN_KEY, parse_record_data, record_text } from '../../data/catalogue';
import type { ModuleRecord, RecordData } from '../../data/types';
import { next_turn } from '../../data/work_in_turns';

export interface RecordRow {
  record: ModuleRecord;
  data: RecordData;
  /** Every shown value of the data in lower case, separated so that a match never spans two values. */
  search_text: string;
}

const VALUE_SEPARATOR = '\u0000';

/** The record's data with every value as text (absent, null and non-text values read as empty). */
export function record_row_data(data_json: string): RecordData {
  const raw = parse_record_data(data_json);
  const data: RecordData = {};
  for (const key of Object.keys(raw)) data[key] = record_text(raw, key);
  return data;
}

// The values a search looks in: every field the record shows, not the form's create-once token,
// a random text no one sees (a search for "ada" or "4" would otherwise find records by it).
function searched_values(data: RecordData): string[] {
  return Object.keys(data)
    .filter((key) => key !== RECOVERY_TOKEN_KEY)
    .map((key) => data[key]);
}

export function to_record_row(record: ModuleRecord): RecordRow {
  const data = record_row_data(record.data_json);
  return { record, data, search_text: searched_values(data).join(VALUE_SEPARATOR).toLowerCase() };
}

/** How many records are turned into rows before the page may handle input again. */
export const ROWS_PER_TURN = 2_000;

/**
 * The rows of many records, made a slice at a time so that typing and clicks are handled
 * between slices; null as soon as `stop()` holds between two slices.
 */
export async function to_record_rows_in_turns(
  records: readonly ModuleRecord[],
  stop: () => boolean,
): Promise<RecordRow[] | null> {
  const rows: RecordRow[] = [];
  for (let at = 0; at < records.length; at += ROWS_PER_TURN) {
    if (at > 0) {
      await next_turn();
      if (stop()) return null;
    }
    for (const record of records.slice(at, at + ROWS_PER_TURN)) rows.push(to_record_row(record));
  }
  return rows;
}

function matches(row: RecordRow, needle: string): boolean {
  return row.search_text.includes(needle);
}

/**
 * The rows whose data holds the filter text in any value (case-insensitive, untrimmed).
 * An empty filter shows every row.
 */
export function filter_record_rows(rows: readonly RecordRow[], filter: string): readonly RecordRow[] {
  if (filter === '') return rows;
  const needle = filter.toLowerCase();
  if (needle.includes(VALUE_SEPARATOR)) return [];
  return rows.filter((row) => matches(row, needle));
}

/**
 * A filter that remembers its last answer: when the new text contains the previous one,
 * only the previous matches are searched again, so typing narrows instead of rescanning.
 */
export function create_record_filter() {
  let last_rows: readonly RecordRow[] | null = null;
  let last_filter = '';
  let last_answer: readonly RecordRow[] = [];
  return (rows: readonly RecordRow[], filter: string): readonly RecordRow[] => {
    const narrowing =
      rows === last_rows && last_filter !== '' && filter.toLowerCase().includes(last_filter.toLowerCase());
    const answer = filter_record_rows(narrowing ? last_answer : rows, filter);
    last_rows = rows;
    last_filter = filter;
    last_answer = answer;
    return answer;
  };
}
