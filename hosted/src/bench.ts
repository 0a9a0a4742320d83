// Benchmark of the hosted backend (make bench), against a gateway started as its own process on a
// durable cluster, as in production. Prints figures; asserts nothing.
//   1. One connection: a 2,000-row sync upload and a keyset-paged read of 20,000 rows under
//      row-level security, beside the same statements run by psql.
//   2. Many connections: password sign-in, a 500-row read and a 100-row upload at 50 and 200
//      connections through the gateway, beside the same statements straight through `pg`
//      (p50/p99 and their ratios), first on a quiet backend, then while another company uploads
//      60,000 rows at a time; and how long one small read of another company waits meanwhile.
//   3. Company access at 50 connections: a PIN sign-in on an authorised computer and the remote
//      procedure my_company_access through the gateway, beside the same statements through `pg`.
//   4. The commerce procedures: a receipt of 100 order lines and a list of 5,000 supplier bills,
//      through the gateway beside the same calls in psql (src/bench/commerce.ts).
//   5. Photo reports: eight photos uploaded, and a report of eight photos opened through its
//      signed links, beside the same bytes written and read straight through `pg` (src/bench/vision.ts).
//   5. Counter sales: a 30-line cash sale and the checkout overview of 5,000 products and a year
//      of sales, through the gateway beside the same calls in psql (src/bench/counter_sales.ts).
import { createHash, randomBytes } from 'node:crypto';
import type pg from 'pg';
import { Passwords } from './auth/passwords.js';
import type { AccessClaims } from './auth/jwt.js';
import { GatewayClient, spawn_gateway, stop_gateway, type RunningGateway } from './bench/client.js';
import { Direct } from './bench/direct.js';
import { comparison_line, drive, figures, percentile } from './bench/load.js';
import { commerce_figures } from './bench/commerce.js';
import { vision_figures } from './bench/vision.js';
import { counter_sales_figures } from './bench/counter_sales.js';
import { claims_of, literal, median_line, psql_time } from './bench/psql.js';
import { create_database, drop_database, pool_for } from './db.js';
import { read_catalogue } from './rest/catalogue.js';
import { call_statement } from './rest/statements.js';

const RUNS = 7;
const UPLOAD_ROWS = 2000;
const READ_ROWS = 20_000;
const PAGE = 500;
const USERS = 200;
const PASSWORD = 'bench password';
const BIG_UPLOAD_ROWS = 60_000;
const PROFILES = 50;
const PIN = '482913';
/** The secret of the bench's shared computer (64 hexadecimal characters). */
const COMPUTER_SECRET = randomBytes(32).toString('hex');
const BIG_UPLOADS_AT_ONCE = 3;
const COLUMNS = 'id,workspace_id,module_id,data_json,created_at,updated_at';

const record = (id: string, workspace_id: string, n: number) => ({
  id,
  workspace_id,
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

/** A lean record, so that 60,000 of them fit in one request. */
const lean_record = (id: string, workspace_id: string, n: number) => ({
  id,
  workspace_id,
  module_id: 'contacts',
  data_json: JSON.stringify({ name: `Customer ${n}`, phone: '555-0100' }),
  created_at: '2026-01-05T09:00:00.000Z',
  updated_at: '2026-01-05T09:00:00.000Z',
});

const median = (values: number[]) => percentile(values, 50);
const UPSERT = 'resolution=merge-duplicates,return=minimal';

/** Accounts, the bench business with its members, a big company, and other businesses' rows. */
async function seed(admin: pg.Pool): Promise<void> {
  const hash = await new Passwords().hash(PASSWORD);
  await admin.query(
    `INSERT INTO auth.users (email, password_hash, email_confirmed_at)
     SELECT 'user' || g || '@bench.test', $1, now() FROM generate_series(0, $2 - 1) g
     UNION ALL SELECT 'big@bench.test', $1, now()`,
    [hash, USERS],
  );
  await admin.query(
    `INSERT INTO public.workspaces (id, name, industry, owner_user_id)
     SELECT 'ws_bench', 'Bench', 'retail', id FROM auth.users WHERE email = 'user0@bench.test'
     UNION ALL SELECT 'ws_big', 'Big Company', 'retail', id FROM auth.users WHERE email = 'big@bench.test'
     UNION ALL SELECT 'ws_other_' || g, 'Other', 'retail', (SELECT id FROM auth.users WHERE email = 'big@bench.test')
       FROM generate_series(1, 20) g`,
  );
  await admin.query(
    `INSERT INTO public.workspace_members (workspace_id, user_id, role)
     SELECT 'ws_bench', id, 'member' FROM auth.users WHERE email LIKE 'user%@bench.test' AND email <> 'user0@bench.test'`,
  );
  await admin.query(
    `INSERT INTO public.module_records (id, workspace_id, module_id, data_json)
     SELECT 'rec_other_' || g, 'ws_other_' || (g % 20 + 1), 'contacts', '{"name":"Other"}' FROM generate_series(1, 20000) g`,
  );
  // Company profiles of the bench business, each with the same PIN, and the computer they sign in on.
  const pin_hash = await new Passwords().hash(PIN);
  await admin.query(
    `WITH made AS (
       INSERT INTO auth.users (email, password_hash, email_confirmed_at, app_metadata)
       SELECT 'profile-' || g || '@profiles.ostrabel.invalid', '', now(), '{"company_pin_profile":true}'
       FROM generate_series(1, $1) g RETURNING id, email),
     members AS (INSERT INTO public.workspace_members (workspace_id, user_id, role) SELECT 'ws_bench', id, 'member' FROM made)
     INSERT INTO private.company_profiles (user_id, workspace_id, name, role, pin_hash, must_change_pin, created_at)
     SELECT id, 'ws_bench', 'Person ' || email, 'member', $2, false, now() FROM made`,
    [PROFILES, pin_hash],
  );
  await admin.query(
    `INSERT INTO private.shared_computers (workspace_id, name, secret_hash, created_at, expires_at)
     VALUES ('ws_bench', 'Front desk', $1, now(), now() + interval '90 days')`,
    [createHash('sha256').update(COMPUTER_SECRET).digest('hex')],
  );
}

/** PIN sign-ins and company-access reads at 50 connections, through the gateway and through pg. */
async function company_figures(database: string, gateway: RunningGateway, secret: string, members: Member[]) {
  const admin = pool_for(database, 'postgres', 1);
  const catalogue_client = await admin.connect();
  const catalogue = await read_catalogue(catalogue_client);
  catalogue_client.release();
  const profiles = (
    await admin.query<{ user_id: string }>(
      "SELECT user_id FROM private.company_profiles WHERE workspace_id = 'ws_bench'",
    )
  ).rows.map((row) => row.user_id);
  await admin.end();
  const access = call_statement(catalogue.functions.get('my_company_access')!, undefined);
  const connections = PROFILES;
  console.log(`\ncompany access: workload, connections, gateway and straight through pg (ms, requests a second)`);
  let client = new GatewayClient(gateway, connections);
  const direct = new Direct(database, connections, Buffer.from(secret), catalogue.tables.get('module_records')!);
  const sign_in = (w: number) => ({ deviceSecret: COMPUTER_SECRET, profileId: profiles[w], pin: PIN });
  const gateway_pin = await drive(connections, 4, async (w) => {
    await client.expect(200, 'POST', '/functions/v1/company-pin-api', { body: { action: 'sign_in', ...sign_in(w) } });
  });
  const direct_pin = await drive(connections, 4, (w) => direct.pin_sign_in(COMPUTER_SECRET, profiles[w], PIN));
  console.log(comparison_line('PIN sign-in', connections, figures(gateway_pin), figures(direct_pin)));
  client.close();
  client = new GatewayClient(gateway, connections);
  const gateway_access = await drive(connections, 20, async (w) => {
    await client.expect(200, 'POST', '/rest/v1/rpc/my_company_access', { token: members[w].token, body: {} });
  });
  const direct_access = await drive(connections, 20, async (w) => {
    await direct.call(members[w].claims, access);
  });
  console.log(comparison_line('my_company_access', connections, figures(gateway_access), figures(direct_access)));
  client.close();
  await direct.end();
}

async function one_connection_figures(database: string, gateway: RunningGateway, admin: pg.Pool): Promise<void> {
  const client = new GatewayClient(gateway, 1);
  const session = (await client.expect(200, 'POST', '/auth/v1/token?grant_type=password', {
    body: { email: 'user1@bench.test', password: PASSWORD },
  })) as { access_token: string };
  const token = session.access_token;
  const claims = claims_of(token);
  const gateway_upload: number[] = [];
  const psql_upload: number[] = [];
  for (let run = 0; run < RUNS; run += 1) {
    const rows = Array.from({ length: UPLOAD_ROWS }, (_, n) =>
      record(`rec_up_${run}_${String(n).padStart(5, '0')}`, 'ws_bench', n),
    );
    const started = performance.now();
    await client.expect(201, 'POST', '/rest/v1/module_records?on_conflict=id', { token, body: rows, prefer: UPSERT });
    gateway_upload.push(performance.now() - started);
    const again = rows.map((r) => ({ ...r, id: r.id.replace('rec_up_', 'rec_ps_') }));
    const columns = COLUMNS.replace(/,/g, ', ');
    psql_upload.push(
      psql_time(
        database,
        `BEGIN;
SET LOCAL ROLE ostrabel_user;
SELECT set_config('request.jwt.claims', ${literal(JSON.stringify(claims))}, true) \\g /dev/null
\\timing on
INSERT INTO public.module_records (${columns}) SELECT ${columns} FROM json_populate_recordset(NULL::public.module_records, ${literal(JSON.stringify(again))}::json) ORDER BY id, workspace_id ON CONFLICT (id, workspace_id) DO UPDATE SET module_id = EXCLUDED.module_id, data_json = EXCLUDED.data_json, created_at = EXCLUDED.created_at, updated_at = EXCLUDED.updated_at;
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
  for (let run = 0; run < RUNS; run += 1) {
    let after = '';
    let total = 0;
    const keys: string[] = [];
    const started = performance.now();
    for (;;) {
      const rows = (await client.expect(
        200,
        'GET',
        `/rest/v1/module_records?select=${COLUMNS}&order=id.asc&limit=${PAGE}${after ? `&id=gt.${after}` : ''}`,
        { token },
      )) as { id: string }[];
      if (rows.length === 0) break;
      keys.push(after);
      total += rows.length;
      after = rows[rows.length - 1].id;
    }
    gateway_read.push(performance.now() - started);
    if (total !== READ_ROWS) throw new Error(`read ${total} rows`);
    const statements = [...keys, after].map(
      (key) =>
        `SELECT coalesce(json_agg(r), '[]')::text AS rows, count(*)::int AS n FROM (SELECT ${COLUMNS.replace(/,/g, ', ')} FROM public.module_records${key ? ` WHERE id > ${literal(key)}` : ''} ORDER BY id LIMIT ${PAGE}) AS r \\g /dev/null`,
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
  client.close();
  console.log(
    `one connection, median of ${RUNS} runs (a member under row-level security; 20,000 rows of 20 other businesses beside):`,
  );
  median_line(`upload of ${UPLOAD_ROWS} records (one merge-duplicates page)`, gateway_upload, psql_upload);
  median_line(`keyset-paged read of ${READ_ROWS} records (${PAGE} a page)`, gateway_read, psql_read);
}

interface Member {
  email: string;
  token: string;
  claims: AccessClaims;
}

/**
 * Uploads of 60,000 rows by another company, `at_once` at a time, until told to stop: each lane
 * sends its own rows again and again (inserted the first time, merged after). The bodies are made
 * before the first is sent, so that making them never holds up the requests being timed.
 */
function big_uploads(gateway: RunningGateway, token: string, at_once: number) {
  const client = new GatewayClient(gateway, at_once, false);
  const took: number[] = [];
  let stopping = false;
  const bodies = Array.from({ length: at_once }, (_, lane) =>
    JSON.stringify(
      Array.from({ length: BIG_UPLOAD_ROWS }, (_, n) =>
        lean_record(`big_${lane}_${String(n).padStart(5, '0')}`, 'ws_big', n),
      ),
    ),
  );
  const running = Promise.all(
    bodies.map(async (text) => {
      while (!stopping) {
        const started = performance.now();
        await client.expect(201, 'POST', '/rest/v1/module_records?on_conflict=id', { token, text, prefer: UPSERT });
        took.push(performance.now() - started);
      }
    }),
  );
  return {
    took,
    async stop() {
      stopping = true;
      await running;
      client.close();
    },
  };
}

async function many_connection_figures(
  database: string,
  gateway: RunningGateway,
  secret: string,
  members: Member[],
  big_token: string,
): Promise<void> {
  const admin = pool_for(database, 'postgres', 1);
  const catalogue_client = await admin.connect();
  const records = (await read_catalogue(catalogue_client)).tables.get('module_records')!;
  catalogue_client.release();
  await admin.end();
  const read_keys = Array.from({ length: READ_ROWS - PAGE }, (_, n) => `rec_${String(n).padStart(6, '0')}`);
  const key_at = (worker: number, n: number) => read_keys[(worker * 7919 + n * 104_729) % read_keys.length];
  let batch = 0;
  const upload_rows = (prefix: string) =>
    Array.from({ length: 100 }, (_, k) => record(`${prefix}_${k}`, 'ws_bench', k));

  for (const phase of [
    'quiet backend',
    `during another company's ${BIG_UPLOAD_ROWS.toLocaleString('en-US')}-row uploads`,
  ]) {
    const uploads = phase.startsWith('during') ? big_uploads(gateway, big_token, BIG_UPLOADS_AT_ONCE) : null;
    console.log(`\n${phase}: workload, connections, gateway and straight through pg (ms, requests a second)`);
    if (uploads) {
      // How long one small read of another company waits while the first large uploads run,
      // through the gateway and, taking turns with it, straight through pg.
      const probe = new GatewayClient(gateway, 1);
      const direct = new Direct(database, 1, Buffer.from(secret), records);
      const through: number[] = [];
      const straight: number[] = [];
      while (uploads.took.length === 0) {
        let t0 = performance.now();
        await probe.expect(200, 'GET', `/rest/v1/module_records?select=${COLUMNS}&order=id.asc&limit=50`, {
          token: members[1].token,
        });
        through.push(performance.now() - t0);
        t0 = performance.now();
        await direct.read(members[1].claims, '', 50);
        straight.push(performance.now() - t0);
      }
      probe.close();
      await direct.end();
      const summary = (values: number[]) =>
        `p50 ${percentile(values, 50).toFixed(1)} ms, p99 ${percentile(values, 99).toFixed(1)} ms, max ${Math.max(...values).toFixed(1)} ms`;
      console.log(
        `${through.length} small reads (50 rows) of another company, one after another, during its first uploads:\n` +
          `  through the gateway ${summary(through)}; straight through pg ${summary(straight)}`,
      );
    }
    for (const connections of [50, 200]) {
      let client = new GatewayClient(gateway, connections);
      const direct = new Direct(database, connections, Buffer.from(secret), records);
      const sign_ins = connections === 50 ? 4 : 1;
      const gateway_sign_in = await drive(connections, sign_ins, async (w) => {
        await client.expect(200, 'POST', '/auth/v1/token?grant_type=password', {
          body: { email: members[w].email, password: PASSWORD },
        });
      });
      const direct_sign_in = await drive(connections, sign_ins, (w) => direct.sign_in(members[w].email, PASSWORD));
      console.log(comparison_line('password sign-in', connections, figures(gateway_sign_in), figures(direct_sign_in)));

      // Each workload on connections of its own: none left idle while the one before ran.
      client.close();
      client = new GatewayClient(gateway, connections);
      const reads = connections === 50 ? 20 : 5;
      const gateway_read = await drive(connections, reads, async (w, n) => {
        await client.expect(
          200,
          'GET',
          `/rest/v1/module_records?select=${COLUMNS}&order=id.asc&limit=${PAGE}&id=gt.${key_at(w, n)}`,
          { token: members[w].token },
        );
      });
      const direct_read = await drive(connections, reads, async (w, n) => {
        await direct.read(members[w].claims, key_at(w, n), PAGE);
      });
      console.log(comparison_line(`read of ${PAGE} records`, connections, figures(gateway_read), figures(direct_read)));

      batch += 1;
      client.close();
      client = new GatewayClient(gateway, connections);
      const gateway_upload = await drive(connections, reads, async (w, n) => {
        await client.expect(201, 'POST', '/rest/v1/module_records?on_conflict=id', {
          token: members[w].token,
          body: upload_rows(`up_g${batch}_${w}_${n}`),
          prefer: UPSERT,
        });
      });
      const direct_upload = await drive(connections, reads, async (w, n) => {
        const rows = upload_rows(`up_d${batch}_${w}_${n}`);
        await direct.upload(members[w].claims, {
          columns: Object.keys(rows[0]),
          count: rows.length,
          json: JSON.stringify(rows),
        });
      });
      console.log(
        comparison_line('upload of 100 records', connections, figures(gateway_upload), figures(direct_upload)),
      );
      client.close();
      await direct.end();
    }
    if (uploads) {
      await uploads.stop();
      console.log(
        `the other company's uploads of ${BIG_UPLOAD_ROWS.toLocaleString('en-US')} records meanwhile (${BIG_UPLOADS_AT_ONCE} at a time): ${uploads.took.length}, median ${median(uploads.took).toFixed(0)} ms each`,
      );
    }
  }
}

async function main(): Promise<void> {
  const database = await create_database('bench');
  const admin = pool_for(database, 'postgres', 2);
  const secret = randomBytes(32).toString('base64url');
  let gateway: RunningGateway | null = null;
  try {
    await seed(admin);
    gateway = await spawn_gateway(database, secret);
    await one_connection_figures(database, gateway, admin);
    const client = new GatewayClient(gateway, 16);
    const sign_in = async (email: string) =>
      (
        (await client.expect(200, 'POST', '/auth/v1/token?grant_type=password', {
          body: { email, password: PASSWORD },
        })) as {
          access_token: string;
        }
      ).access_token;
    const members: Member[] = [];
    for (let n = 0; n < USERS; n += 16) {
      const emails = Array.from({ length: Math.min(16, USERS - n) }, (_, k) => `user${n + k}@bench.test`);
      const tokens = await Promise.all(emails.map(sign_in));
      emails.forEach((email, k) => members.push({ email, token: tokens[k], claims: claims_of(tokens[k]) }));
    }
    const big_token = await sign_in('big@bench.test');
    client.close();
    await many_connection_figures(database, gateway, secret, members, big_token);
    await company_figures(database, gateway, secret, members);
    await commerce_figures(database, gateway, admin, PASSWORD);
    await vision_figures(gateway, admin, PASSWORD);
    await counter_sales_figures(database, gateway, admin, PASSWORD);
  } finally {
    if (gateway) await stop_gateway(gateway);
    await admin.end();
    await drop_database(database);
  }
}

main().catch((error: unknown) => {
  console.error(error);
  process.exit(1);
});
