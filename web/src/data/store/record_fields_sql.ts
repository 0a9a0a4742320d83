// The desktop back end of the reads of a few fields (record_fields.ts): SQLite takes the fields
// asked for out of each record in one pass over its JSON (`json_extract` of several paths
// answers them as one small JSON list, its values written as stored), narrows and adds up on
// those small lists, and the page reads only what is left. A module whose figures the owner's
// pages read over every record keeps those fields in an index of its own (see the schema), so
// that such a read parses none of the records.
import type { ModuleRecord, RecordData } from '../types';
import { load_local_database } from './desktop';
import { mapped_in_steps } from '../list_steps';
import { finish_in_turns, type Steps } from '../work_in_turns';
import { exact_integer_of } from '../exact_integer';
import type { ColumnSlices } from '../../host/commands';
import { each_sliced_row, first_slice } from './column_slices';
import {
  TRIMMED_SPACE_CODES,
  field_value_of,
  group_key,
  in_key_order,
  newest_first,
  record_fields_of,
  text_field_values,
  top_groups,
  type FieldValue,
  type FieldsNarrowing,
  type KeyedGroup,
  type RecordFields,
  type RecordFieldsReads,
  type RecordGroup,
  type RecordValuesPage,
  type SummaryRequest,
  type SummaryTotals,
} from './record_fields';

/**
 * The modules whose figures fields are kept in an index, with the index and its fields in order.
 * The index's expression is `fields_expression` of these fields, word for word.
 */
export const FIGURES_INDEXES: Readonly<Record<string, { index: string; fields: readonly string[] }>> = {
  invoices: {
    index: 'idx_invoice_figures',
    fields: ['status', 'stage', 'customer', 'number', 'due_date', 'total', 'amount', 'subtotal', 'paid', 'balance'],
  },
};

/**
 * The modules with one field kept by itself in an index of their own (the index's expression is
 * `field_expression` of the field, word for word): a summary that only counts the module's
 * records by that field reads the index, and the data of none but the records without the field.
 */
export const FIELD_INDEXES: Readonly<Record<string, { index: string; field: string }>> = {
  calendar: { index: 'idx_appointments_date', field: 'date' },
};

/** The SQL expression of one field of a record as stored, or NULL when its data is not JSON. */
export function field_expression(field: string): string {
  return `(CASE WHEN json_valid(data_json) THEN json_extract(data_json, '$.${field}') END)`;
}

const SPACE = `char(${TRIMMED_SPACE_CODES.join(', ')})`;
// SQLite's GLOB pattern of the store's own moments.
const MOMENT_GLOB = "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9][0-9]:[0-9][0-9]:[0-9][0-9].[0-9][0-9][0-9]Z'";
// Bound values per statement at most, well under the database's limit.
const MOST_VALUES_PER_READ = 500;

/**
 * The SQL expression of some fields of a record: the JSON list of their values as stored (null
 * for a field the record lacks), or NULL when its data is not JSON. One field is asked twice,
 * since `json_extract` of one path answers the value itself rather than a list.
 */
export function fields_expression(fields: readonly string[]): string {
  return `(CASE WHEN json_valid(data_json) THEN ${fields_list(fields)} END)`;
}

// The JSON list of some fields of a record's data that SQLite reads as JSON (one field asked
// twice: see fields_expression).
function fields_list(fields: readonly string[]): string {
  const paths = (fields.length === 1 ? [fields[0], fields[0]] : fields).map((field) => `'$.${field}'`);
  return `json_extract(data_json, ${paths.join(', ')})`;
}

/** Where each field sits in the list of a read, and how the list is made. */
interface Projection {
  expression: string;
  /** The index to read the lists from, if the module keeps them. */
  index: string | null;
  positions: Map<string, number>;
}

function projection(module_id: string, fields: readonly string[]): Projection {
  const figures = FIGURES_INDEXES[module_id];
  if (figures && fields.every((field) => figures.fields.includes(field))) {
    return {
      expression: fields_expression(figures.fields),
      index: figures.index,
      positions: new Map(figures.fields.map((field, index) => [field, index])),
    };
  }
  const distinct = [...new Set(fields)];
  return {
    expression: fields_expression(distinct.length === 0 ? ['id'] : distinct),
    index: null,
    positions: new Map(distinct.map((field, index) => [field, index])),
  };
}

/** The fields a narrowing reads. */
function narrowing_fields(narrowing: FieldsNarrowing): string[] {
  const fields: string[] = [];
  if ((narrowing.status_not_in ?? []).length > 0) fields.push('status');
  if (narrowing.settled) fields.push(narrowing.settled.paid, ...narrowing.settled.owed);
  return fields;
}

// The value of a field in the materialised lists (`v.f<n>`).
const value_column = (position: number) => `v.f${position}`;

// A text value that is a plain decimal (record_fields.ts, `plain_decimal_hundredths`).
function plain_decimal(value: string): string {
  return `(typeof(${value}) = 'text' AND ${value} GLOB '[0-9]*' AND ${value} NOT GLOB '*[^0-9.]*' AND (instr(${value}, '.') = 0 AND length(${value}) <= 10 OR instr(${value}, '.') BETWEEN 2 AND 11 AND length(${value}) - instr(${value}, '.') BETWEEN 1 AND 2 AND instr(substr(${value}, instr(${value}, '.') + 1), '.') = 0))`;
}

// A plain decimal's value in hundredths.
function hundredths(value: string): string {
  return `(CAST(replace(${value}, '.', '') AS INTEGER) * CASE WHEN instr(${value}, '.') = 0 THEN 100 WHEN length(${value}) - instr(${value}, '.') = 1 THEN 10 ELSE 1 END)`;
}

// The first of some values that holds more than white space, else NULL.
function first_filled(values: readonly string[]): string {
  return `(CASE ${values.map((value) => `WHEN trim(${value}, ${SPACE}) <> '' THEN ${value}`).join(' ')} END)`;
}

// The conditions of a narrowing on the materialised values (`v`), with their bound values and the
// stage after `v` they read, if any (the moment of creation narrows the records read in
// `materialised`).
function narrowing_terms(
  narrowing: FieldsNarrowing,
  at: (field: string) => string,
): { sql: string[]; values: unknown[]; stage: string | null } {
  const sql: string[] = [];
  const values: unknown[] = [];
  let stage: string | null = null;
  const statuses = narrowing.status_not_in ?? [];
  if (statuses.length > 0) {
    const status = at('status');
    sql.push(
      `COALESCE(CASE WHEN typeof(${status}) = 'text' THEN lower(trim(${status}, ${SPACE})) END, '') NOT IN (${statuses.map(() => '?').join(', ')})`,
    );
    values.push(...statuses);
  }
  if (narrowing.settled) {
    const paid = at(narrowing.settled.paid);
    // The owed amount is chosen once per record, in a stage SQLite keeps (`o`), for the tests of a
    // plain decimal read it many times.
    stage = `o AS MATERIALIZED (SELECT v.*, ${first_filled(narrowing.settled.owed.map(at))} AS owed FROM v)`;
    const owed = 'v.owed';
    sql.push(`NOT (${plain_decimal(paid)} AND ${plain_decimal(owed)} AND ${hundredths(paid)} >= ${hundredths(owed)})`);
  }
  return { sql, values, stage };
}

/** How the opening of a statement reads the module. */
interface OpeningOptions {
  /** Only the records created since this moment (see `FieldsNarrowing`), found by their index. */
  created_since?: string;
  /**
   * Whether `v` keeps each record's list (`f`) for the statement to answer; otherwise `v` says
   * only whether the record's data is JSON (`j`), and the stages after it copy no lists.
   */
  keep_lists: boolean;
}

/**
 * The statement's opening, with its bound values: `r` the list of each record of the module (from
 * the module's index where it keeps one), `v` the values of the list's fields taken out once,
 * when any is needed.
 */
function materialised(
  workspace_id: string,
  module_id: string,
  project: Projection,
  taken: readonly string[],
  options: OpeningOptions,
): { sql: string; values: unknown[] } {
  const values: unknown[] = [workspace_id];
  let rows: string;
  // The lists are read from the module's index as they stand, unless only the records created
  // lately are read: those few are found by their moment and their lists made from their data.
  const from_index = project.index !== null && options.created_since === undefined;
  if (from_index) {
    // A partial index serves a statement that names its module as it does, word for word.
    rows = `module_records INDEXED BY ${project.index} WHERE workspace_id = ? AND module_id = '${module_id}'`;
  } else if (options.created_since !== undefined) {
    rows = `module_records INDEXED BY idx_records_module_created WHERE workspace_id = ? AND module_id = ? AND (created_at >= ? OR created_at NOT GLOB ${MOMENT_GLOB})`;
    values.push(module_id, options.created_since);
  } else {
    rows = 'module_records WHERE workspace_id = ? AND module_id = ?';
    values.push(module_id);
  }
  // Lists read from an index are taken from it where `v` takes their values out; lists made from
  // the data, or answered as they stand, are made once.
  const in_place = from_index && taken.length > 0;
  const lists = `r AS ${in_place ? '' : 'MATERIALIZED '}(SELECT rowid AS rid, ${project.expression} AS f FROM ${rows})`;
  const list = options.keep_lists ? 'f' : 'f IS NOT NULL AS j';
  if (taken.length === 0) return { sql: `WITH ${lists}, v AS (SELECT rid, ${list} FROM r)`, values };
  const columns = taken.map(
    (field) => `f ->> '$[${project.positions.get(field)}]' AS f${project.positions.get(field)}`,
  );
  return { sql: `WITH ${lists}, v AS MATERIALIZED (SELECT rid, ${list}, ${columns.join(', ')} FROM r)`, values };
}

/**
 * The groups and other records of a summary that only counts a module's records by the field it
 * keeps in an index of its own (`FIELD_INDEXES`), as `summarize_records` groups them (`g0`,
 * `other`, `n`), or null when the request asks for more. The index holds the field's value as
 * the record's list would hold it; a record whose value is NULL there is read to tell data without
 * the field from data that is not JSON.
 */
function indexed_field_counts(
  workspace_id: string,
  module_id: string,
  request: SummaryRequest,
  narrowing: FieldsNarrowing,
): { sql: string; values: unknown[] } | null {
  const kept = FIELD_INDEXES[module_id];
  const plain_request =
    request.group_by?.length === 1 &&
    request.group_by[0] === kept?.field &&
    (request.filled ?? []).length === 0 &&
    (request.sums ?? []).length === 0 &&
    !request.top &&
    !request.newest &&
    !request.trimmed;
  const narrowed =
    (narrowing.status_not_in ?? []).length > 0 ||
    narrowing.settled !== undefined ||
    narrowing.created_since !== undefined;
  if (!kept || !plain_request || narrowed) return null;
  // A partial index serves a statement that names its module as it does, word for word.
  const values = `SELECT rowid AS rid, ${field_expression(kept.field)} AS d FROM module_records INDEXED BY ${kept.index} WHERE workspace_id = ? AND module_id = '${module_id}'`;
  const other =
    "CASE WHEN d IS NULL THEN (SELECT CASE WHEN json_valid(m.data_json) THEN NULL ELSE m.rowid END FROM module_records AS m WHERE m.rowid = r.rid) WHEN typeof(d) = 'text' AND substr(d, 1, 1) NOT IN ('[', '{') THEN NULL ELSE r.rid END";
  return {
    sql: `WITH r AS (${values}), w AS (SELECT CASE WHEN typeof(d) = 'text' THEN d END AS g0, ${other} AS other FROM r) SELECT g0, other, COUNT(*) AS n FROM w GROUP BY g0, other`,
    values: [workspace_id],
  };
}

interface ListRow {
  rid: number;
  id: string;
  created_at: string;
  updated_at: string;
  /** The JSON list of the fields, NULL when the data is not JSON. */
  f: string | null;
  /** The whole data, only when it is not JSON to SQLite. */
  whole: string | null;
  /** 1 when the data is a JSON object. */
  o: number | null;
}

// A record's columns, its list and whether its data is an object (the whole data when SQLite
// cannot read it, for the page to read as it would).
const LIST_COLUMNS =
  "v.rid AS rid, m.id AS id, m.created_at AS created_at, m.updated_at AS updated_at, v.f AS f, CASE WHEN v.f IS NULL THEN m.data_json END AS whole, CASE WHEN v.f IS NULL THEN NULL WHEN substr(m.data_json, 1, 1) = '{' THEN 1 ELSE json_type(m.data_json) = 'object' END AS o";

function decoded(row: ListRow, fields: readonly string[], positions: ReadonlyMap<string, number>): RecordFields {
  if (row.f === null) {
    const whole: ModuleRecord = { ...row, workspace_id: '', module_id: '', data_json: row.whole ?? '' };
    return record_fields_of(whole, fields);
  }
  let data: RecordData | null = null;
  if (row.o) {
    const list = JSON.parse(row.f) as unknown[];
    const out: Record<string, unknown> = {};
    for (const field of fields) {
      const value = field_value_of(list[positions.get(field) ?? -1]);
      if (value !== null) out[field] = value;
    }
    data = out as RecordData;
  }
  return { id: row.id, created_at: row.created_at, updated_at: row.updated_at, data };
}

// A record of a page of values: its list of the fields when its data is a JSON object to SQLite
// (`f`), its whole data when it is not JSON to SQLite (`whole`), neither when it is other JSON.
interface ValuesRow {
  rid: number;
  id: string;
  f: string | null;
  whole: string | null;
}

// A record of a page of values whose list is read when its values are first asked for: a page's
// answer is taken in one task, and reading every record's list there would hold the page up for
// as long again (the search makes a page into entries a few records at a time).
function values_row(
  row: ValuesRow,
  fields: readonly string[],
  positions: ReadonlyMap<string, number>,
): RecordValuesPage['rows'][number] {
  let values: FieldValue[] | null | undefined;
  return {
    id: row.id,
    get values() {
      if (values === undefined) values = listed_values(row, fields, positions);
      return values;
    },
  };
}

function listed_values(
  row: ValuesRow,
  fields: readonly string[],
  positions: ReadonlyMap<string, number>,
): FieldValue[] | null {
  if (row.whole !== null) return text_field_values(row.whole, fields);
  if (row.f === null) return null;
  const list = JSON.parse(row.f) as unknown[];
  return fields.map((field) => field_value_of(list[positions.get(field) ?? -1]));
}

// The record a group's `nw` text names: its update time, char(1), its id.
function newest_of(text: string): { updated_at: string; id: string } {
  const at = text.lastIndexOf('\u0001');
  return { updated_at: text.slice(0, at), id: text.slice(at + 1) };
}

function chunks<T>(items: readonly T[], size: number = MOST_VALUES_PER_READ): T[][] {
  const out: T[][] = [];
  for (let i = 0; i < items.length; i += size) out.push(items.slice(i, i + size));
  return out;
}

/** How many of each kind of column a summary's rows hold, by what each group holds. */
interface SummaryColumns {
  values: number;
  filled: number;
  sums: number;
  newest: boolean;
  excess: boolean;
}

// A sum's column: its hundredths as a number while they are a safe integer, else as the text of
// the integer (a number beyond would be rounded on its way to the page).
function exact_column(value: string): string {
  return `CASE WHEN ${value} BETWEEN -9007199254740991 AND 9007199254740991 THEN ${value} ELSE CAST(${value} AS TEXT) END`;
}

// The names of a summary's columns, in the order `answered_groups` reads them.
function summary_names(columns: SummaryColumns): string[] {
  const names = (count: number, prefix: string) => Array.from({ length: count }, (_, i) => `${prefix}${i}`);
  return [
    'other',
    'n',
    ...names(columns.values, 'g'),
    ...names(columns.filled, 'h'),
    ...names(columns.sums, 's'),
    ...(columns.newest ? ['nw'] : []),
    ...(columns.excess ? ['e'] : []),
  ];
}

/**
 * The groups of a summary's rows in the order of their keys, and the rows of the records left to
 * the caller: a slice of rows at a time, since a business of some years has thousands of groups,
 * each read from the answer's columns without an object per row.
 */
function* answered_groups(
  answer: ColumnSlices,
  columns: SummaryColumns,
): Steps<{ groups: RecordGroup[]; other_rows: number[] }> {
  const keyed: KeyedGroup[] = [];
  const other_rows: number[] = [];
  const first_value = 2;
  const first_filled = first_value + columns.values;
  const first_sum = first_filled + columns.filled;
  const after_sums = first_sum + columns.sums;
  yield* each_sliced_row(answer, summary_names(columns), (at, row) => {
    const other = at[0][row];
    if (other !== null && other !== undefined) {
      other_rows.push(Number(other));
      return;
    }
    const values: (string | null)[] = [];
    for (let c = first_value; c < first_filled; c += 1) values.push(at[c][row] === null ? null : String(at[c][row]));
    const filled: boolean[] = [];
    for (let c = first_filled; c < first_sum; c += 1) filled.push(Number(at[c][row]) === 1);
    const sums = [];
    for (let c = first_sum; c < after_sums; c += 1) sums.push(exact_integer_of(at[c][row]));
    const group: RecordGroup = { values, filled, count: Number(at[1][row]), sums };
    if (columns.newest) group.newest = newest_of(String(at[after_sums][row]));
    if (columns.excess) group.excess = exact_integer_of(at[after_sums + (columns.newest ? 1 : 0)][row]);
    keyed.push({ group, key: group_key(values, filled) });
  });
  yield;
  return { groups: in_key_order(keyed), other_rows };
}

/**
 * The selection of a `top` request from the groups `x` (record_fields.ts, `top_groups`), with
 * the totals of every plain group on each row (`tn`, `t<i>`): SQLite ranks the groups, so the
 * page receives only those it may show.
 */
function top_selection(
  top: NonNullable<SummaryRequest['top']>,
  group_names: readonly string[],
  sum_count: number,
): { sql: string; values: unknown[] } {
  const keep = top.keep ?? [];
  const totals = Array.from(
    { length: sum_count },
    (_, i) => `, SUM(CASE WHEN other IS NULL THEN s${i} END) OVER () AS t${i}`,
  ).join('');
  const ranked = `SELECT x.*, RANK() OVER (ORDER BY CASE WHEN other IS NULL THEN s0 END DESC) AS r, MAX(other IS NOT NULL) OVER () AS any_other, SUM(CASE WHEN other IS NULL THEN n END) OVER () AS tn${totals} FROM x`;
  const kept = ['other IS NOT NULL', 'any_other', 'r <= ?', 'g0 IS NULL'];
  if (keep.length > 0) kept.push(`g0 IN (${keep.map(() => '?').join(', ')})`);
  const sums = Array.from(
    { length: sum_count },
    (_, i) => `, ${exact_column(`s${i}`)} AS s${i}, ${exact_column(`t${i}`)} AS t${i}`,
  ).join('');
  return {
    sql: `SELECT ${group_names.join(', ')}, n, tn${sums} FROM (${ranked}) WHERE ${kept.join(' OR ')}`,
    values: [top.count, ...keep],
  };
}

export const desktop_record_fields: RecordFieldsReads = {
  async read_record_fields(workspace_id, module_id, fields, narrowing, limit) {
    const taken = [...new Set(narrowing_fields(narrowing))];
    const project = projection(module_id, [...fields, ...taken]);
    const terms = narrowing_terms(narrowing, (field) => value_column(project.positions.get(field) ?? -1));
    const where = terms.sql.length > 0 ? ` WHERE ${terms.sql.join(' AND ')}` : '';
    const opening = materialised(workspace_id, module_id, project, taken, {
      created_since: narrowing.created_since,
      keep_lists: true,
    });
    const db = await load_local_database();
    const stage = terms.stage ? `, ${terms.stage}` : '';
    const rows = await db.select<ListRow>(
      `${opening.sql}${stage} SELECT ${LIST_COLUMNS} FROM ${terms.stage ? 'o AS v' : 'v'} JOIN module_records AS m ON m.rowid = v.rid${where} ORDER BY m.updated_at DESC, m.id DESC${limit === undefined ? '' : ' LIMIT ?'}`,
      [...opening.values, ...terms.values, ...(limit === undefined ? [] : [limit])],
    );
    // A long read's rows are decoded a slice at a time, so the page draws meanwhile.
    return finish_in_turns(mapped_in_steps(rows, (row) => decoded(row, fields, project.positions)));
  },

  async summarize_records(workspace_id, module_id, request, narrowing) {
    const group_by = request.group_by ?? [];
    const counted = indexed_field_counts(workspace_id, module_id, request, narrowing);
    const filled = request.filled ?? [];
    const sums = request.sums ?? [];
    const named = [...new Set([...group_by, ...filled, ...sums.flat()])];
    const taken = [...new Set([...named, ...narrowing_fields(narrowing)])];
    const project = projection(module_id, taken);
    const at = (field: string) => value_column(project.positions.get(field) ?? -1);
    const terms = narrowing_terms(narrowing, at);
    const newest = request.newest === true && !request.top;
    const excess = request.top ? undefined : request.excess;
    const join = newest ? ' JOIN module_records AS m ON m.rowid = v.rid' : '';
    const where = terms.sql.length > 0 ? ` WHERE ${terms.sql.join(' AND ')}` : '';
    // Each sum in hundredths: 0 when none of its fields is filled, NULL when its text is not plain.
    // The value a sum reads and then its hundredths are each worked out once per record, in
    // stages SQLite keeps (`c`, `s`), for the tests of a plain decimal read the value many times.
    const chosen_values = sums.map((candidates) => first_filled(candidates.map(at)));
    const sum_values = sums.map((_, i) => {
      const chosen = `v.c${i}`;
      return `CASE WHEN ${chosen} IS NULL THEN 0 WHEN ${plain_decimal(chosen)} THEN ${hundredths(chosen)} END`;
    });
    const summed = sums.map((_, i) => `v.s${i}`);
    const plain = [
      'v.j',
      ...named.map(
        (field) =>
          `(typeof(${at(field)}) = 'null' OR typeof(${at(field)}) = 'text' AND substr(${at(field)}, 1, 1) NOT IN ('[', '{'))`,
      ),
      ...summed.map((sum) => `${sum} IS NOT NULL`),
    ].join(' AND ');
    const group_text = (value: string) => (request.trimmed ? `NULLIF(trim(${value}, ${SPACE}), '')` : value);
    const group_columns = [
      ...group_by.map(
        (field, i) => `CASE WHEN typeof(${at(field)}) = 'text' THEN ${group_text(at(field))} END AS g${i}`,
      ),
      ...filled.map((field, i) => `COALESCE(trim(${at(field)}, ${SPACE}) <> '', 0) AS h${i}`),
      `CASE WHEN ${plain} THEN NULL ELSE v.rid END AS other`,
    ];
    const group_names = [...group_by.map((_, i) => `g${i}`), ...filled.map((_, i) => `h${i}`), 'other'];
    const opening = materialised(workspace_id, module_id, project, taken, {
      created_since: narrowing.created_since,
      keep_lists: false,
    });
    const narrowed = terms.stage ? 'o AS v' : 'v';
    const stages =
      (terms.stage ? `, ${terms.stage}` : '') +
      (sums.length === 0
        ? ''
        : `, c AS MATERIALIZED (SELECT v.*, ${chosen_values.map((value, i) => `${value} AS c${i}`).join(', ')} FROM ${narrowed})` +
          `, s AS MATERIALIZED (SELECT v.*, ${sum_values.map((sum, i) => `${sum} AS s${i}`).join(', ')} FROM c AS v)`);
    const source = sums.length === 0 ? narrowed : 's AS v';
    const db = await load_local_database();
    // The newest record of a group: its update time and id as one text, the larger the newer
    // (char(1) sorts below every character of either).
    const newest_column = newest ? [`m.updated_at || char(1) || m.id AS nw`] : [];
    // A record's excess of one sum over another (NULL where either is not plain: such a record
    // is left to the caller).
    const excess_column = excess ? [`MAX(v.s${excess.of} - v.s${excess.over}, 0) AS e`] : [];
    const grouped = `${opening.sql}${stages}, w AS (SELECT ${[...group_columns, ...summed.map((sum, i) => `${sum} AS s${i}`), ...newest_column, ...excess_column].join(', ')} FROM ${source}${join}${where}), x AS (SELECT ${group_names.join(', ')}, COUNT(*) AS n${sums.map((_, i) => `, SUM(s${i}) AS s${i}`).join('')}${newest ? ', MAX(nw) AS nw' : ''}${excess ? ', SUM(e) AS e' : ''} FROM w GROUP BY ${group_names.join(', ')})`;
    const top =
      request.top && group_by.length > 0 && sums.length > 0
        ? top_selection(request.top, group_names, sums.length)
        : null;
    const statement = counted ?? {
      sql: top
        ? `${grouped} ${top.sql}`
        : `${grouped} SELECT ${group_names.join(', ')}, n${sums.map((_, i) => `, ${exact_column(`s${i}`)} AS s${i}`).join('')}${newest ? ', nw' : ''}${excess ? `, ${exact_column('e')} AS e` : ''} FROM x`,
      values: [...opening.values, ...terms.values, ...(top?.values ?? [])],
    };
    const answer = await db.select_columns(statement.sql, statement.values);
    const { groups, other_rows } = await finish_in_turns(
      answered_groups(answer, {
        values: group_by.length,
        filled: filled.length,
        sums: sums.length,
        newest,
        excess: excess !== undefined,
      }),
    );
    const others: RecordFields[] = [];
    for (const part of chunks(other_rows)) {
      const whole = await db.select<ModuleRecord>(
        `SELECT * FROM module_records WHERE rowid IN (${part.map(() => '?').join(', ')}) AND workspace_id = ? AND module_id = ?`,
        [...part, workspace_id, module_id],
      );
      others.push(...whole.map((row) => record_fields_of(row, named)));
    }
    others.sort(newest_first);
    if (!request.top) return { groups, others };
    if (!top) return { ...top_groups(groups, request.top, sums.length, others.length > 0), others };
    // Every row of a `top` answer holds the totals: they are read from the first.
    const first = first_slice(answer, ['tn', ...sums.map((_, i) => `t${i}`)]);
    const totals: SummaryTotals = {
      count: first.rows > 0 ? Number(first.columns[0][0] ?? 0) : 0,
      sums: sums.map((_, i) => exact_integer_of(first.rows > 0 ? first.columns[i + 1][0] : null)),
    };
    return { groups, others, totals };
  },

  async page_record_values(workspace_id, module_id, fields, after, limit) {
    // One pass over the module's records in the order of their rowids (which
    // idx_records_workspace_module keeps after the module's id), answering each one's id and
    // nothing else of it but the list of the fields of an object (the whole data only when it is
    // not JSON to SQLite, for the page to read as it would). One more than the page is read, to
    // tell whether any record follows it.
    const distinct = [...new Set(fields)];
    const positions = new Map(distinct.map((field, index) => [field, index]));
    const values: unknown[] = [workspace_id, module_id];
    let rows = 'module_records WHERE workspace_id = ? AND module_id = ?';
    if (after !== null) {
      rows += ' AND rowid > ?';
      values.push(Number(after));
    }
    values.push(limit + 1);
    const object = "substr(data_json, 1, 1) = '{' OR json_type(data_json) = 'object'";
    const db = await load_local_database();
    const read = await db.select<ValuesRow>(
      `SELECT rowid AS rid, id, CASE WHEN json_valid(data_json) THEN CASE WHEN ${object} THEN ${fields_list(distinct)} END END AS f, CASE WHEN json_valid(data_json) THEN NULL ELSE data_json END AS whole FROM ${rows} ORDER BY rowid LIMIT ?`,
      values,
    );
    const page = read.slice(0, limit);
    return {
      rows: page.map((row) => values_row(row, fields, positions)),
      next: read.length > limit ? String(page[page.length - 1].rid) : null,
    };
  },
};
