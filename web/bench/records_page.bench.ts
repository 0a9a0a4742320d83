// @vitest-environment jsdom
// The generic records page of a module holding 20,000 records, in jsdom over the SQL
// service stand-in of the page tests: time from opening the page to its first rows, and
// time per keystroke while a filter is typed (until the table shows that keystroke's
// answer). Figures are printed, never asserted.
import { createElement } from 'react';
import { bench, describe } from 'vitest';
import { cleanup, fireEvent, render, waitFor } from '@testing-library/react';
import { install_fake_desktop_host } from '../src/test/fake_desktop_host';
import { create_local_schema, create_workspace } from '../src/data/store';
import { modules_for_industry } from '../src/data/catalogue';
import type { ModuleDefinition } from '../src/data/catalogue/types';
import type { Workspace } from '../src/data/types';
import { GenericRecordsPage } from '../src/shell/records/GenericRecordsPage';
import { bench_options, once, timed } from './timing';
import { customer, filter_text, seed_records } from './module_records';

const COUNT = 20_000;
const FILTER = 'customer 1234';
const FIRST_ROWS = `records page: open ${COUNT.toLocaleString('en-US')} records until the first rows show`;
const KEYSTROKE = `records page: one keystroke of the filter "${FILTER}" over ${COUNT.toLocaleString('en-US')} records`;

const setup = once(async () => {
  const host = install_fake_desktop_host();
  await create_local_schema();
  const workspace = await create_workspace('Northside Electric', 'Plumber');
  const db = host.database();
  const texts = seed_records(db, workspace.id, 'contacts', COUNT, customer).map(filter_text);
  const module = modules_for_industry('Plumber').find((m) => m.id === 'contacts') as ModuleDefinition;
  return { workspace, module, texts };
});

let last_typing: string[] = [];

function open_page(workspace: Workspace, module: ModuleDefinition) {
  return render(createElement(GenericRecordsPage, { workspace, module }));
}

function footer_count(container: HTMLElement): string | undefined {
  return container.querySelector('.records-footer span')?.textContent ?? undefined;
}

describe(`records page with ${COUNT.toLocaleString('en-US')} records`, () => {
  bench(
    'open until the first rows show',
    async () => {
      const { workspace, module } = await setup();
      await timed(FIRST_ROWS, 'page', async () => {
        const { container } = open_page(workspace, module);
        await waitFor(
          () => {
            if (!container.querySelector('tr.record-row')) throw new Error('no rows yet');
          },
          { timeout: 60_000, interval: 5 },
        );
      });
      cleanup();
    },
    bench_options(5, FIRST_ROWS),
  );

  bench(
    'type a filter, one keystroke at a time',
    async () => {
      const { workspace, module, texts } = await setup();
      const { container } = open_page(workspace, module);
      await waitFor(
        () => {
          if (!container.querySelector('tr.record-row')) throw new Error('no rows yet');
        },
        { timeout: 60_000, interval: 5 },
      );
      const input = container.querySelector('input[type="search"]') as HTMLInputElement;
      const each: string[] = [];
      for (let length = 1; length <= FILTER.length; length += 1) {
        const typed = FILTER.slice(0, length);
        const expected = `${texts.filter((text) => text.includes(typed)).length} records`;
        const start = performance.now();
        await timed(KEYSTROKE, 'keystroke', async () => {
          fireEvent.change(input, { target: { value: typed } });
          await waitFor(
            () => {
              const shown = container.querySelector('.records-table-scroll')?.getAttribute('data-filter');
              if (shown !== typed || footer_count(container) !== expected) throw new Error('not filtered yet');
            },
            { timeout: 60_000, interval: 1 },
          );
        });
        each.push(`${JSON.stringify(typed)} ${expected} ${(performance.now() - start).toFixed(1)} ms`);
      }
      cleanup();
      last_typing = each;
    },
    bench_options(3, KEYSTROKE),
  );

  bench(
    '(prints the keystrokes of the last typing)',
    () => {
      if (last_typing.length > 0)
        console.log(`[figures] records page: keystrokes of the last typing: ${last_typing.join('; ')}`);
      last_typing = [];
    },
    { iterations: 1, time: 0, warmupIterations: 0, warmupTime: 0 },
  );
});
