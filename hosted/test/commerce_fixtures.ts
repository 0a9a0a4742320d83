// A small shop for the commerce procedures: the team business with two products (a bolt counted
// in whole items and paint by the liter), a vendor and a purchase order for both.
import { randomUUID } from 'node:crypto';
import { beforeEach } from 'vitest';
import { ROLES, TEAM, use_backend, type Reply, type Role, type TestBackend } from './harness.js';
import { put_rows, record } from './fixtures.js';

export const BOLT = 'rec_bolt';
export const PAINT = 'rec_paint';
export const VENDOR = 'rec_vendor';
export const ORDER = 'rec_po';
export const BOLT_LINE = 'line-bolt';
export const PAINT_LINE = 'line-paint';

export const item = (id: string, data: Record<string, string>) => record(id, 'ws_team', 'inventory', data);

export const order_lines = [
  { id: BOLT_LINE, inventory_id: BOLT, sku: 'B-1', item: 'Bolt', quantity: 10, unit_cost: 1.25 },
  { id: PAINT_LINE, inventory_id: PAINT, sku: 'P-1', item: 'Paint', quantity: 4.5, unit_cost: 12 },
];

export interface Shop {
  tokens: Record<Role, string>;
  users: Record<string, string>;
}

export async function open_shop(backend: TestBackend): Promise<Shop> {
  const users = await backend.seed(TEAM);
  await put_rows(backend, 'module_records', [
    item(BOLT, { item: 'Bolt', sku: 'B-1', unit: 'each', on_hand: '5', reserved: '1', cost: '1', location: 'Shelf A' }),
    item(PAINT, { item: 'Paint', sku: 'P-1', unit: 'liter', on_hand: '2', reserved: '0', cost: '10' }),
    record(VENDOR, 'ws_team', 'vendors', { name: 'Acme Supply', account_number: 'AC-7' }),
    record(ORDER, 'ws_team', 'purchase-orders', {
      number: 'PO-1',
      vendor: 'Acme Supply',
      status: 'Ordered',
      line_items_json: JSON.stringify(order_lines),
      received_at: '',
    }),
  ]);
  const tokens = {} as Record<Role, string>;
  for (const role of ROLES) tokens[role] = await backend.token(`${role}@team.test`);
  return { tokens, users };
}

/** The test file's backend, with the shop opened afresh in it before each test. */
export function use_shop(): { backend: TestBackend; shop: Shop } {
  const backend = use_backend();
  const shop: Shop = { tokens: {} as Record<Role, string>, users: {} };
  beforeEach(async () => {
    Object.assign(shop, await open_shop(backend));
  });
  return { backend, shop };
}

/** Calls one of the commerce procedures as the page does. */
export function command(
  backend: TestBackend,
  procedure: string,
  action: string,
  payload: Record<string, unknown>,
  token: string,
  workspace = 'ws_team',
): Promise<Reply> {
  return backend.call('POST', `/rest/v1/rpc/${procedure}`, {
    token,
    body: { p_workspace_id: workspace, p_action: action, p_payload: payload },
  });
}

/** The data of a record as stored. */
export async function data_of(backend: TestBackend, id: string): Promise<Record<string, string>> {
  const rows = await backend.sql<{ data_json: string }>(
    "SELECT data_json FROM public.module_records WHERE id = $1 AND workspace_id = 'ws_team'",
    [id],
  );
  return rows.length ? JSON.parse(rows[0].data_json) : {};
}

/** The stock movements of an item, oldest first. */
export async function movements_of(backend: TestBackend, inventory_id: string): Promise<Record<string, string>[]> {
  const rows = await backend.sql<{ data_json: string }>(
    `SELECT data_json FROM public.module_records
     WHERE workspace_id = 'ws_team' AND module_id = 'stock-movements'
       AND (data_json::jsonb ->> 'inventory_id') = $1 ORDER BY created_at, id`,
    [inventory_id],
  );
  return rows.map((row) => JSON.parse(row.data_json));
}

export const new_id = () => randomUUID();

/** A receipt of the order's delivery, built on the order's receiving state as read now. */
export async function receipt_request(
  backend: TestBackend,
  token: string,
  lines: Record<string, unknown>[],
  notes = '',
) {
  const state = (await command(backend, 'purchase_command', 'read', { purchase_order_id: ORDER }, token)).body;
  return {
    id: new_id(),
    purchase_order_id: ORDER,
    expected_version: state.version,
    expected_order_updated_at: state.order.updated_at,
    lines,
    notes,
  };
}
