// What the gateway exposes, read from the database once at start: the tables of schema public
// that signed-in users hold a privilege on (with their readable and writable columns and unique
// keys), and the functions of schema public they may execute.
import type pg from 'pg';

export interface TableInfo {
  name: string;
  /** Every column, in table order, with its type name. */
  columns: Map<string, string>;
  readable: string[];
  insertable: Set<string>;
  updatable: Set<string>;
  /** Column lists of the primary key and unique constraints (each sorted for comparison). */
  unique_keys: string[][];
  primary_key: string[];
  /**
   * Whether signed-in users read exactly the rows of the businesses they belong to (its one read
   * policy is the business rule): reads then go through the caller's businesses one by one.
   */
  per_business: boolean;
}

export interface FunctionInfo {
  name: string;
  /** Parameter names and types, in order; those with a default may be left out. */
  params: { name: string; type: string; has_default: boolean }[];
  returns_set: boolean;
}

export interface Catalogue {
  tables: Map<string, TableInfo>;
  functions: Map<string, FunctionInfo>;
}

const REQUEST_ROLE = 'ostrabel_user';

/** The read policy of the rows of a business, as PostgreSQL prints it back. */
const BUSINESS_READ_RULE =
  "(workspace_id = ANY (( SELECT private.my_workspaces('viewer'::text) AS my_workspaces)::text[]))";

export async function read_catalogue(client: pg.ClientBase): Promise<Catalogue> {
  const columns = await client.query<{
    table_name: string;
    column_name: string;
    type: string;
    can_select: boolean;
    can_insert: boolean;
    can_update: boolean;
  }>(
    `SELECT c.relname AS table_name, a.attname AS column_name, format_type(a.atttypid, a.atttypmod) AS type,
            has_column_privilege($1, c.oid, a.attnum, 'SELECT') AS can_select,
            has_column_privilege($1, c.oid, a.attnum, 'INSERT') AS can_insert,
            has_column_privilege($1, c.oid, a.attnum, 'UPDATE') AS can_update
     FROM pg_class c
     JOIN pg_namespace n ON n.oid = c.relnamespace
     JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped
     WHERE n.nspname = 'public' AND c.relkind = 'r'
       AND has_any_column_privilege($1, c.oid, 'SELECT, INSERT, UPDATE')
     ORDER BY c.relname, a.attnum`,
    [REQUEST_ROLE],
  );
  const tables = new Map<string, TableInfo>();
  for (const row of columns.rows) {
    let table = tables.get(row.table_name);
    if (!table) {
      table = {
        name: row.table_name,
        columns: new Map(),
        readable: [],
        insertable: new Set(),
        updatable: new Set(),
        unique_keys: [],
        primary_key: [],
        per_business: false,
      };
      tables.set(row.table_name, table);
    }
    table.columns.set(row.column_name, row.type);
    if (row.can_select) table.readable.push(row.column_name);
    if (row.can_insert) table.insertable.add(row.column_name);
    if (row.can_update) table.updatable.add(row.column_name);
  }
  const keys = await client.query<{ table_name: string; primary: boolean; columns: string[] }>(
    `SELECT c.relname AS table_name, i.indisprimary AS primary,
            array(SELECT a.attname FROM unnest(i.indkey) WITH ORDINALITY AS k(attnum, pos)
                  JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum = k.attnum ORDER BY k.pos)::text[] AS columns
     FROM pg_index i
     JOIN pg_class c ON c.oid = i.indrelid
     JOIN pg_namespace n ON n.oid = c.relnamespace
     WHERE n.nspname = 'public' AND i.indisunique AND i.indpred IS NULL AND i.indexprs IS NULL`,
  );
  for (const row of keys.rows) {
    const table = tables.get(row.table_name);
    if (!table) continue;
    table.unique_keys.push([...row.columns].sort());
    if (row.primary) table.primary_key = row.columns;
  }
  const policies = await client.query<{ table_name: string; business: boolean }>(
    `SELECT tablename AS table_name,
            count(*) = 1 AND bool_and(permissive = 'PERMISSIVE' AND qual = $2) AS business
     FROM pg_policies
     WHERE schemaname = 'public' AND cmd IN ('SELECT', 'ALL') AND (roles @> ARRAY[$1]::name[] OR roles @> ARRAY['public']::name[])
     GROUP BY tablename`,
    [REQUEST_ROLE, BUSINESS_READ_RULE],
  );
  for (const row of policies.rows) {
    const table = tables.get(row.table_name);
    if (table && row.business && table.columns.has('workspace_id')) table.per_business = true;
  }
  const functions = await client.query<{
    name: string;
    arg_names: string[] | null;
    arg_types: string[];
    defaults: number;
    returns_set: boolean;
    overloads: number;
  }>(
    `SELECT p.proname AS name, p.proargnames AS arg_names,
            array(SELECT format_type(t, NULL) FROM unnest(p.proargtypes) AS t)::text[] AS arg_types,
            p.pronargdefaults AS defaults, p.proretset AS returns_set,
            count(*) OVER (PARTITION BY p.proname)::int AS overloads
     FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
     WHERE n.nspname = 'public' AND p.prokind = 'f' AND has_function_privilege($1, p.oid, 'EXECUTE')`,
    [REQUEST_ROLE],
  );
  const function_map = new Map<string, FunctionInfo>();
  for (const row of functions.rows) {
    // Overloaded names would make a call ambiguous: none is served.
    if (row.overloads !== 1) continue;
    const count = row.arg_types.length;
    function_map.set(row.name, {
      name: row.name,
      returns_set: row.returns_set,
      params: row.arg_types.map((type, index) => ({
        name: row.arg_names?.[index] ?? '',
        type,
        has_default: index >= count - row.defaults,
      })),
    });
  }
  return { tables, functions: function_map };
}
