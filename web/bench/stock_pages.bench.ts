// @vitest-environment jsdom
// The inventory page over 20,000 items, in jsdom over the SQL service stand-in of the page
// tests: time from opening the page to its first rows, and time per keystroke of the search.
// Then the procurement planner over 20,000 items, 5,000 purchase orders of 5 lines and 5,000
// work orders of 5 material lines, beside listing those records from the store (the plan's
// time over the list's time). Figures are printed, never asserted.
import { createElement } from 'react';
import { bench, describe } from 'vitest';
import { cleanup, fireEvent, render, waitFor } from '@testing-library/react';
import { install_fake_desktop_host } from '../src/test/fake_desktop_host';
import { create_local_schema, create_workspace, list_module_records } from '../src/data/store';
import type { RecordData } from '../src/data/types';
import { InventoryPage } from '../src/commerce/pages/InventoryPage';
import { plan_procurement } from '../src/commerce/pages/procurement_plan';
import { bench_options, once, record_sample, timed } from './timing';
import { seed_records } from './module_records';

const ITEMS = 20_000;
const ORDERS = 5_000;
const WORK_ORDERS = 5_000;
const LINES = 5;
const SEARCH = 'copper 1234';
const FIRST_ROWS = `inventory page: open ${ITEMS.toLocaleString('en-US')} items until the first rows show`;
const KEYSTROKE = `inventory page: one keystroke of the search "${SEARCH}" over ${ITEMS.toLocaleString('en-US')} items`;
const PLAN = `procurement plan over ${ITEMS.toLocaleString('en-US')} items, ${ORDERS.toLocaleString('en-US')} POs x ${LINES} lines, ${WORK_ORDERS.toLocaleString('en-US')} work orders x ${LINES} lines`;

function item(i: number): RecordData {
  return {
    item: i % 2 === 0 ? `Copper ${i}` : `Fitting ${i}`,
    sku: `SKU-${i}`,
    category: i % 3 === 0 ? 'Pipe' : 'Fittings',
    on_hand: String(i % 40),
    reserved: String(i % 5),
    reorder_point: String(i % 25),
    cost: `${(i % 900) / 100 + 1}`,
    price: `${(i % 900) / 50 + 2}`,
    supplier: `Supplier ${i % 30}`,
    location: `Shelf ${i % 12}`,
    pack_size: String((i % 4) + 1),
  };
}

const setup = once(async () => {
  const host = install_fake_desktop_host();
  await create_local_schema();
  const workspace = await create_workspace('Northside Plumbing', 'Plumber');
  const db = host.database();
  const items = seed_records(db, workspace.id, 'inventory', ITEMS, item);
  const id_of = (i: number) => items[(i * 7919) % ITEMS].id;
  const lines = (n: number) =>
    JSON.stringify(
      Array.from({ length: LINES }, (_, k) => ({
        id: `l${n}-${k}`,
        inventory_id: id_of(n * LINES + k),
        quantity: (k % 3) + 1,
        unit_cost: 2.5,
      })),
    );
  seed_records(db, workspace.id, 'purchase-orders', ORDERS, (n) => ({
    number: `PO-${n}`,
    vendor: `Supplier ${n % 30}`,
    status: n % 4 === 0 ? 'Received' : 'Ordered',
    line_items_json: lines(n),
  }));
  seed_records(db, workspace.id, 'work-orders', WORK_ORDERS, (n) => ({
    number: `WO-${n}`,
    status: n % 5 === 0 ? 'Completed' : 'Scheduled',
    inventory_lines_json: lines(n + ORDERS),
  }));
  const searchable = items.map((row) => {
    const data = JSON.parse(row.data_json) as RecordData;
    return [data.item, data.sku, data.category, data.supplier, data.location].join('\u0000').toLowerCase();
  });
  return { workspace, searchable };
});

const first_rows = (container: HTMLElement) =>
  waitFor(
    () => {
      if (!container.querySelector('tr.record-row')) throw new Error('no rows yet');
    },
    { timeout: 60_000, interval: 5 },
  );

describe(`stock pages with ${ITEMS.toLocaleString('en-US')} items`, () => {
  bench(
    'inventory page: open until the first rows show',
    async () => {
      const { workspace } = await setup();
      await timed(FIRST_ROWS, 'page', async () => {
        const { container } = render(createElement(InventoryPage, { workspace }));
        await first_rows(container);
      });
      cleanup();
    },
    bench_options(5, FIRST_ROWS),
  );

  bench(
    'inventory page: type a search, one keystroke at a time',
    async () => {
      const { workspace, searchable } = await setup();
      const { container } = render(createElement(InventoryPage, { workspace }));
      await first_rows(container);
      const input = container.querySelector('input[type="search"]') as HTMLInputElement;
      for (let length = 1; length <= SEARCH.length; length += 1) {
        const typed = SEARCH.slice(0, length);
        const expected = `${searchable.filter((text) => text.includes(typed)).length} items`;
        await timed(KEYSTROKE, 'keystroke', async () => {
          fireEvent.change(input, { target: { value: typed } });
          await waitFor(
            () => {
              const shown = container.querySelector('.records-table-scroll')?.getAttribute('data-filter');
              const count = [...container.querySelectorAll('.list-toolbar span')].at(-1)?.textContent;
              if (shown !== typed || count !== expected) throw new Error('not searched yet');
            },
            { timeout: 60_000, interval: 1 },
          );
        });
      }
      cleanup();
    },
    bench_options(3, KEYSTROKE),
  );

  bench(
    'procurement plan beside listing its records',
    async () => {
      const { workspace } = await setup();
      let start = performance.now();
      const [inventory, orders, work] = await Promise.all([
        list_module_records(workspace.id, 'inventory'),
        list_module_records(workspace.id, 'purchase-orders'),
        list_module_records(workspace.id, 'work-orders'),
      ]);
      const listed = performance.now() - start;
      start = performance.now();
      const rows = plan_procurement(inventory, orders, work);
      const planned = performance.now() - start;
      if (rows.length === 0) throw new Error('the plan suggests nothing');
      record_sample(PLAN, 'list', listed);
      record_sample(PLAN, 'plan', planned);
      record_sample(`${PLAN} (ratio)`, 'plan/list', planned / listed);
    },
    bench_options(5, PLAN, async () => {
      const { print_figures } = await import('./timing');
      print_figures(`${PLAN} (ratio)`);
    }),
  );
});
