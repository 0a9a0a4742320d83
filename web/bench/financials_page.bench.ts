// @vitest-environment jsdom
// The invoices page holding 20,000 invoices, in jsdom over the SQL service stand-in of the page
// tests: time from opening the page to its first rows, and time per keystroke of a search
// (until the table shows that keystroke's answer); a new invoice's save until its row shows,
// until the page is free for its next frame and until the figures count it, beside the goal;
// and the duplicate-number check of a 5,000-row file against the 20,000 stored invoices.
// Figures are printed, never asserted.
import { createElement } from 'react';
import { bench, describe } from 'vitest';
import { cleanup, fireEvent, render, waitFor } from '@testing-library/react';
import { install_fake_desktop_host } from '../src/test/fake_desktop_host';
import { create_local_schema, create_workspace, list_module_records } from '../src/data/store';
import { modules_for_industry, parse_record_data } from '../src/data/catalogue';
import type { ModuleDefinition } from '../src/data/catalogue/types';
import type { RecordData, Workspace } from '../src/data/types';
import { FinancialsPage } from '../src/finance/page/FinancialsPage';
import { duplicate_document_numbers } from '../src/import/financial_csv/duplicate_document_numbers';
import {
  bench_options,
  goal_line,
  median_sample,
  once,
  print_figures,
  record_sample,
  record_time,
  timed,
} from './timing';
import { filter_text, seed_records } from './module_records';

const COUNT = 20_000;
const FILE_ROWS = 5_000;
const SEARCH = 'ruiz 1234';
// The editor's first field after the customer to link.
const NUMBER_FIELD = 'input:not([role="combobox"])';
const FIRST_ROWS = `invoices page: open ${COUNT.toLocaleString('en-US')} invoices until the first rows show`;
const KEYSTROKE = `invoices page: one keystroke of the search "${SEARCH}" over ${COUNT.toLocaleString('en-US')} invoices`;
const EDIT_ROW = `invoices page: edit until the saved row shows, ${COUNT.toLocaleString('en-US')} invoices`;
const SAVE_ROW = `invoices page: new invoice saved, press until its row shows, ${COUNT.toLocaleString('en-US')} invoices`;
const SAVE_FRAME = `invoices page: new invoice saved, press until the page is free for the next frame, ${COUNT.toLocaleString('en-US')} invoices`;
const SAVE_FIGURES = `invoices page: new invoice saved, press until the figures count it, ${COUNT.toLocaleString('en-US')} invoices`;
const SAVE_GOAL_MS = 50;
// Measured by this bench before the figures were kept with the list and the follow-up ran after
// the row; and the desktop window's next frame then.
const SAVE_ROW_BEFORE = '89 ms in this bench';
const SAVE_FRAME_BEFORE = '194 ms in this bench, 100-280 ms next frame in the desktop window';
const COMPLETE = `invoices page: open ${COUNT.toLocaleString('en-US')} invoices until the rows, the figures and the count show`;
// Measured by this bench before the list stopped reading every invoice: until every one was
// listed (and the figures counted over them); and Export CSV from the rows then held.
const COMPLETE_BEFORE = '846 ms (742 ms) until every invoice was listed';
const EXPORT_BEFORE = '186 ms from the rows held, 485 ms read a page at a time';
const EXPORT = `invoices page: Export CSV of ${COUNT.toLocaleString('en-US')} invoices, press until the file is offered`;
const DUPLICATES = `invoices import: duplicate check of ${FILE_ROWS.toLocaleString('en-US')} rows against ${COUNT.toLocaleString('en-US')} stored invoices`;

function invoice(i: number): RecordData {
  return {
    number: `INV-${String(i).padStart(6, '0')}`,
    customer: `Customer Ruiz ${i}`,
    amount: `${(i % 900) + 100}.00`,
    subtotal: `${(i % 900) + 100}.00`,
    tax_rate: '8.25',
    total: `${(i % 900) + 100}.00`,
    paid: i % 4 === 0 ? `${(i % 900) + 100}.00` : '0.00',
    due_date: '2026-03-01',
    status: ['Draft', 'Sent', 'Partial', 'Paid', 'Overdue'][i % 5],
    line_items: JSON.stringify([{ id: `item-${i}`, description: 'Cut and style', quantity: '1', rate: '45' }]),
  };
}

let saves = 0;

const setup = once(async () => {
  const host = install_fake_desktop_host();
  await create_local_schema();
  const workspace = await create_workspace('Bloom Hair Studio', 'Hair Salon');
  const texts = seed_records(host.database(), workspace.id, 'invoices', COUNT, invoice).map(filter_text);
  const found = modules_for_industry('Hair Salon').find((m) => m.id === 'invoices') as ModuleDefinition;
  return { host, workspace, module: { ...found, id: 'invoices' as const }, texts };
});

function open_page(workspace: Workspace, module: ModuleDefinition & { id: 'invoices' }) {
  return render(createElement(FinancialsPage, { workspace, module }));
}

async function first_rows(container: HTMLElement): Promise<void> {
  await waitFor(
    () => {
      if (!container.querySelector('tr.record-row')) throw new Error('no rows yet');
    },
    { timeout: 60_000, interval: 5 },
  );
}

// Until the page is complete: its first rows, the figures over every invoice and the count of them.
async function page_complete(container: HTMLElement): Promise<void> {
  await waitFor(
    () => {
      const footer = container.querySelector('.records-footer span')?.textContent ?? '';
      const records = [...container.querySelectorAll('.stat-card')]
        .find((card) => card.querySelector('.stat-label')?.textContent === 'Records')
        ?.querySelector('.stat-value')?.textContent;
      if (!container.querySelector('tr.record-row') || footer.includes('listing') || !/^\d+$/.test(records ?? ''))
        throw new Error('not complete yet');
    },
    { timeout: 60_000, interval: 5 },
  );
}

const first_cells = (container: HTMLElement) =>
  [...container.querySelectorAll('tr.record-row td:first-child')].map((cell) => cell.textContent ?? '');

// Resolves as soon as the page shows what `shown` tests for (checked on every change of the page).
function until(shown: () => boolean): Promise<void> {
  return new Promise((resolve) => {
    if (shown()) {
      resolve();
      return;
    }
    const observer = new MutationObserver(() => {
      if (!shown()) return;
      observer.disconnect();
      resolve();
    });
    observer.observe(document.body, { childList: true, subtree: true, characterData: true, attributes: true });
  });
}

describe(`invoices page with ${COUNT.toLocaleString('en-US')} invoices`, () => {
  bench(
    'open until the first rows show',
    async () => {
      const { workspace, module } = await setup();
      let shown: HTMLElement | null = null;
      await timed(FIRST_ROWS, 'page', async () => {
        const { container } = open_page(workspace, module);
        await first_rows(container);
        shown = container;
      });
      // The figures read after the first rows end before the next opening: the SQL stand-in runs
      // on the page's own thread, where the desktop's database does not.
      if (shown) await page_complete(shown);
      cleanup();
    },
    bench_options(5, FIRST_ROWS),
  );

  bench(
    'open until the rows, the figures and the count show',
    async () => {
      const { workspace, module } = await setup();
      await timed(COMPLETE, 'page', async () => {
        const { container } = open_page(workspace, module);
        await page_complete(container);
      });
      cleanup();
    },
    bench_options(3, COMPLETE, () => {
      const figure = median_sample(COMPLETE, 'page');
      if (figure !== null) console.log(`[figures] ${COMPLETE}: ${figure.toFixed(0)} ms (before: ${COMPLETE_BEFORE})`);
      return Promise.resolve();
    }),
  );

  bench(
    'export every invoice as CSV',
    async () => {
      const { host, workspace, module } = await setup();
      const { container } = open_page(workspace, module);
      await page_complete(container);
      const create = URL.createObjectURL;
      const revoke = URL.revokeObjectURL;
      const click = HTMLAnchorElement.prototype.click;
      URL.createObjectURL = () => 'blob:bench';
      URL.revokeObjectURL = () => undefined;
      // The host reports the file saved as soon as it is offered.
      HTMLAnchorElement.prototype.click = function (this: HTMLAnchorElement) {
        host.emit('desktop-download-finished', {
          name: this.download,
          path: `/tmp/${this.download}`,
          ok: true,
          error: '',
        });
      };
      const button = [...container.querySelectorAll('button')].find((b) => b.textContent === 'Export CSV');
      const done = `Exported ${COUNT} records.`;
      try {
        await timed(EXPORT, 'export', async () => {
          fireEvent.click(button as HTMLButtonElement);
          await until(() => (document.body.textContent ?? '').includes(done));
        });
      } finally {
        URL.createObjectURL = create;
        URL.revokeObjectURL = revoke;
        HTMLAnchorElement.prototype.click = click;
      }
      cleanup();
    },
    bench_options(3, EXPORT, () => {
      const figure = median_sample(EXPORT, 'export');
      if (figure !== null) console.log(`[figures] ${EXPORT}: ${figure.toFixed(0)} ms (before: ${EXPORT_BEFORE})`);
      return Promise.resolve();
    }),
  );

  bench(
    'type a search, one keystroke at a time',
    async () => {
      const { workspace, module, texts } = await setup();
      const { container } = open_page(workspace, module);
      await first_rows(container);
      const input = container.querySelector('input[type="search"]') as HTMLInputElement;
      for (let length = 1; length <= SEARCH.length; length += 1) {
        const typed = SEARCH.slice(0, length);
        const count = texts.filter((text) => text.includes(typed)).length;
        const expected = `${count} ${count === 1 ? 'record' : 'records'}`;
        await timed(KEYSTROKE, 'keystroke', async () => {
          fireEvent.change(input, { target: { value: typed } });
          await waitFor(
            () => {
              const shown = container.querySelector('.records-table-scroll')?.getAttribute('data-filter');
              const footer = container.querySelector('.records-footer span')?.textContent;
              if (shown !== typed || footer !== expected) throw new Error('not searched yet');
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
    'edit a row until the saved row shows',
    async () => {
      const { workspace, module } = await setup();
      const { container } = open_page(workspace, module);
      await page_complete(container);
      const first_cells = () =>
        [...container.querySelectorAll('tr.record-row td:first-child')].map((cell) => cell.textContent ?? '');
      for (let edit = 1; edit <= 3; edit += 1) {
        const number = `INV-EDIT-${edit}`;
        (container.querySelector('tr.record-row [data-tutorial-id^="edit-"]') as HTMLElement).click();
        const dialog = await waitFor(() => {
          const found = document.querySelector('[role="dialog"]');
          if (!found?.querySelector(NUMBER_FIELD)) throw new Error('no editor yet');
          return found;
        });
        fireEvent.change(dialog.querySelector(NUMBER_FIELD) as HTMLInputElement, { target: { value: number } });
        const save = [...dialog.querySelectorAll('button')].find((button) => button.textContent === 'Save record');
        await timed(EDIT_ROW, 'page', async () => {
          (save as HTMLButtonElement).click();
          await waitFor(
            () => {
              if (document.querySelector('[role="dialog"]') || !first_cells().includes(number))
                throw new Error('not shown');
            },
            { timeout: 60_000, interval: 1 },
          );
        });
      }
      cleanup();
    },
    bench_options(2, EDIT_ROW),
  );

  bench(
    'save a new invoice: until its row shows, the next frame, the figures',
    async () => {
      const { workspace, module } = await setup();
      const { container } = open_page(workspace, module);
      await page_complete(container);
      const records_card = () =>
        [...container.querySelectorAll('.stat-card')]
          .find((card) => card.querySelector('.stat-label')?.textContent === 'Records')
          ?.querySelector('.stat-value')?.textContent ?? '';
      await waitFor(() => {
        if (!/^\d+$/.test(records_card())) throw new Error('figures not shown yet');
      });
      for (let save = 1; save <= 3; save += 1) {
        const counted = String(Number(records_card()) + 1);
        const number = `INV-NEW-${(saves += 1)}`;
        (container.querySelector('[data-tutorial-id="new-invoices"]') as HTMLElement).click();
        const dialog = await waitFor(() => {
          const found = document.querySelector('[role="dialog"]');
          if (!found?.querySelector(NUMBER_FIELD)) throw new Error('no editor yet');
          return found;
        });
        fireEvent.change(dialog.querySelector(NUMBER_FIELD) as HTMLInputElement, { target: { value: number } });
        const button = [...dialog.querySelectorAll('button')].find((b) => b.textContent === 'Save record');
        const start = performance.now();
        (button as HTMLButtonElement).click();
        await until(() => !document.querySelector('[role="dialog"]') && first_cells(container).includes(number));
        record_sample(SAVE_ROW, 'page', performance.now() - start);
        // The page can draw its next frame once nothing holds it: a timer runs only then.
        await new Promise((resolve) => setTimeout(resolve, 0));
        record_sample(SAVE_FRAME, 'page', performance.now() - start);
        await until(() => records_card() === counted);
        record_sample(SAVE_FIGURES, 'page', performance.now() - start);
      }
      cleanup();
    },
    bench_options(2, SAVE_ROW, () => {
      print_figures(SAVE_FRAME);
      print_figures(SAVE_FIGURES);
      for (const [measure, title, before] of [
        [SAVE_ROW, 'invoices page save at 20,000 invoices, press to row', SAVE_ROW_BEFORE],
        [SAVE_FRAME, 'invoices page save at 20,000 invoices, press to next frame', SAVE_FRAME_BEFORE],
      ]) {
        const figure = median_sample(measure, 'page');
        if (figure !== null) goal_line(title, figure, 'ms', SAVE_GOAL_MS, before);
      }
      return Promise.resolve();
    }),
  );

  bench(
    'duplicate check of a file against the stored invoices',
    async () => {
      const { workspace } = await setup();
      const rows = Array.from({ length: FILE_ROWS }, (_, i) => ({ number: `NEW-${i}` }));
      await timed(DUPLICATES, 'read and check', async () => {
        const stored = await list_module_records(workspace.id, 'invoices');
        record_time(DUPLICATES, 'check only', () =>
          duplicate_document_numbers(
            rows,
            stored.map((record) => parse_record_data(record.data_json)),
          ),
        );
      });
    },
    bench_options(5, DUPLICATES),
  );
});
