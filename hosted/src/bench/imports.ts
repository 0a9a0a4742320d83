// Benchmark of spreadsheet imports on the hosted backend: 10,000 products with opening stock sent
// as 50 batches of 200 rows (the import wizard's batches), then the review of one batch against
// everything since and its reversal, through the gateway beside the same procedure calls in psql
// as the same user. Gateway and psql take turns, so both meet a business of the same size; psql
// first makes a like call untimed in its session (a one-row import, a review), as the gateway's
// connections are warm.
import { randomUUID } from 'node:crypto';
import { GatewayClient, type RunningGateway } from './client.js';
import { claims_of, literal, median_line, psql_time } from './psql.js';

const ROWS = 10_000;
const BATCH = 200;
const RUNS = 7;

const rows_of = (prefix: string, batch: number) =>
  Array.from({ length: BATCH }, (_, n) => {
    const k = batch * BATCH + n;
    return {
      id: `row${k + 2}`,
      data: {
        item: `Bench product ${prefix}${k}`,
        sku: `${prefix}-${k}`,
        barcode: String(400000000000 + k),
        size: 'M',
        color: 'Blue',
        unit: 'each',
        on_hand: String(k % 40),
        price: '12.50',
        cost: '7.25',
        reorder_point: '5',
        category: 'Bench',
        supplier: 'Acme Supply',
        location: `Aisle ${k % 12}`,
      },
    };
  });

export async function import_figures(database: string, gateway: RunningGateway, password: string): Promise<void> {
  const client = new GatewayClient(gateway, 1);
  const session = (await client.expect(200, 'POST', '/auth/v1/token?grant_type=password', {
    body: { email: 'user0@bench.test', password },
  })) as { access_token: string };
  const token = session.access_token;
  const call = (procedure: string, action: string, payload: unknown) =>
    client.expect(200, 'POST', `/rest/v1/rpc/${procedure}`, {
      token,
      body: { p_workspace_id: 'ws_bench', p_action: action, p_payload: payload },
    });
  const statement = (procedure: string, action: string, payload: unknown) =>
    `SELECT public.${procedure}('ws_bench', ${literal(action)}, ${literal(JSON.stringify(payload))}::jsonb) \\g /dev/null`;
  const psql = (timed: string[], warm = '') =>
    psql_time(
      database,
      `BEGIN;
SET LOCAL ROLE ostrabel_user;
SELECT set_config('request.jwt.claims', ${literal(JSON.stringify(claims_of(token)))}, true) \\g /dev/null
${warm}
\\timing on
${timed.join('\n')}
\\timing off
COMMIT;
`,
    );

  const gateway_batches: string[] = [];
  const psql_batches: string[] = [];
  const gateway_import: number[] = [];
  const psql_import: number[] = [];
  let gateway_total = 0;
  for (let batch = 0; batch < ROWS / BATCH; batch += 1) {
    const through = { id: randomUUID(), rows: rows_of('IMG', batch) };
    const started = performance.now();
    await call('commerce_command', 'import_products', through);
    gateway_import.push(performance.now() - started);
    gateway_total += gateway_import[batch];
    gateway_batches.push(through.id);
    const direct = { id: randomUUID(), rows: rows_of('IMP', batch) };
    const warm = { id: randomUUID(), rows: [{ id: 'warm', data: { ...rows_of('IMW', batch)[0].data } }] };
    psql_import.push(
      psql(
        [statement('commerce_command', 'import_products', direct)],
        statement('commerce_command', 'import_products', warm),
      ),
    );
    psql_batches.push(direct.id);
  }

  const gateway_preview: number[] = [];
  const psql_preview: number[] = [];
  const gateway_reverse: number[] = [];
  const psql_reverse: number[] = [];
  const reason = 'Benchmark reversal of an unused batch.';
  for (let run = 0; run < RUNS; run += 1) {
    let started = performance.now();
    await call('import_recovery_command', 'preview', { batch_id: gateway_batches[run] });
    gateway_preview.push(performance.now() - started);
    const preview = statement('import_recovery_command', 'preview', { batch_id: psql_batches[run] });
    psql_preview.push(psql([preview], preview));

    started = performance.now();
    await call('import_recovery_command', 'reverse', {
      id: randomUUID(),
      batch_id: gateway_batches[run],
      reason,
      reviewed: true,
    });
    gateway_reverse.push(performance.now() - started);
    psql_reverse.push(
      psql(
        [
          statement('import_recovery_command', 'reverse', {
            id: randomUUID(),
            batch_id: psql_batches[run],
            reason,
            reviewed: true,
          }),
        ],
        preview,
      ),
    );
  }
  client.close();
  console.log(
    `imports: ${ROWS.toLocaleString('en-US')} products in batches of ${BATCH} took ${(gateway_total / 1000).toFixed(1)} s through the gateway; medians:`,
  );
  median_line(`one batch of ${BATCH} products with opening stock`, gateway_import, psql_import);
  median_line(`review of a batch among ${(2 * ROWS).toLocaleString('en-US')} products`, gateway_preview, psql_preview);
  median_line(`reversal of a batch (stock offset, tombstones)`, gateway_reverse, psql_reverse);
}
