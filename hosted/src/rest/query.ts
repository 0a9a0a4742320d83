// The strict reader of table requests. It accepts exactly the forms the page sends and answers
// 400 PGRST100 for anything else, so that a client drifting from them fails loudly:
//   GET     select=<*|col,...>  order=<col>.asc[,<col>.asc]  limit=<n>  offset=<n>
//           <col>=eq.<value>  <col>=gt.<value>
//           or=(<col>.gt."v",and(<col>.eq."v",<col>.gt."v"))   (keyset paging over two keys)
//           Prefer: count=exact
//   POST    on_conflict=<col>[,<col>]   Prefer: resolution=merge-duplicates, return=minimal|representation
//   DELETE  <col>=eq.<value> ... (at least one)
import { ApiError, bad_query } from '../errors.js';
import type { TableInfo } from './catalogue.js';

export type Op = 'eq' | 'gt';
export type Condition =
  { kind: 'compare'; column: string; op: Op; value: string } | { kind: 'and' | 'or'; items: Condition[] };

export interface ReadQuery {
  select: string[];
  where: Condition[];
  order: string[];
  limit: number | null;
  offset: number;
  count: boolean;
}

export interface InsertQuery {
  on_conflict: string[] | null;
  merge: boolean;
  representation: boolean;
}

export interface DeleteQuery {
  where: Condition[];
}

export const MAX_LIMIT = 1000;
const OPS = new Set<Op>(['eq', 'gt']);

function column_of(table: TableInfo, name: string, readable = true): string {
  if (!table.columns.has(name) || (readable && !table.readable.includes(name))) {
    throw bad_query(`Unknown column "${name}" of ${table.name}.`);
  }
  return name;
}

function prefer_tokens(prefer: string, allowed: Set<string>): Set<string> {
  const tokens = new Set<string>();
  for (const raw of prefer.split(',')) {
    const token = raw.trim();
    if (token === '') continue;
    if (!allowed.has(token)) throw bad_query(`Unsupported Prefer "${token}".`);
    tokens.add(token);
  }
  return tokens;
}

function whole_number(key: string, text: string, max: number): number {
  if (!/^\d{1,9}$/.test(text) || Number(text) > max) throw bad_query(`"${key}" must be a whole number up to ${max}.`);
  return Number(text);
}

function parse_compare(table: TableInfo, column: string, text: string): Condition {
  const dot = text.indexOf('.');
  const op = text.slice(0, dot) as Op;
  if (dot < 0 || !OPS.has(op)) throw bad_query(`Unsupported filter "${column}=${text}".`);
  return { kind: 'compare', column: column_of(table, column), op, value: text.slice(dot + 1) };
}

/** Reads `(item,item,...)` of an `or` filter: comparisons with quoted or bare values, and `and(...)`. */
export function parse_logic(table: TableInfo, kind: 'and' | 'or', text: string): Condition {
  let at = 0;
  const fail = (): never => {
    throw bad_query(`Unsupported ${kind} filter "${text}".`);
  };
  function list(depth: number): Condition[] {
    if (text[at] !== '(' || depth > 2) fail();
    at += 1;
    const items: Condition[] = [];
    for (;;) {
      items.push(item(depth));
      if (text[at] === ',') {
        at += 1;
        continue;
      }
      if (text[at] === ')') {
        at += 1;
        return items;
      }
      fail();
    }
  }
  function item(depth: number): Condition {
    const head = /^(and|or)\(/.exec(text.slice(at));
    if (head) {
      at += head[1].length;
      return { kind: head[1] as 'and' | 'or', items: list(depth + 1) };
    }
    const match = /^([a-z_][a-z0-9_]*)\.(eq|gt)\./.exec(text.slice(at));
    if (!match) fail();
    const [whole, column, op] = match as RegExpExecArray;
    at += whole.length;
    return { kind: 'compare', column: column_of(table, column), op: op as Op, value: value() };
  }
  function value(): string {
    if (text[at] === '"') {
      let out = '';
      at += 1;
      while (at < text.length && text[at] !== '"') {
        if (text[at] === '\\') at += 1;
        if (at >= text.length) fail();
        out += text[at];
        at += 1;
      }
      if (text[at] !== '"') fail();
      at += 1;
      return out;
    }
    const bare = /^[^,()"]*/.exec(text.slice(at))![0];
    at += bare.length;
    return bare;
  }
  const items = list(0);
  if (at !== text.length) fail();
  return { kind, items };
}

function single_values(params: URLSearchParams): Map<string, string> {
  const values = new Map<string, string>();
  for (const [key, value] of params) {
    if (values.has(key)) throw bad_query(`"${key}" is given more than once.`);
    values.set(key, value);
  }
  return values;
}

export function parse_read(table: TableInfo, params: URLSearchParams, prefer: string): ReadQuery {
  const tokens = prefer_tokens(prefer, new Set(['count=exact']));
  const query: ReadQuery = {
    select: [...table.readable],
    where: [],
    order: [],
    limit: null,
    offset: 0,
    count: tokens.has('count=exact'),
  };
  for (const [key, value] of single_values(params)) {
    if (key === 'select') {
      if (value !== '*') {
        const columns = value.split(',').map((name) => column_of(table, name));
        if (new Set(columns).size !== columns.length) throw bad_query('A column is selected twice.');
        query.select = columns;
      }
    } else if (key === 'order') {
      query.order = value.split(',').map((part) => {
        const match = /^([a-z_][a-z0-9_]*)\.asc$/.exec(part);
        if (!match) throw bad_query(`Unsupported order "${part}".`);
        return column_of(table, match[1]);
      });
    } else if (key === 'limit') {
      query.limit = whole_number(key, value, MAX_LIMIT);
    } else if (key === 'offset') {
      query.offset = whole_number(key, value, 1_000_000_000);
    } else if (key === 'or') {
      query.where.push(parse_logic(table, 'or', value));
    } else {
      query.where.push(parse_compare(table, key, value));
    }
  }
  if (query.select.length === 0) throw new ApiError(403, '42501', 'You do not have permission to read these records.');
  return query;
}

const is_unique_key = (table: TableInfo, columns: string[]) => {
  const sorted = [...columns].sort().join(',');
  return table.unique_keys.some((unique) => unique.join(',') === sorted);
};

/**
 * The unique key an upsert names. Ids are unique within a business: a key the page names by the
 * id alone is the id within the business of the row (`workspace_id` added).
 */
function business_key(table: TableInfo, columns: string[]): string[] | null {
  if (new Set(columns).size !== columns.length) return null;
  if (is_unique_key(table, columns)) return columns;
  const within = [...columns, 'workspace_id'];
  return !columns.includes('workspace_id') && table.columns.has('workspace_id') && is_unique_key(table, within)
    ? within
    : null;
}

export function parse_insert(table: TableInfo, params: URLSearchParams, prefer: string): InsertQuery {
  const tokens = prefer_tokens(
    prefer,
    new Set(['resolution=merge-duplicates', 'return=minimal', 'return=representation']),
  );
  if (tokens.has('return=minimal') && tokens.has('return=representation'))
    throw bad_query('Choose one return preference.');
  const query: InsertQuery = {
    on_conflict: null,
    merge: tokens.has('resolution=merge-duplicates'),
    representation: tokens.has('return=representation'),
  };
  for (const [key, value] of single_values(params)) {
    if (key !== 'on_conflict') throw bad_query(`Unsupported parameter "${key}" for an insert.`);
    const columns = value.split(',').map((name) => column_of(table, name, false));
    const unique = business_key(table, columns);
    if (!unique) throw bad_query(`"${value}" is not a unique key of ${table.name}.`);
    query.on_conflict = unique;
  }
  if (query.on_conflict && !query.merge) throw bad_query('on_conflict needs Prefer resolution=merge-duplicates.');
  if (query.merge && !query.on_conflict) query.on_conflict = table.primary_key;
  return query;
}

export function parse_delete(table: TableInfo, params: URLSearchParams, prefer: string): DeleteQuery {
  prefer_tokens(prefer, new Set(['return=minimal']));
  const where: Condition[] = [];
  for (const [key, value] of single_values(params)) {
    const condition = parse_compare(table, key, value);
    if (condition.kind !== 'compare' || condition.op !== 'eq') throw bad_query('Deletes name rows by equality only.');
    where.push(condition);
  }
  if (where.length === 0) throw bad_query('A delete must name the rows it removes.');
  return { where };
}
