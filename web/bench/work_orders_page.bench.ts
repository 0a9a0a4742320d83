// @vitest-environment jsdom
// The work-orders page over 10,000 work orders (3 parts lines each) and 5,000 inventory items,
// in jsdom over the SQL service stand-in of the page tests: time from opening the page to its
// first rows, beside listing the records it reads from the store (the page over the list).
// Figures are printed, never asserted.
import { createElement } from 'react';
import { bench, describe } from 'vitest';
import { cleanup, render, waitFor } from '@testing-library/react';
import { install_fake_desktop_host } from '../src/test/fake_desktop_host';
import { create_local_schema, create_workspace, list_module_records } from '../src/data/store';
import { WorkOrdersPage } from '../src/operations/work_orders/WorkOrdersPage';
import { bench_options, once, timed } from './timing';
import { seed_records } from './module_records';

const WORK_ORDERS = 10_000;
const ITEMS = 5_000;
const LINES = 3;
const FIRST_ROWS = `work-orders page: open ${WORK_ORDERS.toLocaleString('en-US')} work orders and ${ITEMS.toLocaleString('en-US')} items until the first rows show`;

const setup = once(async () => {
  const host = install_fake_desktop_host();
  await create_local_schema();
  const workspace = await create_workspace('Northside Plumbing', 'Plumber');
  const db = host.database();
  const items = seed_records(db, workspace.id, 'inventory', ITEMS, (i) => ({
    item: `Part ${i}`,
    sku: `SKU-${i}`,
    on_hand: String(i % 40),
    reserved: String(i % 5),
    cost: `${(i % 900) / 100 + 1}`,
    price: `${(i % 900) / 50 + 2}`,
  }));
  seed_records(db, workspace.id, 'work-orders', WORK_ORDERS, (n) => ({
    number: `WO-${n}`,
    job: `J-${n % 3000}`,
    customer: `Customer ${n % 400}`,
    technician: `Tech ${n % 12}`,
    scheduled: '2026-03-01T09:00',
    status: n % 5 === 0 ? 'Completed' : 'Scheduled',
    inventory_reserved_at: n % 3 === 0 ? '2026-03-01T08:00:00.000Z' : '',
    inventory_lines_json: JSON.stringify(
      Array.from({ length: LINES }, (_, k) => ({
        id: `l${n}-${k}`,
        inventory_id: items[(n * LINES + k) % ITEMS].id,
        quantity: (k % 3) + 1,
        unit_cost: 2.5,
        unit_price: 4,
      })),
    ),
  }));
  return { workspace };
});

const first_rows = (container: HTMLElement) =>
  waitFor(
    () => {
      if (!container.querySelector('tr.record-row')) throw new Error('no rows yet');
    },
    { timeout: 60_000, interval: 5 },
  );

describe(`work-orders page with ${WORK_ORDERS.toLocaleString('en-US')} work orders`, () => {
  bench(
    'open until the first rows show, beside listing its records',
    async () => {
      const { workspace } = await setup();
      await timed(FIRST_ROWS, 'store', async () => {
        const { container } = render(
          createElement(WorkOrdersPage, {
            workspace,
            onOpenService: () => undefined,
            onDeleted: () => undefined,
            refreshVersion: 0,
          }),
        );
        await first_rows(container);
      });
      cleanup();
      await timed(FIRST_ROWS, 'direct', () =>
        Promise.all(['work-orders', 'inventory', 'jobs'].map((module) => list_module_records(workspace.id, module))),
      );
    },
    bench_options(5, FIRST_ROWS),
  );
});
