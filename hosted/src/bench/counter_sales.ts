// Benchmark of counter sales: a 30-line cash sale and the checkout overview of a shop with 5,000
// products, 2,000 customers and a year of sales, through the gateway beside the same procedure
// calls in psql as the same user (each psql session makes the same kind of call once untimed
// first). The shop is a business of its own of the bench's owner.
import { randomUUID } from 'node:crypto';
import type pg from 'pg';
import { GatewayClient, type RunningGateway } from './client.js';
import { as_user_script, median_line, procedure_statement, psql_time } from './psql.js';

const RUNS = 7;
const PRODUCTS = 5000;
const SALE_LINES = 30;
const DAYS = 365;
const SALES_A_DAY = 80;
const LINES_A_SALE = 3;
const TAX_BPS = 825;
const CUSTOMERS = 2000;
const PRICE = '12.34';
// 12.34 with 8.25 % tax: 1234 + round(101.805) = 1336 a line.
const LINE_TOTAL_MINOR = 1336;

/** The catalogue, the confirmed tax rate, and a year of paid sales of it. */
async function seed(admin: pg.Pool): Promise<void> {
  await admin.query(
    `INSERT INTO public.workspaces (id, name, industry, owner_user_id)
     SELECT 'ws_shop', 'Bench Shop', 'retail', id FROM auth.users WHERE email = 'user0@bench.test'`,
  );
  await admin.query(
    `INSERT INTO public.module_records (id, workspace_id, module_id, data_json)
     SELECT 'rec_bench_customer_' || g, 'ws_shop', 'contacts',
            json_build_object('name', 'Customer ' || g, 'phone', '555-0100', 'email', 'c' || g || '@example.test')::text
     FROM generate_series(1, $1) g`,
    [CUSTOMERS],
  );
  await admin.query(
    `INSERT INTO public.module_records (id, workspace_id, module_id, data_json)
     SELECT 'rec_bench_product_' || g, 'ws_shop', 'inventory',
            json_build_object('item', 'Product ' || g, 'sku', 'SKU-' || g, 'barcode', lpad(g::text, 12, '0'),
                              'size', 'M', 'color', 'Blue', 'unit', 'each', 'price', $2::text, 'cost', '5.00',
                              'on_hand', '1000000', 'reserved', '0')::text
     FROM generate_series(1, $1) g`,
    [PRODUCTS, PRICE],
  );
  await admin.query(
    `INSERT INTO private.checkout_settings (workspace_id, mode, tax_bps, tax_confirmed, next_sale_number)
     VALUES ('ws_shop', 'retail', $1, true, $2 + 1)`,
    [TAX_BPS, DAYS * SALES_A_DAY],
  );
  const { rows } = await admin.query<{ id: string }>(
    "SELECT user_id AS id FROM public.workspace_members WHERE workspace_id = 'ws_shop' AND role = 'owner'",
  );
  await admin.query(
    `INSERT INTO private.commerce_sales (workspace_id, id, number, method, status, currency, tax_bps, subtotal_minor,
                                         tax_minor, total_minor, user_id, created_at, paid_at)
     SELECT 'ws_shop', 'bench-sale-' || g, 'S-' || lpad(g::text, 5, '0'), CASE WHEN g % 4 = 0 THEN 'card' ELSE 'cash' END,
            'paid', 'USD', $2, 1234 * $3, 102 * $3, 1336 * $3, $4::uuid, t, t
     FROM generate_series(1, $1) g, LATERAL (SELECT now() - (g * interval '1 year' / $1) AS t) AS at`,
    [DAYS * SALES_A_DAY, TAX_BPS, LINES_A_SALE, rows[0].id],
  );
  await admin.query(
    `INSERT INTO private.commerce_sale_lines (workspace_id, sale_id, line_no, inventory_id, item, size, color, sku,
                                              barcode, unit, quantity, unit_price_minor, subtotal_minor, tax_minor,
                                              total_minor, unit_cost_minor)
     SELECT 'ws_shop', 'bench-sale-' || g, n, 'rec_bench_product_' || p, 'Product ' || p, 'M', 'Blue', 'SKU-' || p,
            lpad(p::text, 12, '0'), 'each', 1, 1234, 1234, 102, 1336, 500
     FROM generate_series(1, $1) g, generate_series(1, $2) n, LATERAL (SELECT (g * 7 + n) % $3 + 1 AS p) AS pick`,
    [DAYS * SALES_A_DAY, LINES_A_SALE, PRODUCTS],
  );
  await admin.query('ANALYZE public.module_records');
  await admin.query('ANALYZE private.commerce_sales');
  await admin.query('ANALYZE private.commerce_sale_lines');
}

/** A cash sale of one unit of each of 30 products, starting at the given one. */
function sale(first: number) {
  return {
    id: randomUUID(),
    method: 'cash',
    customer_id: '',
    context: {},
    lines: Array.from({ length: SALE_LINES }, (_, n) => ({
      inventory_id: `rec_bench_product_${((first + n) % PRODUCTS) + 1}`,
      quantity: 1,
      expected_price: PRICE,
    })),
    expected_total: LINE_TOTAL_MINOR * SALE_LINES,
  };
}

export async function counter_sales_figures(
  database: string,
  gateway: RunningGateway,
  admin: pg.Pool,
  password: string,
): Promise<void> {
  await seed(admin);
  const client = new GatewayClient(gateway, 1);
  const session = (await client.expect(200, 'POST', '/auth/v1/token?grant_type=password', {
    body: { email: 'user0@bench.test', password },
  })) as { access_token: string };
  const token = session.access_token;
  const call = (action: string, payload: unknown) =>
    client.expect(200, 'POST', '/rest/v1/rpc/commerce_command', {
      token,
      body: { p_workspace_id: 'ws_shop', p_action: action, p_payload: payload },
    });
  const statement = (action: string, payload: unknown) =>
    procedure_statement('commerce_command', action, payload, 'ws_shop');

  const gateway_sale: number[] = [];
  const psql_sale: number[] = [];
  const gateway_overview: number[] = [];
  const psql_overview: number[] = [];
  for (let run = 0; run < RUNS; run += 1) {
    let started = performance.now();
    await call('sale', sale(run * 3 * SALE_LINES));
    gateway_sale.push(performance.now() - started);
    const warm = statement('sale', sale((run * 3 + 1) * SALE_LINES));
    const timed = statement('sale', sale((run * 3 + 2) * SALE_LINES));
    psql_sale.push(psql_time(database, as_user_script(token, warm, timed)));

    started = performance.now();
    await call('overview', {});
    gateway_overview.push(performance.now() - started);
    const overview = statement('overview', {});
    psql_overview.push(psql_time(database, as_user_script(token, overview, overview)));
  }
  client.close();
  const year = (DAYS * SALES_A_DAY).toLocaleString('en-US');
  console.log(`counter sales, median of ${RUNS} runs (the owner; ${year} sales in the year before):`);
  median_line(`cash sale of ${SALE_LINES} lines (stock, movements, Books row)`, gateway_sale, psql_sale);
  median_line(`checkout overview of ${PRODUCTS.toLocaleString('en-US')} products`, gateway_overview, psql_overview);
}
