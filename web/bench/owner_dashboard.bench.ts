// @vitest-environment jsdom
// The owner dashboard and My Work over big businesses, in jsdom over the SQL service stand-in
// of the page tests. Business Pulse: nine modules, 5,000 records each except 2,000 work orders
// of five material lines, with 500 lines on open purchase orders; the time of the model beside
// the time to list its records. My Work: from pressing the launcher to the first task cards,
// with 10,000 tasks, beside the time to list them. Figures are printed, never asserted.
import { createElement } from 'react';
import { bench, describe } from 'vitest';
import { cleanup, fireEvent, render, waitFor } from '@testing-library/react';
import { install_fake_desktop_host } from '../src/test/fake_desktop_host';
import { create_local_schema, create_workspace, list_module_records } from '../src/data/store';
import type { RecordData } from '../src/data/types';
import { local_date_text } from '../src/operations/local_date';
import { pulse_of_input } from '../src/operations/dashboard/business_pulse';
import { corrective_of_input } from '../src/operations/dashboard/corrective_actions';
import { read_dashboard_input } from '../src/operations/dashboard/dashboard_loads';
import type { DashboardInput } from '../src/operations/dashboard/dashboard_input';
import { MyWorkPanel } from '../src/operations/tasks/MyWorkPanel';
import { bench_options, once, record_time, timed } from './timing';
import { seed_records } from './module_records';

const PER_MODULE = 5_000;
const WORK_ORDERS = 2_000;
const ITEMS = 5_000;
const OPEN_ORDERS = 100;
const LINES_PER_ORDER = 5;
const TASKS = 10_000;

const PULSE = `business pulse: nine modules (${PER_MODULE.toLocaleString('en-US')} records each, ${WORK_ORDERS.toLocaleString('en-US')} work orders × 5 lines, ${OPEN_ORDERS * LINES_PER_ORDER} incoming lines)`;
const CORRECTIVE = 'corrective actions: the same records';
const MY_WORK = `My Work: open with ${TASKS.toLocaleString('en-US')} tasks until the first cards show`;

function day(offset: number): string {
  const now = new Date();
  return local_date_text(new Date(now.getFullYear(), now.getMonth(), now.getDate() + offset));
}

function item_id(i: number): string {
  return `rec_item_${i % ITEMS}`;
}

const DATA: Record<string, (i: number) => RecordData> = {
  tasks: (i) => ({ task: `Task ${i}`, status: i % 4 === 0 ? 'Done' : 'To Do', due_date: day((i % 30) - 15) }),
  invoices: (i) => ({
    number: `INV-${i}`,
    status: i % 3 === 0 ? 'Paid' : 'Sent',
    balance: String(100 + (i % 900)),
    due_date: day((i % 60) - 30),
  }),
  leads: (i) => ({ name: `Lead ${i}`, stage: i % 5 === 0 ? 'Won' : 'New', value: String(i % 5000) }),
  quotes: (i) => ({ number: `Q-${i}`, status: ['Sent', 'Accepted', 'Declined'][i % 3] }),
  pipeline: (i) => ({ record: `Deal ${i}`, stage: i % 6 === 0 ? 'Lost' : 'Proposal', value: String(i % 9000) }),
  calendar: (i) => ({ title: `Visit ${i}`, date: day((i % 40) - 10) }),
  inventory: (i) => ({ item: `Part ${i}`, on_hand: String(i % 12), reserved: String(i % 3), reorder_point: '4' }),
};

function work_order(i: number): RecordData {
  const lines = Array.from({ length: 5 }, (_, line) => ({
    id: `l${line}`,
    inventory_id: item_id(i * 5 + line),
    quantity: String(1 + ((i + line) % 4)),
  }));
  return {
    number: `WO-${i}`,
    status: 'Scheduled',
    technician: i % 7 === 0 ? '' : 'Sam',
    scheduled: `${day((i % 20) - 5)}T09:00`,
    inventory_lines_json: JSON.stringify(lines),
    ...(i % 9 === 0 ? { inventory_reserved_at: new Date().toISOString() } : {}),
  };
}

function purchase_order(i: number): RecordData {
  if (i >= OPEN_ORDERS) return { number: `PO-${i}`, status: 'Received', received_at: new Date().toISOString() };
  const lines = Array.from({ length: LINES_PER_ORDER }, (_, line) => ({
    id: `l${line}`,
    inventory_id: item_id(i * 37 + line),
    quantity: '6',
  }));
  return { number: `PO-${i}`, status: 'Ordered', expected_date: day(i % 10), line_items_json: JSON.stringify(lines) };
}

const setup = once(async () => {
  const host = install_fake_desktop_host();
  await create_local_schema();
  const business = await create_workspace('Northside Plumbing', 'Plumber');
  const busy = await create_workspace('Busy Owner', 'Plumber');
  const db = host.database();
  for (const [module, data] of Object.entries(DATA)) {
    if (module === 'inventory') {
      // Items get known ids, so that work orders and purchase orders can name them.
      const insert = db.prepare('INSERT INTO module_records VALUES (?, ?, ?, ?, ?, ?)');
      const at = new Date().toISOString();
      db.transaction(() => {
        for (let i = 0; i < ITEMS; i += 1)
          insert.run(item_id(i), business.id, 'inventory', JSON.stringify(data(i)), at, at);
      })();
    } else {
      seed_records(db, business.id, module, PER_MODULE, data);
    }
  }
  seed_records(db, business.id, 'work-orders', WORK_ORDERS, work_order);
  seed_records(db, business.id, 'purchase-orders', PER_MODULE, purchase_order);
  seed_records(db, busy.id, 'tasks', TASKS, (i) => ({
    task: `Task ${i}`,
    status: 'To Do',
    priority: ['Low', 'Medium', 'High', 'Urgent'][i % 4],
    due_date: day((i % 30) - 15),
  }));
  return { business, busy };
});

describe('owner dashboard and My Work with big businesses', () => {
  bench(
    'business pulse: read what the figures count, then the model',
    async () => {
      const { business } = await setup();
      const now = new Date();
      let input: DashboardInput | null = null;
      await timed(PULSE, 'read', async () => {
        input = await read_dashboard_input(business.id, now);
      });
      const read = input as unknown as DashboardInput;
      record_time(PULSE, 'model', () => pulse_of_input(read, 'USD', now));
      record_time(CORRECTIVE, 'model', () => corrective_of_input(read, 'USD', now));
    },
    bench_options(5, PULSE, async () => {
      const { print_figures } = await import('./timing');
      print_figures(CORRECTIVE);
    }),
  );

  bench(
    'My Work: open until the first cards show',
    async () => {
      const { busy } = await setup();
      document.body.innerHTML = `<div class="workspace-switcher"><select><option value="${busy.id}" selected>Busy Owner</option></select></div>`;
      const { container } = render(createElement(MyWorkPanel));
      const launcher = await waitFor(
        () => {
          const button = container.querySelector('.my-work-launcher');
          if (!button?.querySelector('.my-work-badge')) throw new Error('no badge yet');
          return button as HTMLButtonElement;
        },
        { timeout: 60_000, interval: 5 },
      );
      await timed(MY_WORK, 'list records', () => list_module_records(busy.id, 'tasks'));
      await timed(MY_WORK, 'page', async () => {
        fireEvent.click(launcher);
        await waitFor(
          () => {
            if (document.querySelector('[role=status]') || !document.querySelector('.my-work-card')) {
              throw new Error('no cards yet');
            }
          },
          { timeout: 60_000, interval: 1 },
        );
      });
      const shown = document.querySelectorAll('.my-work-card').length;
      if (shown > 60) throw new Error(`${shown} cards rendered: the list is not windowed`);
      cleanup();
      document.body.innerHTML = '';
    },
    bench_options(5, MY_WORK),
  );
});
