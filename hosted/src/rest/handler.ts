// /rest/v1/<table> and /rest/v1/rpc/<procedure>.
import type pg from 'pg';
import { ApiError, bad_query } from '../errors.js';
import type { Answer } from '../http/answer.js';
import type { JsonBody } from '../http/json_body.js';
import type { AccessClaims } from '../auth/jwt.js';
import type { Database } from '../database/database.js';
import type { Catalogue } from './catalogue.js';
import { parse_delete, parse_insert, parse_read } from './query.js';
import {
  call_statement,
  count_statement,
  delete_statement,
  insert_rows,
  insert_statement,
  read_statement,
} from './statements.js';

export interface RestRequest {
  method: string;
  /** The part after /rest/v1/. */
  path: string;
  params: URLSearchParams;
  prefer: string;
  body: JsonBody | undefined;
  claims: AccessClaims | null;
  /** Whose share of the database connections the request draws on. */
  tenant: string;
  now_ms: number;
}

const rows_answer = (status: number, text: string, headers: Record<string, string> = {}): Answer => ({
  status,
  headers,
  body: text,
});

export async function handle_rest(db: Database, catalogue: Catalogue, request: RestRequest): Promise<Answer> {
  const spec = {
    role: request.claims ? ('ostrabel_user' as const) : ('ostrabel_anon' as const),
    claims: request.claims,
    tenant: request.tenant,
    now_ms: request.now_ms,
  };
  const run = <T>(work: (client: pg.PoolClient) => Promise<T>) => db.transaction(spec, work);
  const rpc = /^rpc\/([a-z_][a-z0-9_]*)$/.exec(request.path);
  if (rpc) {
    if (request.method !== 'POST') throw bad_query('Remote procedures are called with POST.');
    if ([...request.params.keys()].length > 0) throw bad_query('Remote procedures take no query parameters.');
    const fn = catalogue.functions.get(rpc[1]);
    if (!fn) throw new ApiError(404, 'PGRST202', `Could not find the function public.${rpc[1]}.`);
    const statement = call_statement(fn, request.body);
    const result = await run((client) => client.query<{ result: string | null }>(statement));
    const text = result.rows[0]?.result ?? null;
    return text === null ? { status: 204, body: null } : rows_answer(200, text);
  }
  if (!/^[a-z_][a-z0-9_]*$/.test(request.path)) throw bad_query(`Unsupported path "${request.path}".`);
  const table = catalogue.tables.get(request.path);
  if (!table) throw new ApiError(404, 'PGRST205', `Could not find the table public.${request.path}.`);

  switch (request.method) {
    case 'GET': {
      if (request.body !== undefined) throw bad_query('A read has no body.');
      const query = parse_read(table, request.params, request.prefer);
      return run(async (client) => {
        const rows = await client.query<{ rows: string; n: number }>(read_statement(table, query));
        const text = rows.rows[0].rows;
        const count = rows.rows[0].n;
        let total = '*';
        if (query.count)
          total = String((await client.query<{ total: string }>(count_statement(table, query))).rows[0].total);
        const range = count === 0 ? `*/${total}` : `${query.offset}-${query.offset + count - 1}/${total}`;
        return rows_answer(200, text, { 'Content-Range': range });
      });
    }
    case 'POST': {
      const query = parse_insert(table, request.params, request.prefer);
      const rows = insert_rows(table, request.body);
      if (rows.count === 0) return query.representation ? rows_answer(201, '[]') : { status: 201, body: null };
      return run(async (client) => {
        const result = await client.query<{ rows: string }>(insert_statement(table, query, rows));
        return query.representation ? rows_answer(201, result.rows[0].rows) : { status: 201, body: null };
      });
    }
    case 'DELETE': {
      const query = parse_delete(table, request.params, request.prefer);
      await run((client) => client.query(delete_statement(table, query)));
      return { status: 204, body: null };
    }
    default:
      throw bad_query(`${request.method} is not served for tables.`);
  }
}
