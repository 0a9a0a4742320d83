// Finding the record to choose (the customer to link, the stock item of a parts line) by what is
// typed, a page of matches at a time, without reading the module whole. On the desktop each
// search is one read of the module's rows in list order (the index of the business's module by
// update time) that stops once it has the matches it shows; elsewhere the store's list is
// searched as it stands.
import { list_module_records, load_local_database, uses_local_database } from './store';
import { contains_pattern } from './store/queries';
import { parse_record_data } from './catalogue';
import type { ModuleRecord, RecordData } from './types';

/** How many matching records a chooser shows at a time. */
export const SHOWN_CHOICES = 50;

/** One record a chooser offers: the record, its data and what the chooser shows for it. */
export interface RecordChoice {
  record: ModuleRecord;
  data: RecordData;
  label: string;
}

export interface ChoiceMatches {
  /** The first matches, in the order of the module's list. */
  shown: readonly RecordChoice[];
  /** Whether more records match than are shown. */
  more: boolean;
}

/** What a chooser searches: the fields whose text holds what is typed, and the label it shows. */
export interface ChoiceSearch {
  module_id: string;
  /** The fields the label is made of (code-written keys of the records' data). */
  fields: readonly string[];
  label: (data: RecordData) => string;
}

/** A text for searching: accents dropped, lower case. */
export function fold_choice_text(text: string): string {
  return text
    .normalize('NFD')
    .replace(/\p{Mn}/gu, '')
    .toLocaleLowerCase();
}

/** The words typed, folded; none when nothing but blanks is typed. */
export function choice_words(query: string): string[] {
  return fold_choice_text(query).split(/\s+/u).filter(Boolean);
}

/** Whether a label holds every word (in any case, with or without accents). */
export function label_matches(label: string, words: readonly string[]): boolean {
  const folded = fold_choice_text(label);
  return words.every((word) => folded.includes(word));
}

const FIELD_KEY = /^[A-Za-z0-9_]+$/u;
// The rows read at a time while looking for the matches to show.
const CANDIDATE_PAGE = 200;

// The LIKE pattern of a word for labels written in ASCII: letters compare without case.
// A label with other characters (an accented name) is compared with every letter that may carry
// an accent left open, and then judged on its folded text here.
function loose_pattern(word: string): string {
  return contains_pattern(word.replace(/[aceinouyszgldrtk]/gu, '\u0080'));
}

/** The records whose label holds every word typed, the first `limit` of them in list order. */
export async function search_record_choices(
  workspace_id: string,
  search: ChoiceSearch,
  query: string,
  limit: number = SHOWN_CHOICES,
): Promise<ChoiceMatches> {
  const words = choice_words(query);
  const shown: RecordChoice[] = [];
  const take = (record: ModuleRecord): boolean => {
    const data = parse_record_data(record.data_json);
    const label = search.label(data);
    if (!label_matches(label, words)) return true;
    if (shown.length === limit) return false;
    shown.push({ record, data, label });
    return true;
  };
  if (!uses_local_database()) {
    for (const record of await list_module_records(workspace_id, search.module_id)) {
      if (!take(record)) return { shown, more: true };
    }
    return { shown, more: false };
  }
  for (const key of search.fields) if (!FIELD_KEY.test(key)) throw new Error(`Unknown field ${key}.`);
  // The fields' texts side by side: a label made of them holds a word only when this does.
  const searched = search.fields
    .map((key) => `COALESCE(CAST(json_extract(data_json, '$.${key}') AS TEXT), '')`)
    .join(" || ' ' || ");
  const text = `(CASE WHEN json_valid(data_json) THEN ${searched} ELSE '' END)`;
  const conditions: string[] = [];
  const values: unknown[] = [workspace_id, search.module_id];
  for (const word of words) {
    conditions.push(
      `(${text} LIKE ? ESCAPE '\\' OR (length(CAST(${text} AS BLOB)) <> length(${text}) AND ${text} LIKE ? ESCAPE '\\'))`,
    );
    values.push(contains_pattern(word), loose_pattern(word));
  }
  const where = conditions.length > 0 ? ` AND ${conditions.join(' AND ')}` : '';
  const db = await load_local_database();
  for (let offset = 0; ; offset += CANDIDATE_PAGE) {
    const page = await db.select<ModuleRecord>(
      `SELECT * FROM module_records WHERE workspace_id = ? AND module_id = ?${where} ORDER BY updated_at DESC LIMIT ? OFFSET ?`,
      [...values, CANDIDATE_PAGE, offset],
    );
    for (const record of page) if (!take(record)) return { shown, more: true };
    if (page.length < CANDIDATE_PAGE) return { shown, more: false };
  }
}
