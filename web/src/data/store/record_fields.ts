// Reads of a few fields of many records, for the pages that show figures over a whole module
// (the owner's dashboard, the reports, the global search): each record comes with only the
// fields asked for, a read may leave out records the caller would discard anyway, and counts
// and sums of plain records come added up by group. What a read answers is defined here, with
// the browser back end's answer; the desktop back end answers the same through SQL
// (record_fields_sql.ts).
import type { ModuleRecord, RecordData } from '../types';
import { exact_integer, exact_sum, type ExactInteger } from '../exact_integer';
import { read_record_store } from './record_store';

/** A record with only the fields asked for. */
export interface RecordFields {
  id: string;
  created_at: string;
  updated_at: string;
  /**
   * The fields asked for that the record holds as a text, a number or a boolean, as stored (any
   * reader of those fields reads them as from the whole data); null when the record's data is
   * not a JSON object.
   */
  data: RecordData | null;
}

/**
 * Records a read may leave out. Each rule only ever leaves out records a caller with the rule
 * named discards; a read may still answer some of those, and the caller applies its own rule to
 * what it gets.
 */
export interface FieldsNarrowing {
  /**
   * Leaves out records whose `status` is a text that, trimmed and with its letters A to Z in
   * lower case, is one of these (lower-case) values. For values without the letter k that is
   * the same as lower-casing every letter.
   */
  status_not_in?: readonly string[];
  /**
   * Leaves out records whose `created_at` is a moment of the store's own form
   * (`YYYY-MM-DDTHH:MM:SS.sssZ`) earlier than this one (of the same form).
   */
  created_since?: string;
  /**
   * Leaves out records whose paid amount (the text of `paid`) and owed amount (the text of the
   * first of `owed` that holds more than white space) are both plain decimals (see
   * `plain_decimal_hundredths`), the paid one at least the owed one.
   */
  settled?: { paid: string; owed: readonly string[] };
}

/** What a summary adds up: groups by some fields, and sums of others. */
export interface SummaryRequest {
  /** Records are grouped by the text of each of these fields. */
  group_by?: readonly string[];
  /** ...and by whether each of these holds a text with more than white space. */
  filled?: readonly string[];
  /** Each sum adds the first of its fields that holds more than white space, as a plain decimal. */
  sums?: readonly (readonly string[])[];
  /** Groups by each `group_by` text with white space trimmed off both ends, an empty text as none. */
  trimmed?: boolean;
  /**
   * For a caller that keeps only the groups with the largest first sum: only the groups whose
   * first sum is among the `count` largest (with every group tied with the last of them), and
   * those whose first value is none or one of `keep`, are answered; every group is answered when
   * any record is left to the caller. The summary's `totals` then add up every group.
   */
  top?: { count: number; keep?: readonly string[] };
  /** Each group also tells its most recently updated record (not with `top`). */
  newest?: boolean;
  /**
   * Each group also adds up, record by record, how much the record's sum at index `of` exceeds
   * its sum at index `over`, where it does (not with `top`): what is owed beyond what is paid.
   */
  excess?: { of: number; over: number };
}

/** The count and sums of every plain record, whether or not its group was answered. */
export interface SummaryTotals {
  count: number;
  /** Each sum, in hundredths. */
  sums: ExactInteger[];
}

/** The plain records of one group. */
export interface RecordGroup {
  /** The text of each `group_by` field, null where there is none. */
  values: (string | null)[];
  /** Whether each `filled` field holds a text with more than white space. */
  filled: boolean[];
  count: number;
  /** Each sum, in hundredths (a number while it is a safe integer, see exact_integer.ts). */
  sums: ExactInteger[];
  /** With `newest`: the group's most recently updated record (then the larger id). */
  newest?: { updated_at: string; id: string };
  /** With `excess`: the excess added up, in hundredths. */
  excess?: ExactInteger;
}

/**
 * A summary: the plain records added up by group, and every other record the narrowing kept,
 * with the fields named, for the caller to read by its own rules. A record is plain when its
 * data is JSON, every field named holds a text that does not begin with "[" or "{" (or nothing),
 * and every sum's text is a plain decimal or there is none.
 */
export interface RecordSummary {
  /** In the order of their values. */
  groups: RecordGroup[];
  /** Most recently updated first. */
  others: RecordFields[];
  /** With `top` only. */
  totals?: SummaryTotals;
}

/** A value of a record's field as a page of values holds it: a text, a number or a boolean, else null. */
export type FieldValue = string | number | boolean | null;

/**
 * A page of a module's records with the values of a few fields, each in the order of the fields
 * asked (null for a record whose data is not an object), in an order of the back end's own that
 * stays the same from one page to the next, and where the next page starts.
 */
export interface RecordValuesPage {
  rows: { id: string; values: FieldValue[] | null }[];
  /** What to read the next page after, or null when no records follow this page. */
  next: string | null;
}

/** The reads of a few fields, as each back end answers them. */
export interface RecordFieldsReads {
  /** The fields of the module's records kept by the narrowing, newest change first, up to the limit. */
  read_record_fields(
    workspace_id: string,
    module_id: string,
    fields: readonly string[],
    narrowing: FieldsNarrowing,
    limit?: number,
  ): Promise<RecordFields[]>;
  /** The counts and sums of the records kept by the narrowing, by group. */
  summarize_records(
    workspace_id: string,
    module_id: string,
    request: SummaryRequest,
    narrowing: FieldsNarrowing,
  ): Promise<RecordSummary>;
  /** The page of records after the position (null: the first page), with the values of the fields. */
  page_record_values(
    workspace_id: string,
    module_id: string,
    fields: readonly string[],
    after: string | null,
    limit: number,
  ): Promise<RecordValuesPage>;
}

const FIELD_NAME = /^[A-Za-z_][A-Za-z0-9_]*$/;

/** The first field name that is not a plain name (letters, digits, underscores), or undefined. */
export function bad_field_name(fields: readonly string[]): string | undefined {
  return fields.find((field) => !FIELD_NAME.test(field));
}

/** The white space JavaScript's `trim` takes off (the desktop's SQL trims the same). */
export const TRIMMED_SPACE_CODES = [
  9, 10, 11, 12, 13, 32, 160, 5760, 8192, 8193, 8194, 8195, 8196, 8197, 8198, 8199, 8200, 8201, 8202, 8232, 8233, 8239,
  8287, 12288, 65279,
];

/** A moment of the store's own form: its text order is the order of time. */
export const STORE_MOMENT = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/;

const PLAIN_DECIMAL = /^([0-9]{1,10})(?:\.([0-9]{1,2}))?$/;

/**
 * A plain decimal in hundredths: one to ten digits, then optionally "." and one or two digits
 * ("0120.5" is 12050), nothing else, no sign and no white space; null for any other text.
 */
export function plain_decimal_hundredths(text: string): bigint | null {
  const match = PLAIN_DECIMAL.exec(text);
  if (!match) return null;
  return BigInt(match[1]) * 100n + BigInt((match[2] ?? '').padEnd(2, '0'));
}

/** The text with its letters A to Z in lower case, other letters as they are. */
export function ascii_lower(text: string): string {
  return text.replace(/[A-Z]+/g, (letters) => letters.toLowerCase());
}

function is_object(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

/** The data of a record's JSON text: undefined when it is not JSON, else what it parses to. */
function parsed_json(text: string): unknown {
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

/** The fields of parsed data that hold a text, a number or a boolean; null when not an object. */
export function reduced_data(parsed: unknown, fields: readonly string[]): RecordData | null {
  if (!is_object(parsed)) return null;
  const data: Record<string, unknown> = {};
  for (const field of fields) {
    if (!Object.hasOwn(parsed, field)) continue;
    const value = field_value_of(parsed[field]);
    if (value !== null) data[field] = value;
  }
  return data as RecordData;
}

/** A value as a page of values holds it: a text, a number or a boolean as it is, anything else null. */
export function field_value_of(value: unknown): FieldValue {
  return typeof value === 'string' || typeof value === 'number' || typeof value === 'boolean' ? value : null;
}

/** The values of the fields in parsed data, in their order (field_value_of each); null when it is not an object. */
export function field_values(parsed: unknown, fields: readonly string[]): FieldValue[] | null {
  if (!is_object(parsed)) return null;
  return fields.map((field) => (Object.hasOwn(parsed, field) ? field_value_of(parsed[field]) : null));
}

/** The values of the fields in a record's JSON text, as `field_values` of what it parses to. */
export function text_field_values(text: string, fields: readonly string[]): FieldValue[] | null {
  return field_values(parsed_json(text), fields);
}

/** A record with the fields named, from its whole row. */
export function record_fields_of(row: ModuleRecord, fields: readonly string[]): RecordFields {
  return {
    id: row.id,
    created_at: row.created_at,
    updated_at: row.updated_at,
    data: reduced_data(parsed_json(row.data_json), fields),
  };
}

/** Most recently updated first, then the larger id first. */
export function newest_first(a: { updated_at: string; id: string }, b: { updated_at: string; id: string }): number {
  if (a.updated_at !== b.updated_at) return a.updated_at < b.updated_at ? 1 : -1;
  return a.id === b.id ? 0 : a.id < b.id ? 1 : -1;
}

function field_value(parsed: unknown, field: string): unknown {
  return is_object(parsed) && Object.hasOwn(parsed, field) ? parsed[field] : undefined;
}

function trimmed(text: string): string {
  return text.trim();
}

/** Whether the narrowing keeps a record (its row and parsed data). */
function kept_by(row: ModuleRecord, parsed: unknown, narrowing: FieldsNarrowing): boolean {
  const statuses = narrowing.status_not_in ?? [];
  if (statuses.length > 0) {
    const status = field_value(parsed, 'status');
    if (typeof status === 'string' && statuses.includes(ascii_lower(trimmed(status)))) return false;
  }
  const since = narrowing.created_since;
  if (since !== undefined && STORE_MOMENT.test(row.created_at) && row.created_at < since) return false;
  const settled = narrowing.settled;
  if (settled) {
    const paid = plain_text_decimal(field_value(parsed, settled.paid));
    const owed = plain_text_decimal(first_filled(parsed, settled.owed));
    if (paid !== null && owed !== null && paid >= owed) return false;
  }
  return true;
}

function plain_text_decimal(value: unknown): bigint | null {
  return typeof value === 'string' ? plain_decimal_hundredths(value) : null;
}

/** The first of the fields whose value is a text with more than white space (else undefined). */
function first_filled(parsed: unknown, fields: readonly string[]): unknown {
  for (const field of fields) {
    const value = field_value(parsed, field);
    if (typeof value === 'string' && trimmed(value) !== '') return value;
    // A value that is not text stops the search: the caller reads such a record itself.
    if (value !== undefined && value !== null && typeof value !== 'string') return value;
  }
  return undefined;
}

/** Whether a value counts as plain in a summary: nothing, or a text not beginning with "[" or "{". */
function plain_value(value: unknown): boolean {
  if (value === undefined || value === null) return true;
  return typeof value === 'string' && !value.startsWith('[') && !value.startsWith('{');
}

function summary_fields(request: SummaryRequest): string[] {
  return [...new Set([...(request.group_by ?? []), ...(request.filled ?? []), ...(request.sums ?? []).flat()])];
}

/** The group key of a summary's group: its values and filled flags as one text. */
export function group_key(values: readonly (string | null)[], filled: readonly boolean[]): string {
  return JSON.stringify([values, filled]);
}

/** The text a group is keyed by: as stored, or trimmed (an empty text as none) when asked. */
export function group_value(value: unknown, trimmed: boolean | undefined): string | null {
  if (typeof value !== 'string') return null;
  if (!trimmed) return value;
  const kept = value.trim();
  return kept === '' ? null : kept;
}

/**
 * The groups a `top` request answers (every group when any record is left to the caller), in
 * the order of their keys, and the totals of every group.
 */
export function top_groups(
  groups: readonly RecordGroup[],
  top: NonNullable<SummaryRequest['top']>,
  sum_count: number,
  with_others: boolean,
): { groups: RecordGroup[]; totals: SummaryTotals } {
  const totals: SummaryTotals = { count: 0, sums: Array.from({ length: sum_count }, () => 0) };
  for (const group of groups) {
    totals.count += group.count;
    totals.sums = totals.sums.map((sum, i) => exact_sum(sum, group.sums[i]));
  }
  const first = (group: RecordGroup) => group.sums[0] ?? 0;
  const largest = groups.map(first).sort((a, b) => (a > b ? -1 : a < b ? 1 : 0));
  const cut = largest[Math.min(top.count, largest.length) - 1];
  const keep = new Set(top.keep ?? []);
  const kept = groups.filter(
    (group) =>
      with_others ||
      (cut !== undefined && top.count > 0 && first(group) >= cut) ||
      group.values[0] === null ||
      keep.has(group.values[0] ?? ''),
  );
  return { groups: ordered_groups(kept), totals };
}

/** A group with its key (`group_key`). */
export interface KeyedGroup {
  group: RecordGroup;
  key: string;
}

/** Groups in the order of their keys. */
export function in_key_order(keyed: KeyedGroup[]): RecordGroup[] {
  return keyed.sort((a, b) => (a.key < b.key ? -1 : a.key > b.key ? 1 : 0)).map(({ group }) => group);
}

/** Groups in the order of their keys. */
export function ordered_groups(groups: Iterable<RecordGroup>): RecordGroup[] {
  return in_key_order([...groups].map((group) => ({ group, key: group_key(group.values, group.filled) })));
}

async function module_rows(workspace_id: string, module_id: string): Promise<ModuleRecord[]> {
  return (await read_record_store<ModuleRecord>()).filter(
    (row) => row.workspace_id === workspace_id && row.module_id === module_id,
  );
}

// ------------------------------------------------------------------------------------------
// Browser

export const browser_record_fields: RecordFieldsReads = {
  async read_record_fields(workspace_id, module_id, fields, narrowing, limit) {
    const kept: RecordFields[] = [];
    for (const row of await module_rows(workspace_id, module_id)) {
      const parsed = parsed_json(row.data_json);
      if (!kept_by(row, parsed, narrowing)) continue;
      kept.push({
        id: row.id,
        created_at: row.created_at,
        updated_at: row.updated_at,
        data: reduced_data(parsed, fields),
      });
    }
    kept.sort(newest_first);
    return limit === undefined ? kept : kept.slice(0, limit);
  },

  async summarize_records(workspace_id, module_id, request, narrowing) {
    const named = summary_fields(request);
    const excess = request.top ? undefined : request.excess;
    const groups = new Map<string, RecordGroup>();
    const others: RecordFields[] = [];
    for (const row of await module_rows(workspace_id, module_id)) {
      const parsed = parsed_json(row.data_json);
      if (!kept_by(row, parsed, narrowing)) continue;
      const sums = summed(parsed, request);
      if (parsed === undefined || !named.every((field) => plain_value(field_value(parsed, field))) || sums === null) {
        others.push({
          id: row.id,
          created_at: row.created_at,
          updated_at: row.updated_at,
          data: reduced_data(parsed, named),
        });
        continue;
      }
      const values = (request.group_by ?? []).map((field) => group_value(field_value(parsed, field), request.trimmed));
      const filled = (request.filled ?? []).map((field) => {
        const value = field_value(parsed, field);
        return typeof value === 'string' && trimmed(value) !== '';
      });
      const key = group_key(values, filled);
      const group = groups.get(key) ?? {
        values,
        filled,
        count: 0,
        sums: sums.map((): ExactInteger => 0),
        ...(excess ? { excess: 0 } : {}),
      };
      group.count += 1;
      group.sums = group.sums.map((sum, index) => exact_sum(sum, sums[index]));
      if (excess && group.excess !== undefined) group.excess = exact_sum(group.excess, exceeding(sums, excess));
      if (request.newest && (!group.newest || newest_first(row, group.newest) < 0)) {
        group.newest = { updated_at: row.updated_at, id: row.id };
      }
      groups.set(key, group);
    }
    others.sort(newest_first);
    if (!request.top) return { groups: ordered_groups(groups.values()), others };
    const sum_count = (request.sums ?? []).length;
    return { ...top_groups([...groups.values()], request.top, sum_count, others.length > 0), others };
  },

  async page_record_values(workspace_id, module_id, fields, after, limit) {
    const rows = (await module_rows(workspace_id, module_id))
      .filter((row) => after === null || row.id > after)
      .sort((a, b) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
    const page = rows.slice(0, limit).map((row) => ({ id: row.id, values: text_field_values(row.data_json, fields) }));
    return { rows: page, next: rows.length > limit ? page[page.length - 1].id : null };
  },
};

/** How much one of a record's sums exceeds another, or 0 when it does not. */
function exceeding(sums: readonly bigint[], excess: { of: number; over: number }): ExactInteger {
  const difference = sums[excess.of] - sums[excess.over];
  return exact_integer(difference > 0n ? difference : 0n);
}

/** Each sum of a record in hundredths (0 when none of its fields is filled); null when one is not plain. */
function summed(parsed: unknown, request: SummaryRequest): bigint[] | null {
  const sums: bigint[] = [];
  for (const fields of request.sums ?? []) {
    const chosen = first_filled(parsed, fields);
    if (chosen === undefined) {
      sums.push(0n);
      continue;
    }
    const hundredths = plain_text_decimal(chosen);
    if (hundredths === null) return null;
    sums.push(hundredths);
  }
  return sums;
}
