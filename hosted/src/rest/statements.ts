// Parameterised SQL for the requests the reader accepted. Names come only from the catalogue
// (and are quoted); every value travels as a parameter.
import { ApiError, bad_query } from '../errors.js';
import { quote_ident } from '../db.js';
import type { FunctionInfo, TableInfo } from './catalogue.js';
import type { Condition, DeleteQuery, InsertQuery, ReadQuery } from './query.js';
import type { JsonBody } from '../http/json_body.js';

export interface Statement {
  text: string;
  values: unknown[];
}

const OPERATORS = { eq: '=', gt: '>' } as const;

function condition_sql(condition: Condition, values: unknown[]): string {
  if (condition.kind === 'compare') {
    values.push(condition.value);
    return `${quote_ident(condition.column)} ${OPERATORS[condition.op]} $${values.length}`;
  }
  const joiner = condition.kind === 'and' ? ' AND ' : ' OR ';
  return `(${condition.items.map((item) => condition_sql(item, values)).join(joiner)})`;
}

function where_sql(where: Condition[], values: unknown[]): string {
  return where.length === 0 ? '' : ` WHERE ${where.map((c) => condition_sql(c, values)).join(' AND ')}`;
}

const table_sql = (table: TableInfo) => `public.${quote_ident(table.name)}`;
const columns_sql = (columns: string[]) => columns.map(quote_ident).join(', ');

/** One JSON array (as text) of the selected rows. */
export function read_statement(table: TableInfo, query: ReadQuery): Statement {
  const values: unknown[] = [];
  const inner = by_business(table, query)
    ? business_read(table, query, values)
    : plain_read(table, query, values) + page_sql(query, values, query.offset);
  return { text: `SELECT coalesce(json_agg(r), '[]')::text AS rows, count(*)::int AS n FROM (${inner}) AS r`, values };
}

function order_sql(query: ReadQuery): string {
  return query.order.length > 0 ? ` ORDER BY ${query.order.map(quote_ident).join(', ')}` : '';
}

function page_sql(query: ReadQuery, values: unknown[], offset: number): string {
  let sql = '';
  if (query.limit !== null) {
    values.push(query.limit);
    sql += ` LIMIT $${values.length}`;
  }
  if (offset > 0) {
    values.push(offset);
    sql += ` OFFSET $${values.length}`;
  }
  return sql;
}

function plain_read(table: TableInfo, query: ReadQuery, values: unknown[]): string {
  return `SELECT ${columns_sql(query.select)} FROM ${table_sql(table)}${where_sql(query.where, values)}${order_sql(query)}`;
}

/**
 * Whether a read goes through the caller's businesses one by one: rows of a business read by its
 * members, when the request does not name the business itself.
 */
function by_business(table: TableInfo, query: ReadQuery): boolean {
  return (
    table.per_business && !query.where.some((c) => c.kind === 'compare' && c.column === 'workspace_id' && c.op === 'eq')
  );
}

/**
 * The same rows, taken from each of the caller's businesses in the asked order (an index of the
 * business and the ordering columns serves each) and merged: a page costs the rows of the
 * caller's businesses it returns, never the rows of other businesses that sort before them.
 */
function business_read(table: TableInfo, query: ReadQuery, values: unknown[]): string {
  const carried = [...query.select, ...query.order.filter((c) => !query.select.includes(c))];
  const where = where_sql(query.where, values);
  const own = '"workspace_id" = ostrabel_business.workspace_id';
  let inner = `SELECT ${columns_sql(carried)} FROM ${table_sql(table)}${where ? `${where} AND ${own}` : ` WHERE ${own}`}`;
  inner += order_sql(query);
  if (query.limit !== null) {
    values.push(query.limit + query.offset);
    inner += ` LIMIT $${values.length}`;
  }
  const outer_order =
    query.order.length > 0 ? ` ORDER BY ${query.order.map((c) => `x.${quote_ident(c)}`).join(', ')}` : '';
  return (
    `SELECT ${query.select.map((c) => `x.${quote_ident(c)}`).join(', ')}` +
    ` FROM unnest((SELECT private.my_workspaces('viewer'))) AS ostrabel_business(workspace_id)` +
    ` CROSS JOIN LATERAL (${inner}) AS x${outer_order}` +
    page_sql(query, values, query.offset)
  );
}

export function count_statement(table: TableInfo, query: ReadQuery): Statement {
  const values: unknown[] = [];
  return { text: `SELECT count(*)::bigint AS total FROM ${table_sql(table)}${where_sql(query.where, values)}`, values };
}

export interface InsertRows {
  columns: string[];
  count: number;
  /** The rows as one JSON array text. */
  json: string;
}

/** The rows of an insert body: an object or an array of objects that all carry the same keys. */
export function insert_rows(table: TableInfo, body: JsonBody | undefined): InsertRows {
  const shape = body?.shape;
  let rows: InsertRows;
  if (shape?.kind === 'object') {
    rows = { columns: Object.keys(shape.members), count: 1, json: `[${body!.text}]` };
  } else if (shape?.kind === 'rows') {
    if (!shape.objects) {
      throw new ApiError(400, 'PGRST102', 'Send a JSON object or an array of JSON objects.');
    }
    if (!shape.uniform) {
      throw new ApiError(400, 'PGRST102', 'All object keys must match.');
    }
    rows = { columns: shape.keys, count: shape.count, json: body!.text };
  } else {
    throw new ApiError(400, 'PGRST102', 'Send a JSON object or an array of JSON objects.');
  }
  if (rows.count > 0 && rows.columns.length === 0) throw new ApiError(400, 'PGRST102', 'A row has no columns.');
  for (const column of rows.columns) {
    if (!table.columns.has(column)) throw bad_query(`Unknown column "${column}" of ${table.name}.`);
  }
  return rows;
}

export function insert_statement(table: TableInfo, query: InsertQuery, rows: InsertRows): Statement {
  const list = columns_sql(rows.columns);
  let text = `INSERT INTO ${table_sql(table)} (${list}) SELECT ${list} FROM json_populate_recordset(NULL::${table_sql(table)}, $1::json)`;
  if (query.on_conflict) {
    // Rows in key order, so that uploads of the same rows lock them in the same order.
    text += ` ORDER BY ${columns_sql(query.on_conflict)}`;
    const keys = new Set(query.on_conflict);
    const updates = rows.columns.filter((column) => !keys.has(column));
    text +=
      ` ON CONFLICT (${columns_sql(query.on_conflict)}) DO ` +
      (updates.length === 0
        ? 'NOTHING'
        : `UPDATE SET ${updates.map((c) => `${quote_ident(c)} = EXCLUDED.${quote_ident(c)}`).join(', ')}`);
  }
  if (query.representation) {
    text = `WITH written AS (${text} RETURNING ${columns_sql(table.readable)}) SELECT coalesce(json_agg(written), '[]')::text AS rows FROM written`;
  }
  return { text, values: [rows.json] };
}

export function delete_statement(table: TableInfo, query: DeleteQuery): Statement {
  const values: unknown[] = [];
  return { text: `DELETE FROM ${table_sql(table)}${where_sql(query.where, values)}`, values };
}

/** A call with named arguments; the answer is the function's JSON value (as text). */
export function call_statement(fn: FunctionInfo, body: JsonBody | undefined): Statement {
  if (body !== undefined && body.shape.kind !== 'object') {
    throw new ApiError(400, 'PGRST102', 'Send the arguments as one JSON object.');
  }
  const given = body?.shape.kind === 'object' ? body.shape.members : {};
  const known = new Set(fn.params.map((p) => p.name));
  for (const name of Object.keys(given)) {
    if (!known.has(name)) throw bad_query(`${fn.name} has no argument "${name}".`);
  }
  const values: unknown[] = [];
  const parts: string[] = [];
  for (const param of fn.params) {
    const member = Object.hasOwn(given, param.name) ? given[param.name] : undefined;
    if (!member) {
      if (param.has_default) continue;
      throw bad_query(`${fn.name} needs the argument "${param.name}".`);
    }
    if (param.type === 'jsonb' || param.type === 'json') values.push(member.json);
    else if (member.text === undefined) throw bad_query(`The argument "${param.name}" must be a ${param.type}.`);
    else values.push(member.text);
    parts.push(`${quote_ident(param.name)} => $${values.length}::${param.type}`);
  }
  const call = `public.${quote_ident(fn.name)}(${parts.join(', ')})`;
  const text = fn.returns_set
    ? `SELECT coalesce(json_agg(x), '[]')::text AS result FROM ${call} AS x`
    : `SELECT to_json(${call})::text AS result`;
  return { text, values };
}
