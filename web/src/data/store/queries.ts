// Reads that fetch the few rows a step needs instead of a whole module or collection: records
// by id or by the text of some of their fields, stock movements by their operation's source
// id, a module's enabled rules and the runs of given idempotency keys. On the desktop the
// database does the filtering (through indexes where there is one); in the browser the stored
// arrays are filtered in memory with the same rules.
import type { ModuleRecord, Workflow, WorkflowRun } from '../types';
import { load_local_database } from './desktop';
import * as browser from './browser';
import { WORKFLOW_RUNS_KEY, read_local_collection, read_record_store } from './record_store';

/**
 * What a record must hold: every key with its text value (the key `id` stands for the record's
 * own id). Keys are lower-case names (letters, digits, underscores); an alternative with an
 * empty value or another key never matches.
 */
export type FieldMatch = Readonly<Record<string, string>>;

const FIELD_KEY = /^[a-z][a-z0-9_]*$/;

// Bound values per statement at most, well under the database's limit.
const MOST_VALUES_PER_READ = 500;

/** The alternatives that can match at all. */
export function usable_matches(alternatives: readonly FieldMatch[]): FieldMatch[] {
  return alternatives.filter((match) => {
    const entries = Object.entries(match);
    return entries.length > 0 && entries.every(([key, value]) => FIELD_KEY.test(key) && value !== '');
  });
}

// A field of parsed data as text: texts as they are, numbers and booleans written out, anything
// else (and absence) as the empty text.
function data_text(data: unknown, key: string): string {
  if (data === null || typeof data !== 'object' || Array.isArray(data) || !Object.hasOwn(data, key)) return '';
  const value = (data as Record<string, unknown>)[key];
  return typeof value === 'string'
    ? value
    : typeof value === 'number' || typeof value === 'boolean'
      ? String(value)
      : '';
}

function parsed_or_null(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

/** Whether a record meets one of the alternatives. */
export function record_matches(record: ModuleRecord, alternatives: readonly FieldMatch[]): boolean {
  let data: unknown;
  let parsed = false;
  return usable_matches(alternatives).some((match) =>
    Object.entries(match).every(([key, value]) => {
      if (key === 'id') return record.id === value;
      if (!parsed) {
        parsed = true;
        data = parsed_or_null(record.data_json);
      }
      return data_text(data, key) === value;
    }),
  );
}

function placeholders(count: number): string {
  return Array.from({ length: count }, () => '?').join(', ');
}

function chunks<T>(items: readonly T[], size: number = MOST_VALUES_PER_READ): T[][] {
  const out: T[][] = [];
  for (let i = 0; i < items.length; i += size) out.push(items.slice(i, i + size));
  return out;
}

function newest_first(rows: ModuleRecord[]): ModuleRecord[] {
  return rows.sort((a, b) => (a.updated_at < b.updated_at ? 1 : a.updated_at > b.updated_at ? -1 : 0));
}

/**
 * What makes a record a candidate for a contact lookup: its id, or a field whose text holds the
 * characters given. Each text is compared loosely (see `contains_pattern`), so the answer may hold
 * more records than match exactly; the caller applies its exact rule to them.
 */
export interface ContactLookup {
  id?: string;
  /** Lower-case, trimmed. */
  email?: string;
  /** Digits only. */
  phone_digits?: string;
  /** Lower-case, trimmed. */
  name?: string;
}

/**
 * A LIKE pattern (escape character `\`) met by every text that, trimmed and lower-cased, is
 * `folded`: letters compare without case, a character outside ASCII stands for any characters,
 * and anything may come before and after.
 */
export function contains_pattern(folded: string): string {
  let pattern = '%';
  for (const c of folded) pattern += c > '\x7f' ? '%' : c === '%' || c === '_' || c === '\\' ? `\\${c}` : c;
  return `${pattern}%`;
}

/** A LIKE pattern met by every text whose digits, in order, are `digits`. */
export function digits_pattern(digits: string): string {
  return `%${[...digits].join('%')}%`;
}

// The white space JavaScript's `trim` takes off, as SQL `char` codes.
const TRIMMED_SPACE =
  'char(9, 10, 11, 12, 13, 32, 160, 5760, 8192, 8193, 8194, 8195, 8196, 8197, 8198, 8199, 8200, 8201, 8202, 8232, 8233, 8239, 8287, 12288, 65279)';

// The expressions of the appointment indexes (see the schema), word for word: an index serves a
// query only when the query compares the very same expression.
const APPOINTMENT_WORK_ORDER = "(CASE WHEN json_valid(data_json) THEN json_extract(data_json, '$.work_order_id') END)";
const APPOINTMENT_STATUS = "(CASE WHEN json_valid(data_json) THEN json_extract(data_json, '$.status') END)";
const filled_text = (key: string) =>
  `json_type(data_json, '$.${key}') = 'text' AND trim(json_extract(data_json, '$.${key}'), ${TRIMMED_SPACE}) <> '' THEN json_extract(data_json, '$.${key}')`;
const APPOINTMENT_CREW = `(CASE WHEN json_valid(data_json) THEN CASE WHEN ${filled_text('crew')} WHEN ${filled_text('owner')} END END)`;
const CALENDAR_ROWS = "FROM module_records WHERE workspace_id = ? AND module_id = 'calendar'";

// A record's status trimmed and lower-cased (non-ASCII letters keep their case), '' when it is
// not text.
const FOLDED_STATUS = `COALESCE(CASE WHEN json_valid(data_json) THEN CASE WHEN json_type(data_json, '$.status') = 'text' THEN lower(trim(json_extract(data_json, '$.status'), ${TRIMMED_SPACE})) END END, '')`;

// The modules whose records carry document numbers, each written into statements as it stands
// (never a value from outside), so that the partial index of document numbers serves the read.
const DOCUMENT_MODULE_LITERALS: Readonly<Record<string, string>> = { quotes: "'quotes'", invoices: "'invoices'" };

// A quote's or invoice's number trimmed and lower-cased when it is text of ASCII characters only,
// '' when it holds any other character (the page folds those itself), NULL when it is blank or
// not text. Word for word the expression of the index idx_document_numbers (see the schema).
const DOCUMENT_NUMBER_KEY = `(CASE WHEN json_valid(data_json) THEN CASE WHEN json_type(data_json, '$.number') = 'text' THEN CASE WHEN length(CAST(json_extract(data_json, '$.number') AS BLOB)) = length(json_extract(data_json, '$.number')) THEN nullif(lower(trim(json_extract(data_json, '$.number'), ${TRIMMED_SPACE})), '') ELSE '' END END END)`;

/** A document number as duplicates are found: trimmed and lower-cased. */
export function folded_document_number(number: string): string {
  return number.trim().toLowerCase();
}

function is_ascii(text: string): boolean {
  for (let i = 0; i < text.length; i += 1) if (text.charCodeAt(i) > 0x7f) return false;
  return true;
}

// The keys of the index of document numbers under which a stored number equal to one of these
// may be filed: its folded text when that is ASCII, and '' (every number with other characters).
function document_number_keys(numbers: readonly string[]): string[] {
  const keys = new Set<string>(['']);
  for (const number of numbers) {
    const folded = folded_document_number(number);
    if (folded !== '' && is_ascii(folded)) keys.add(folded);
  }
  return [...keys];
}

// A field of parsed data when it is text, else ''.
function text_field(data: unknown, key: string): string {
  if (data === null || typeof data !== 'object' || Array.isArray(data)) return '';
  const value = (data as Record<string, unknown>)[key];
  return typeof value === 'string' ? value : '';
}

// The first of an appointment's crew and owner with more than white space in it.
function appointment_crew(data: unknown): string {
  return [text_field(data, 'crew'), text_field(data, 'owner')].find((value) => value.trim() !== '') ?? '';
}

// ------------------------------------------------------------------------------------------
// Desktop

/**
 * The rows of a business whose `matched` SQL expression is one of `values`, read in chunks of
 * bound values (`rows_before_in` is the statement up to the business's condition, code-written).
 */
async function select_matching<T>(
  rows_before_in: string,
  matched: string,
  workspace_id: string,
  values: readonly string[],
): Promise<T[]> {
  const db = await load_local_database();
  const out: T[] = [];
  for (const part of chunks([...new Set(values)])) {
    out.push(
      ...(await db.select<T>(`${rows_before_in} AND ${matched} IN (${placeholders(part.length)})`, [
        workspace_id,
        ...part,
      ])),
    );
  }
  return out;
}

export const desktop_queries = {
  async get_module_record(workspace_id: string, module_id: string, id: string): Promise<ModuleRecord | null> {
    const db = await load_local_database();
    const rows = await db.select<ModuleRecord>(
      'SELECT * FROM module_records WHERE id = ? AND workspace_id = ? AND module_id = ? LIMIT 1',
      [id, workspace_id, module_id],
    );
    return rows[0] ?? null;
  },

  get_module_records(workspace_id: string, ids: readonly string[]): Promise<ModuleRecord[]> {
    // Found by their ids: the business is only checked (`+` keeps SQLite from reading the
    // business's every record through an index of businesses instead).
    return select_matching<ModuleRecord>(
      'SELECT * FROM module_records WHERE +workspace_id = ?',
      'id',
      workspace_id,
      ids,
    );
  },

  async find_module_records(
    workspace_id: string,
    module_id: string,
    matches: readonly FieldMatch[],
    limit: number,
  ): Promise<ModuleRecord[]> {
    const values: unknown[] = [workspace_id, module_id];
    const clauses = matches.map((match) =>
      Object.entries(match)
        .map(([key, value]) => {
          if (key === 'id') {
            values.push(value);
            return 'id = ?';
          }
          values.push(`$.${key}`, value);
          // Data that is not valid JSON never matches (and never fails the search).
          return '(CASE WHEN json_valid(data_json) THEN CAST(json_extract(data_json, ?) AS TEXT) END) = ?';
        })
        .join(' AND '),
    );
    values.push(limit);
    const db = await load_local_database();
    return db.select<ModuleRecord>(
      `SELECT * FROM module_records WHERE workspace_id = ? AND module_id = ? AND ((${clauses.join(') OR (')})) ORDER BY updated_at DESC LIMIT ?`,
      values,
    );
  },

  async find_stock_movements(workspace_id: string, source_ids: readonly string[]): Promise<ModuleRecord[]> {
    // The matched expression is the expression of the index idx_movements_source, word for word.
    const out = await select_matching<ModuleRecord>(
      "SELECT * FROM module_records WHERE workspace_id = ? AND module_id = 'stock-movements'",
      "(CASE WHEN json_valid(data_json) THEN json_extract(data_json, '$.source_id') END)",
      workspace_id,
      source_ids,
    );
    return newest_first(out);
  },

  async find_appointments_between(
    workspace_id: string,
    first_date: string,
    last_date: string,
  ): Promise<ModuleRecord[]> {
    const db = await load_local_database();
    // The compared expression is the expression of the index idx_appointments_date, word for word.
    return db.select<ModuleRecord>(
      "SELECT * FROM module_records WHERE workspace_id = ? AND module_id = 'calendar' AND (CASE WHEN json_valid(data_json) THEN json_extract(data_json, '$.date') END) BETWEEN ? AND ? ORDER BY updated_at DESC",
      [workspace_id, first_date, last_date],
    );
  },

  async find_contact_candidates(workspace_id: string, lookup: ContactLookup): Promise<ModuleRecord[]> {
    const values: unknown[] = [workspace_id];
    const clauses: string[] = [];
    if (lookup.id) {
      clauses.push('id = ?');
      values.push(lookup.id);
    }
    const loose: [string, string | undefined][] = [
      ['email', lookup.email && contains_pattern(lookup.email)],
      ['phone', lookup.phone_digits && digits_pattern(lookup.phone_digits)],
      ['name', lookup.name && contains_pattern(lookup.name)],
    ];
    for (const [field, pattern] of loose) {
      if (!pattern) continue;
      clauses.push(
        `(CASE WHEN json_valid(data_json) THEN CAST(json_extract(data_json, '$.${field}') AS TEXT) END) LIKE ? ESCAPE '\\'`,
      );
      values.push(pattern);
    }
    if (clauses.length === 0) return [];
    const db = await load_local_database();
    // The order of the module's list, so that "the first that matches" stays the same record.
    return db.select<ModuleRecord>(
      `SELECT * FROM module_records WHERE workspace_id = ? AND module_id = 'contacts' AND (${clauses.join(' OR ')}) ORDER BY updated_at DESC`,
      values,
    );
  },

  async find_document_numbers(workspace_id: string, module_id: string, numbers: readonly string[]): Promise<string[]> {
    const module = DOCUMENT_MODULE_LITERALS[module_id];
    const db = await load_local_database();
    // Looked up in the index by each number's key: only the numbers asked for are read.
    const rows = await db.select<{ number: string }>(
      `SELECT json_extract(data_json, '$.number') AS number FROM module_records WHERE workspace_id = ? AND module_id = ${module} AND ${DOCUMENT_NUMBER_KEY} IN (SELECT value FROM json_each(?))`,
      [workspace_id, JSON.stringify(document_number_keys(numbers))],
    );
    return rows.map((row) => String(row.number));
  },

  async distinct_text_fields(
    workspace_id: string,
    module_id: string,
    fields: readonly string[],
  ): Promise<Record<string, string>[]> {
    const values: unknown[] = [];
    const columns = fields.map((field, index) => {
      values.push(`$.${field}`, `$.${field}`);
      return `CASE WHEN json_type(data_json, ?) = 'text' THEN json_extract(data_json, ?) ELSE '' END AS f${index}`;
    });
    const db = await load_local_database();
    const rows = await db.select<Record<string, string>>(
      `SELECT DISTINCT ${columns.join(', ')} FROM module_records WHERE workspace_id = ? AND module_id = ? AND json_valid(data_json)`,
      [...values, workspace_id, module_id],
    );
    return rows.map((row) => Object.fromEntries(fields.map((field, index) => [field, String(row[`f${index}`] ?? '')])));
  },

  find_linked_work_orders(workspace_id: string, work_order_ids: readonly string[]): Promise<{ id: string }[]> {
    return select_matching<{ id: string }>(
      `SELECT DISTINCT ${APPOINTMENT_WORK_ORDER} AS id ${CALENDAR_ROWS}`,
      APPOINTMENT_WORK_ORDER,
      workspace_id,
      work_order_ids,
    );
  },

  async find_appointments_with_status(workspace_id: string, status: string): Promise<ModuleRecord[]> {
    const db = await load_local_database();
    // Sorted here: asked to sort, the database would rather walk the calendar in list order.
    return newest_first(
      await db.select<ModuleRecord>(`SELECT * ${CALENDAR_ROWS} AND ${APPOINTMENT_STATUS} = ?`, [workspace_id, status]),
    );
  },

  async list_appointment_crews(workspace_id: string): Promise<string[]> {
    const db = await load_local_database();
    // From each crew straight to the next one in the index: as many steps as there are crews,
    // however many appointments share them.
    const rows = await db.select<{ crew: string }>(
      `WITH RECURSIVE crews(crew) AS (SELECT '' UNION ALL SELECT (SELECT ${APPOINTMENT_CREW} ${CALENDAR_ROWS} AND ${APPOINTMENT_CREW} > crews.crew ORDER BY ${APPOINTMENT_CREW} LIMIT 1) FROM crews WHERE crews.crew IS NOT NULL) SELECT crew FROM crews WHERE crew <> ''`,
      [workspace_id],
    );
    return rows.map((row) => String(row.crew));
  },

  async list_records_not_in_status(
    workspace_id: string,
    module_id: string,
    folded_statuses: readonly string[],
  ): Promise<ModuleRecord[]> {
    const db = await load_local_database();
    const excluded =
      folded_statuses.length > 0 ? ` AND ${FOLDED_STATUS} NOT IN (${placeholders(folded_statuses.length)})` : '';
    // In the order of idx_records_module_updated, the order of the module's list.
    return db.select<ModuleRecord>(
      `SELECT * FROM module_records WHERE workspace_id = ? AND module_id = ?${excluded} ORDER BY updated_at DESC`,
      [workspace_id, module_id, ...folded_statuses],
    );
  },

  async list_enabled_workflows(workspace_id: string, module_id: string): Promise<Workflow[]> {
    const db = await load_local_database();
    return db.select<Workflow>(
      'SELECT * FROM workflows WHERE workspace_id = ? AND trigger_module = ? AND enabled = 1 ORDER BY created_at DESC',
      [workspace_id, module_id],
    );
  },

  async count_module_records(workspace_id: string, module_ids: readonly string[]): Promise<Record<string, number>> {
    const counts = Object.fromEntries(module_ids.map((id) => [id, 0]));
    if (module_ids.length === 0) return counts;
    const db = await load_local_database();
    // Counted on the index idx_records_workspace_module: no record's data is read.
    const rows = await db.select<{ module_id: string; total: number }>(
      `SELECT module_id, COUNT(*) AS total FROM module_records WHERE workspace_id = ? AND module_id IN (${module_ids.map(() => '?').join(', ')}) GROUP BY module_id`,
      [workspace_id, ...module_ids],
    );
    for (const row of rows) counts[row.module_id] = Number(row.total);
    return counts;
  },

  find_workflow_runs(workspace_id: string, keys: readonly string[]): Promise<WorkflowRun[]> {
    return select_matching<WorkflowRun>(
      'SELECT * FROM workflow_runs WHERE workspace_id = ?',
      'idempotency_key',
      workspace_id,
      keys,
    );
  },
};

/** The reads of one back end. */
export type StoreQueries = typeof desktop_queries;

// ------------------------------------------------------------------------------------------
// Browser

export const browser_queries: StoreQueries = {
  async get_module_record(workspace_id: string, module_id: string, id: string): Promise<ModuleRecord | null> {
    return (
      (await read_record_store<ModuleRecord>()).find(
        (row) => row.id === id && row.workspace_id === workspace_id && row.module_id === module_id,
      ) ?? null
    );
  },

  async get_module_records(workspace_id: string, ids: readonly string[]): Promise<ModuleRecord[]> {
    const wanted = new Set(ids);
    return (await read_record_store<ModuleRecord>()).filter(
      (row) => row.workspace_id === workspace_id && wanted.has(row.id),
    );
  },

  async find_module_records(
    workspace_id: string,
    module_id: string,
    matches: readonly FieldMatch[],
    limit: number,
  ): Promise<ModuleRecord[]> {
    // The store keeps the newest created first; the first matches in that order answer.
    const found: ModuleRecord[] = [];
    for (const row of await read_record_store<ModuleRecord>()) {
      if (found.length >= limit) break;
      if (row.workspace_id === workspace_id && row.module_id === module_id && record_matches(row, matches))
        found.push(row);
    }
    return found;
  },

  async find_stock_movements(workspace_id: string, source_ids: readonly string[]): Promise<ModuleRecord[]> {
    const wanted = new Set(source_ids);
    return (await read_record_store<ModuleRecord>()).filter((row) => {
      if (row.workspace_id !== workspace_id || row.module_id !== 'stock-movements') return false;
      const data = parsed_or_null(row.data_json) as Record<string, unknown> | null;
      const source = data !== null && typeof data === 'object' ? data.source_id : undefined;
      return typeof source === 'string' && wanted.has(source);
    });
  },

  async find_appointments_between(
    workspace_id: string,
    first_date: string,
    last_date: string,
  ): Promise<ModuleRecord[]> {
    return (await browser.list_module_records(workspace_id, 'calendar')).filter((row) => {
      const data = parsed_or_null(row.data_json) as Record<string, unknown> | null;
      const date = data !== null && typeof data === 'object' && !Array.isArray(data) ? data.date : undefined;
      return typeof date === 'string' && date >= first_date && date <= last_date;
    });
  },

  // Every contact of the business, in the module's order: the store is in memory already.
  async find_contact_candidates(workspace_id: string): Promise<ModuleRecord[]> {
    return browser.list_module_records(workspace_id, 'contacts');
  },

  async find_document_numbers(workspace_id: string, module_id: string, numbers: readonly string[]): Promise<string[]> {
    const wanted = new Set(numbers.map(folded_document_number));
    wanted.delete('');
    const found: string[] = [];
    for (const row of await read_record_store<ModuleRecord>()) {
      if (row.workspace_id !== workspace_id || row.module_id !== module_id) continue;
      const number = text_field(parsed_or_null(row.data_json), 'number');
      if (wanted.has(folded_document_number(number))) found.push(number);
    }
    return found;
  },

  async distinct_text_fields(
    workspace_id: string,
    module_id: string,
    fields: readonly string[],
  ): Promise<Record<string, string>[]> {
    const seen = new Map<string, Record<string, string>>();
    for (const row of await read_record_store<ModuleRecord>()) {
      if (row.workspace_id !== workspace_id || row.module_id !== module_id) continue;
      const data = parsed_or_null(row.data_json);
      if (data === null || typeof data !== 'object' || Array.isArray(data)) continue;
      const texts = fields.map((field) => {
        const value = (data as Record<string, unknown>)[field];
        return typeof value === 'string' ? value : '';
      });
      const key = JSON.stringify(texts);
      if (!seen.has(key)) seen.set(key, Object.fromEntries(fields.map((field, index) => [field, texts[index]])));
    }
    return [...seen.values()];
  },

  async find_linked_work_orders(workspace_id: string, work_order_ids: readonly string[]): Promise<{ id: string }[]> {
    const wanted = new Set(work_order_ids);
    const linked = new Set<string>();
    for (const row of await browser.list_module_records(workspace_id, 'calendar')) {
      const data = parsed_or_null(row.data_json) as Record<string, unknown> | null;
      const id = data !== null && typeof data === 'object' && !Array.isArray(data) ? data.work_order_id : undefined;
      if (typeof id === 'string' && wanted.has(id)) linked.add(id);
    }
    return [...linked].map((id) => ({ id }));
  },

  async find_appointments_with_status(workspace_id: string, status: string): Promise<ModuleRecord[]> {
    return (await browser.list_module_records(workspace_id, 'calendar')).filter((row) => {
      const data = parsed_or_null(row.data_json) as Record<string, unknown> | null;
      return data !== null && typeof data === 'object' && !Array.isArray(data) && data.status === status;
    });
  },

  async list_appointment_crews(workspace_id: string): Promise<string[]> {
    const crews = new Set<string>();
    for (const row of await browser.list_module_records(workspace_id, 'calendar')) {
      const crew = appointment_crew(parsed_or_null(row.data_json));
      if (crew !== '') crews.add(crew);
    }
    return [...crews];
  },

  async list_records_not_in_status(
    workspace_id: string,
    module_id: string,
    folded_statuses: readonly string[],
  ): Promise<ModuleRecord[]> {
    const excluded = new Set(folded_statuses);
    return (await browser.list_module_records(workspace_id, module_id)).filter(
      (row) => !excluded.has(text_field(parsed_or_null(row.data_json), 'status').trim().toLowerCase()),
    );
  },

  async list_enabled_workflows(workspace_id: string, module_id: string): Promise<Workflow[]> {
    return (await browser.list_workflows(workspace_id)).filter(
      (workflow) => workflow.trigger_module === module_id && Number(workflow.enabled) === 1,
    );
  },

  async count_module_records(workspace_id: string, module_ids: readonly string[]): Promise<Record<string, number>> {
    const counts: Record<string, number> = Object.fromEntries(module_ids.map((id) => [id, 0]));
    if (module_ids.length === 0) return counts;
    const wanted = new Set(module_ids);
    for (const row of await read_record_store<ModuleRecord>()) {
      if (row.workspace_id === workspace_id && wanted.has(row.module_id)) {
        counts[row.module_id] = (counts[row.module_id] ?? 0) + 1;
      }
    }
    return counts;
  },

  async find_workflow_runs(workspace_id: string, keys: readonly string[]): Promise<WorkflowRun[]> {
    const wanted = new Set(keys);
    return read_local_collection<WorkflowRun>(WORKFLOW_RUNS_KEY).filter(
      (run) => run.workspace_id === workspace_id && wanted.has(run.idempotency_key),
    );
  },
};
