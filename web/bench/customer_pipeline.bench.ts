// @vitest-environment jsdom
// The customer pages over big businesses, in jsdom over the SQL service stand-in of the page
// tests. Pipeline with 10,000 deals: Sales Intelligence alone, and opening the page until the
// board shows, each beside listing the deals. Customer 360 over fourteen modules of 5,000
// records each: the history's rows beside listing those modules. The customers page with
// 20,000 customers: one keystroke of the search. Figures are printed, never asserted.
import { createElement } from 'react';
import { bench, describe } from 'vitest';
import { cleanup, fireEvent, render, waitFor } from '@testing-library/react';
import { install_fake_desktop_host } from '../src/test/fake_desktop_host';
import { create_local_schema, create_workspace, list_module_records } from '../src/data/store';
import { modules_for_industry, pipeline_stage_labels } from '../src/data/catalogue';
import type { ModuleDefinition } from '../src/data/catalogue/types';
import type { RecordData } from '../src/data/types';
import { to_record_row } from '../src/shell/records/record_rows';
import { CustomerPipelinePage } from '../src/operations/customers/CustomerPipelinePage';
import { sales_intelligence } from '../src/operations/customers/sales_intelligence';
import { list_activity_records, load_customer_history } from '../src/operations/customers/customer_history';
import { customer_activity_kinds } from '../src/workflows/customer_links';
import { bench_options, once, timed } from './timing';
import { customer, seed_records } from './module_records';

const DEALS = 10_000;
const PER_MODULE = 5_000;
const CUSTOMERS = 20_000;
const STAGES = ['New Request', 'Contacted', 'Site Visit', 'Estimate Sent', 'Won', 'Lost', 'On hold'];

const INTELLIGENCE = `pipeline: Sales Intelligence over ${DEALS.toLocaleString('en-US')} deals`;
const BOARD = `pipeline: open ${DEALS.toLocaleString('en-US')} deals until the board shows`;
const HISTORY = `Customer 360: ${customer_activity_kinds.length} modules × ${PER_MODULE.toLocaleString('en-US')} records until the rows are ready`;
const KEYSTROKE = `customers page: one keystroke of the search over ${CUSTOMERS.toLocaleString('en-US')} customers`;

function deal(i: number): RecordData {
  return {
    record: `Deal ${i}`,
    contact: `Customer ${i % 3000}`,
    stage: STAGES[i % STAGES.length],
    value: i % 4 === 0 ? '' : `$${(i % 900) * 10}`,
    next_follow_up: `2026-0${1 + (i % 9)}-1${i % 10}`,
    close_date: `2026-1${i % 3}-0${1 + (i % 9)}`,
    owner: 'Sam',
  };
}

function activity(module_id: string) {
  return (i: number): RecordData => ({
    number: `${module_id}-${i}`,
    customer: `Customer ${i % 2500}`,
    contact_id: i % 10 === 0 ? 'rec_the_customer' : '',
    status: 'Open',
    total: String(i % 700),
    balance: String(i % 70),
    notes: 'Follow the gate code at the side door.',
  });
}

const setup = once(async () => {
  const host = install_fake_desktop_host();
  await create_local_schema();
  const workspace = await create_workspace('Northside Plumbing', 'Plumber');
  const db = host.database();
  seed_records(db, workspace.id, 'pipeline', DEALS, deal);
  for (const kind of customer_activity_kinds) {
    if (kind.moduleId !== 'pipeline')
      seed_records(db, workspace.id, kind.moduleId, PER_MODULE, activity(kind.moduleId));
  }
  const [the_customer] = seed_records(db, workspace.id, 'contacts', 1, () => ({ name: 'Customer 42' }));
  const shop = await create_workspace('Linden Shop', 'Plumber');
  seed_records(db, shop.id, 'contacts', CUSTOMERS, customer);
  const modules = modules_for_industry('Plumber');
  const module_of = (id: string) => modules.find((m) => m.id === id) as ModuleDefinition;
  return { workspace, shop, modules, module_of, the_customer };
});

describe('customer pages over big businesses', () => {
  bench(
    'Sales Intelligence, beside listing the deals',
    async () => {
      const { workspace } = await setup();
      let rows: ReturnType<typeof to_record_row>[] = [];
      await timed(INTELLIGENCE, 'direct', async () => {
        rows = (await list_module_records(workspace.id, 'pipeline')).map(to_record_row);
      });
      await timed(INTELLIGENCE, 'store', async () => {
        sales_intelligence(rows, 'Plumber', pipeline_stage_labels('Plumber'));
      });
    },
    bench_options(5, INTELLIGENCE),
  );

  bench(
    'open the pipeline page until the board shows, beside listing the deals',
    async () => {
      const { workspace, modules, module_of } = await setup();
      await timed(BOARD, 'direct', () => list_module_records(workspace.id, 'pipeline'));
      await timed(BOARD, 'store', async () => {
        const { container } = render(
          createElement(CustomerPipelinePage, {
            workspace,
            module: module_of('pipeline'),
            modules,
            navigate: () => {},
          }),
        );
        await waitFor(
          () => {
            if (!container.querySelector('.board-card')) throw new Error('no board yet');
          },
          { timeout: 120_000, interval: 5 },
        );
      });
      cleanup();
    },
    bench_options(3, BOARD),
  );

  bench(
    'Customer 360 rows, beside listing the fourteen modules',
    async () => {
      const { workspace, the_customer } = await setup();
      await timed(HISTORY, 'direct', () => list_activity_records(workspace.id));
      await timed(HISTORY, 'store', () => load_customer_history(workspace.id, the_customer));
    },
    bench_options(5, HISTORY),
  );

  bench(
    'one keystroke of the customers search',
    async () => {
      const { shop, modules, module_of } = await setup();
      const { container } = render(
        createElement(CustomerPipelinePage, {
          workspace: shop,
          module: module_of('contacts'),
          modules,
          navigate: () => {},
        }),
      );
      await waitFor(
        () => {
          if (!container.querySelector('tr.record-row')) throw new Error('no rows yet');
        },
        { timeout: 120_000, interval: 5 },
      );
      const input = container.querySelector('input[type="search"]') as HTMLInputElement;
      for (const typed of ['c', 'cu', 'customer 1', 'customer 12', 'customer 123']) {
        await timed(KEYSTROKE, 'keystroke', async () => {
          fireEvent.change(input, { target: { value: typed } });
          await waitFor(
            () => {
              if (container.querySelector('.records-table-scroll')?.getAttribute('data-filter') !== typed)
                throw new Error('not filtered yet');
            },
            { timeout: 60_000, interval: 1 },
          );
        });
      }
      cleanup();
    },
    bench_options(3, KEYSTROKE),
  );
});
