// Benchmark of the hosted backend (make bench): a 2,000-row sync upload under row-level
// security and a keyset-paged read of 20,000 rows, through the gateway and, beside them, the
// same statements run by psql under the same role and claims. Prints figures; asserts nothing.
import { execFileSync } from 'node:child_process';
import { Agent, request } from 'node:https';
import { create_database, drop_database, pool_for, socket_folder } from './db.js';
import { seed } from './control/handler.js';
import { Passwords } from './auth/passwords.js';
import { start_gateway, type Gateway } from './gateway.js';

const RUNS = 7;
const UPLOAD_ROWS = 2000;
const READ_ROWS = 20_000;
const PAGE = 500;
// One kept-alive connection, as a browser keeps it.
let agent: Agent | null = null;

const record = (id: string, n: number) => ({
  id,
  workspace_id: 'ws_bench',
  module_id: 'contacts',
  data_json: JSON.stringify({
    name: `Customer ${n}`,
    email: `c${n}@example.test`,
    phone: '555-0100',
    notes: 'x'.repeat(120),
  }),
  created_at: '2026-01-05T09:00:00.000Z',
  updated_at: `2026-01-05T09:00:${String(n % 60).padStart(2, '0')}.000Z`,
});

function call(
  gateway: Gateway,
  method: string,
  path: string,
  token: string,
  body?: unknown,
  prefer?: string,
): Promise<{ status: number; text: string }> {
  const payload = body === undefined ? undefined : JSON.stringify(body);
  return new Promise((done, fail) => {
    const req = request(
      new URL(path, gateway.url),
      {
        method,
        agent: (agent ??= new Agent({ keepAlive: true, maxSockets: 1, ca: gateway.certificate })),
        headers: {
          apikey: gateway.api_key,
          Authorization: `Bearer ${token}`,
          'Content-Type': 'application/json',
          ...(prefer ? { Prefer: prefer } : {}),
        },
      },
      (res) => {
        const chunks: Buffer[] = [];
        res.on('data', (c: Buffer) => chunks.push(c));
        res.on('end', () => done({ status: res.statusCode ?? 0, text: Buffer.concat(chunks).toString('utf8') }));
      },
    );
    req.on('error', fail);
    req.end(payload);
  });
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/** Runs statements in psql with \timing and answers the summed time of those marked `-- timed`. */
function psql_time(database: string, script: string): number {
  const out = execFileSync(
    'psql',
    ['-h', socket_folder(), '-U', 'postgres', '-d', database, '-X', '-q', '-v', 'ON_ERROR_STOP=1'],
    {
      input: script,
      encoding: 'utf8',
      maxBuffer: 256 * 1024 * 1024,
    },
  );
  return out
    .split('\n')
    .filter((l) => l.startsWith('Time: '))
    .reduce((sum, l) => sum + Number(/Time: ([\d.]+) ms/.exec(l)![1]), 0);
}

const literal = (text: string) => `'${text.replace(/'/g, "''")}'`;

async function main(): Promise<void> {
  const database = await create_database('bench');
  const admin = pool_for(database, 'postgres', 2);
  const gateway = await start_gateway({ database, test: true });
  try {
    const ids = await seed(admin, new Passwords(), {
      users: [
        { email: 'owner@bench.test', password: 'bench password' },
        { email: 'member@bench.test', password: 'bench password' },
      ],
      businesses: [
        {
          id: 'ws_bench',
          name: 'Bench',
          owner: 'owner@bench.test',
          members: [{ email: 'member@bench.test', role: 'member' }],
        },
      ],
    });
    // Other businesses' rows, so row-level security has something to keep out.
    await admin.query(
      `INSERT INTO public.workspaces (id, name, industry, owner_user_id) SELECT 'ws_other_' || g, 'Other', 'retail', $1 FROM generate_series(1, 20) g`,
      [ids['owner@bench.test']],
    );
    await admin.query(
      `INSERT INTO public.module_records (id, workspace_id, module_id, data_json) SELECT 'rec_other_' || g, 'ws_other_' || (g % 20 + 1), 'contacts', '{"name":"Other"}' FROM generate_series(1, 20000) g`,
    );
    const session = JSON.parse(
      (
        await call(gateway, 'POST', '/auth/v1/token?grant_type=password', '', {
          email: 'member@bench.test',
          password: 'bench password',
        })
      ).text,
    );
    const token: string = session.access_token;
    const claims = JSON.parse(Buffer.from(token.split('.')[1], 'base64url').toString());

    // Upload: one page of 2,000 rows, merge-duplicates, as a member under row-level security.
    const gateway_upload: number[] = [];
    const psql_upload: number[] = [];
    for (let run = 0; run < RUNS; run += 1) {
      const rows = Array.from({ length: UPLOAD_ROWS }, (_, n) =>
        record(`rec_up_${run}_${String(n).padStart(5, '0')}`, n),
      );
      const started = performance.now();
      const reply = await call(
        gateway,
        'POST',
        '/rest/v1/module_records?on_conflict=id',
        token,
        rows,
        'resolution=merge-duplicates,return=minimal',
      );
      gateway_upload.push(performance.now() - started);
      if (reply.status !== 201) throw new Error(`upload answered ${reply.status}: ${reply.text}`);
      const again = rows.map((r) => ({ ...r, id: r.id.replace('rec_up_', 'rec_ps_') }));
      const columns = 'id, workspace_id, module_id, data_json, created_at, updated_at';
      psql_upload.push(
        psql_time(
          database,
          `BEGIN;
SET LOCAL ROLE ostrabel_user;
SELECT set_config('request.jwt.claims', ${literal(JSON.stringify(claims))}, true) \\g /dev/null
\\timing on
INSERT INTO public.module_records (${columns}) SELECT ${columns} FROM json_populate_recordset(NULL::public.module_records, ${literal(JSON.stringify(again))}::json) ON CONFLICT (id) DO UPDATE SET workspace_id = EXCLUDED.workspace_id, module_id = EXCLUDED.module_id, data_json = EXCLUDED.data_json, created_at = EXCLUDED.created_at, updated_at = EXCLUDED.updated_at;
\\timing off
COMMIT;
`,
        ),
      );
    }

    // Read: 20,000 rows of the business in keyset pages of 500.
    await admin.query(`DELETE FROM public.module_records WHERE workspace_id = 'ws_bench'`);
    await admin.query(
      `INSERT INTO public.module_records (id, workspace_id, module_id, data_json) SELECT 'rec_' || lpad(g::text, 6, '0'), 'ws_bench', 'contacts', '{"name":"Customer","notes":"${'x'.repeat(120)}"}' FROM generate_series(1, ${READ_ROWS}) g`,
    );
    await admin.query('ANALYZE public.module_records');
    const gateway_read: number[] = [];
    const psql_read: number[] = [];
    const columns = 'id,workspace_id,module_id,data_json,created_at,updated_at';
    for (let run = 0; run < RUNS; run += 1) {
      let after = '';
      let total = 0;
      const keys: string[] = [];
      const started = performance.now();
      for (;;) {
        const page = await call(
          gateway,
          'GET',
          `/rest/v1/module_records?select=${columns}&order=id.asc&limit=${PAGE}${after ? `&id=gt.${after}` : ''}`,
          token,
        );
        const rows = JSON.parse(page.text) as { id: string }[];
        if (rows.length === 0) break;
        keys.push(after);
        total += rows.length;
        after = rows[rows.length - 1].id;
      }
      gateway_read.push(performance.now() - started);
      if (total !== READ_ROWS) throw new Error(`read ${total} rows`);
      const statements = [...keys, after].map(
        (key) =>
          `SELECT coalesce(json_agg(r), '[]')::text AS rows, count(*)::int AS n FROM (SELECT ${columns.replace(/,/g, ', ')} FROM public.module_records${key ? ` WHERE id > ${literal(key)}` : ''} ORDER BY id LIMIT ${PAGE}) AS r \\g /dev/null`,
      );
      psql_read.push(
        psql_time(
          database,
          `BEGIN;
SET LOCAL ROLE ostrabel_user;
SELECT set_config('request.jwt.claims', ${literal(JSON.stringify(claims))}, true) \\g /dev/null
\\timing on
${statements.join('\n')}
\\timing off
COMMIT;
`,
        ),
      );
    }
    const line = (name: string, through: number[], direct: number[]) =>
      console.log(
        `${name.padEnd(44)} gateway ${median(through).toFixed(1).padStart(8)} ms   psql ${median(direct).toFixed(1).padStart(8)} ms   ratio ${(median(through) / median(direct)).toFixed(2)}`,
      );
    console.log(
      `hosted backend, median of ${RUNS} runs (member under row-level security; 20,000 rows of 20 other businesses beside):`,
    );
    line(`upload of ${UPLOAD_ROWS} records (one merge-duplicates page)`, gateway_upload, psql_upload);
    line(`keyset-paged read of ${READ_ROWS} records (${PAGE} a page)`, gateway_read, psql_read);
  } finally {
    agent?.destroy();
    await gateway.close();
    await admin.end();
    await drop_database(database);
  }
}

main().catch((error: unknown) => {
  console.error(error);
  process.exit(1);
});
