// The records of a module that may hold a searched text in one of their values, for a list's
// search box: never fewer than those that do, so that the caller, judging each by its own rule,
// finds exactly the records a search over the whole module finds. On the desktop the database
// leaves out, in one pass over the module's rows (in the order of its list), every record whose
// stored text cannot hold the search; in the browser the module is in memory already and is
// answered as it stands.
import type { ModuleRecord } from '../types';
import * as browser from './browser';
import { load_local_database } from './desktop';

// Characters a value holds as they are in the record's JSON text, whatever wrote it: printable
// ASCII but the quote, the backslash and the slash, which a writer may escape.
const KEPT_AS_WRITTEN = /[\x20-\x21\x23-\x2e\x30-\x5b\x5d-\x7e]+/g;
// A search made only of these may lie inside a number's text, which a number stored as a JSON
// number may show otherwise than it is written ("1e-7" for 0.0000001).
const NUMBER_TEXT = /^[0-9.e+-]+$/;

/** The LIKE pattern of a piece of lower-case ASCII text, anywhere in a text. */
function anywhere(piece: string): string {
  return `%${piece.replace(/[\\%_]/g, (c) => `\\${c}`)}%`;
}

/**
 * The SQL condition (with its bound values) met by every record whose data holds `needle`
 * (lower case) in a value as the page reads it: each piece of the search kept as written must
 * be in the stored text (LIKE compares ASCII letters without case), unless the stored text holds
 * characters outside ASCII or escapes them (a value's letter may then lower-case to the search's),
 * or, for a search that may lie in a number's text, holds a number.
 */
export function may_hold_condition(needle: string): { sql: string; values: string[] } | null {
  const pieces = needle.match(KEPT_AS_WRITTEN) ?? [];
  if (pieces.length === 0) return null;
  const alternatives = [
    `(${pieces.map(() => "data_json LIKE ? ESCAPE '\\'").join(' AND ')})`,
    'length(CAST(data_json AS BLOB)) <> length(data_json)',
    "instr(data_json, '\\u') > 0",
  ];
  if (NUMBER_TEXT.test(needle)) {
    alternatives.push(
      "(json_valid(data_json) AND EXISTS (SELECT 1 FROM json_each(data_json) WHERE type IN ('integer', 'real')))",
    );
  }
  return { sql: `(${alternatives.join(' OR ')})`, values: pieces.map(anywhere) };
}

export async function desktop_search_candidates(
  workspace_id: string,
  module_id: string,
  needle: string,
): Promise<ModuleRecord[]> {
  const condition = may_hold_condition(needle);
  const db = await load_local_database();
  return db.select<ModuleRecord>(
    `SELECT * FROM module_records WHERE workspace_id = ? AND module_id = ?${condition ? ` AND ${condition.sql}` : ''} ORDER BY updated_at DESC, rowid DESC`,
    [workspace_id, module_id, ...(condition?.values ?? [])],
  );
}

export function browser_search_candidates(workspace_id: string, module_id: string): Promise<ModuleRecord[]> {
  return browser.list_module_records(workspace_id, module_id);
}
