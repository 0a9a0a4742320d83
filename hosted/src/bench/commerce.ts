// Benchmark of the commerce procedures: a receipt of a 100-line purchase order and the first page
// of a list of 5,000 supplier bills (with its totals), through the gateway beside the same
// procedure calls in psql as the same user. The gateway's connections are warm, so psql makes the
// same call once untimed in its session first (its functions compiled and planned as well).
import { randomUUID } from 'node:crypto';
import type pg from 'pg';
import { GatewayClient, type RunningGateway } from './client.js';
import { as_user_script, median_line, procedure_statement, psql_time } from './psql.js';

const RUNS = 7;
const LINES = 100;
const BILLS = 5000;

const order_id = (name: string) => `rec_bench_po_${name}`;

/** The owner's business: 100 products, purchase orders of them for each run, and 5,000 bills. */
async function seed(admin: pg.Pool, orders: string[]): Promise<void> {
  await admin.query(
    `INSERT INTO public.module_records (id, workspace_id, module_id, data_json)
     SELECT 'rec_bench_item_' || g, 'ws_bench', 'inventory',
            json_build_object('item', 'Part ' || g, 'sku', 'P-' || g, 'unit', 'each', 'on_hand', '10', 'reserved', '0')::text
     FROM generate_series(1, $1) g`,
    [LINES],
  );
  await admin.query(
    `INSERT INTO public.module_records (id, workspace_id, module_id, data_json)
     SELECT o, 'ws_bench', 'purchase-orders',
            json_build_object('number', 'PO-' || o, 'vendor', 'Acme Supply', 'status', 'Ordered', 'line_items_json',
              (SELECT json_agg(json_build_object('id', 'line-' || g, 'inventory_id', 'rec_bench_item_' || g,
                                                 'item', 'Part ' || g, 'quantity', 10, 'unit_cost', 2.5))::text
               FROM generate_series(1, $2) g))::text
     FROM unnest($1::text[]) AS o`,
    [orders, LINES],
  );
  await admin.query(
    `INSERT INTO private.supplier_bills (id, workspace_id, purchase_order_id, order_number, supplier_id, supplier_name,
                                         invoice_number, invoice_date, due_date, currency, total_minor, paid_minor)
     SELECT 'bill-' || g, 'ws_bench', 'rec_po_' || (g % 400), 'PO-' || (g % 400), 'rec_vendor_' || (g % 50),
            'Supplier ' || (g % 50), 'INV-' || lpad(g::text, 5, '0'), DATE '2026-01-01' + (g % 90),
            DATE '2026-02-01' + (g % 120), 'USD', 10000 + g, CASE WHEN g % 3 = 0 THEN 10000 + g ELSE g END
     FROM generate_series(1, $1) g`,
    [BILLS],
  );
  await admin.query('ANALYZE public.module_records');
  await admin.query('ANALYZE private.supplier_bills');
}

/** A receipt of one unit on every line of the order, as read now. */
async function receipt(admin: pg.Pool, order: string) {
  const { rows } = await admin.query<{ updated_at: string }>(
    `SELECT updated_at FROM public.module_records WHERE workspace_id = 'ws_bench' AND id = $1`,
    [order],
  );
  return {
    id: randomUUID(),
    purchase_order_id: order,
    expected_version: 0,
    expected_order_updated_at: rows[0].updated_at,
    lines: Array.from({ length: LINES }, (_, n) => ({
      line_id: `line-${n + 1}`,
      quantity: 1,
      damaged: 0,
      cancelled: 0,
    })),
    notes: 'Bench delivery',
  };
}

export async function commerce_figures(
  database: string,
  gateway: RunningGateway,
  admin: pg.Pool,
  password: string,
): Promise<void> {
  const orders = Array.from({ length: RUNS }, (_, run) => [
    order_id(`g${run}`),
    order_id(`p${run}`),
    order_id(`w${run}`),
  ]).flat();
  await seed(admin, orders);
  const client = new GatewayClient(gateway, 1);
  const session = (await client.expect(200, 'POST', '/auth/v1/token?grant_type=password', {
    body: { email: 'user0@bench.test', password },
  })) as { access_token: string };
  const token = session.access_token;
  const psql_script = (warm: string, timed: string) => as_user_script(token, warm, timed);
  const call = (procedure: string, action: string, payload: unknown) =>
    client.expect(200, 'POST', `/rest/v1/rpc/${procedure}`, {
      token,
      body: { p_workspace_id: 'ws_bench', p_action: action, p_payload: payload },
    });
  const statement = (procedure: string, action: string, payload: unknown) =>
    procedure_statement(procedure, action, payload);

  const gateway_receipt: number[] = [];
  const psql_receipt: number[] = [];
  const gateway_list: number[] = [];
  const psql_list: number[] = [];
  const list = { filter: 'all', search: '', offset: 0, purchase_order_id: '' };
  for (let run = 0; run < RUNS; run += 1) {
    const through = await receipt(admin, order_id(`g${run}`));
    let started = performance.now();
    await call('purchase_command', 'receive', through);
    gateway_receipt.push(performance.now() - started);
    const warm = await receipt(admin, order_id(`w${run}`));
    const direct = await receipt(admin, order_id(`p${run}`));
    psql_receipt.push(
      psql_time(
        database,
        psql_script(statement('purchase_command', 'receive', warm), statement('purchase_command', 'receive', direct)),
      ),
    );

    started = performance.now();
    await call('supplier_bill_command', 'list', list);
    gateway_list.push(performance.now() - started);
    const list_statement = statement('supplier_bill_command', 'list', list);
    psql_list.push(psql_time(database, psql_script(list_statement, list_statement)));
  }
  client.close();
  console.log(`commerce procedures, median of ${RUNS} runs (the owner; each receipt on its own order):`);
  median_line(`receipt of ${LINES} lines (stock, movements, order)`, gateway_receipt, psql_receipt);
  median_line(`bill list of ${BILLS.toLocaleString('en-US')} bills (first page, totals)`, gateway_list, psql_list);
}
