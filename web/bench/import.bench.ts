// Imports: a 10,000 x 20 workbook read through the built import worker in Chromium and in
// this process, beside the same table as CSV through the strict CSV parser; the time to refuse
// a workbook bomb; and the review of 10,000 rows against 10,000 existing records. Figures are
// printed, never asserted.
//
// The goal's figure is what a user waits for after choosing a workbook: the import dialog starts
// its worker when it opens, so by the time a file is chosen the worker has loaded and run its
// script. The worker started with the file (its start waited for too) is printed beside it.
import { bench, describe } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchChromium } from '../e2e/support/chromium';
import { startStaticServer, type StaticServer } from '../e2e/support/static_server';
import { RUN_WORKER_SCRIPT, START_WORKER_AHEAD_SCRIPT, spreadsheet_worker_asset } from '../e2e/support/import_worker';
import { build_import_review } from '../src/import/engine/review';
import { parse_import_csv } from '../src/import/spreadsheet/parse_import_csv';
import { bomb_workbook, build_xlsx, type FixtureCell } from '../src/import/spreadsheet/test_support/xlsx_fixtures';
import { workbook_read_result } from '../src/import/spreadsheet/xlsx/read_workbook';
import { bench_options, goal_line, once, print_figures, record_sample, record_time, timed } from './timing';

const ROWS = 10_000;
const COLUMNS = 20;
const WORKBOOK = `import: ${ROWS.toLocaleString('en-US')} x ${COLUMNS} table`;
const WORKBOOK_GOAL = 5;
const WORKBOOK_BEFORE = '17.6x, 4.1 s in the worker, most of it the XML reader at 6-9 MB/s';
const BOMB = 'import: refuse a 100 MB bomb packed into 100 KB';
const REVIEW = `import: build_import_review of ${ROWS.toLocaleString('en-US')} rows against ${ROWS.toLocaleString('en-US')} records`;

function table_cells(): FixtureCell[][] {
  const headers = [
    'name',
    'sku',
    'barcode',
    'qty',
    'price',
    ...Array.from({ length: COLUMNS - 5 }, (_, i) => `extra ${i}`),
  ];
  const rows = Array.from({ length: ROWS }, (_, r): FixtureCell[] => [
    `Product ${r}`,
    `SKU-${String(r).padStart(6, '0')}`,
    `0${4006381333931 + r}`,
    r % 50,
    Math.round(r * 1.37) / 100,
    ...Array.from({ length: COLUMNS - 5 }, (_, c) => (c % 2 ? `note ${r}-${c}` : r * c)),
  ]);
  return [headers, ...rows];
}

// The benchmark's table holds plain texts and numbers only.
const csv_of = (cells: FixtureCell[][]) =>
  `${cells.map((row) => row.map((cell) => (typeof cell === 'object' && cell !== null ? '' : String(cell))).join(',')).join('\n')}\n`;

const fixtures = once(async () => {
  const cells = table_cells();
  return { workbook: build_xlsx([{ name: 'Products', rows: cells }]), csv: csv_of(cells), bomb: bomb_workbook() };
});

const chromium = once(async () => {
  const server: StaticServer = await startStaticServer();
  const browser: Browser = await launchChromium();
  const page: Page = await (await browser.newContext()).newPage();
  await page.goto(`${server.origin}/`);
  return { server, browser, page, asset: spreadsheet_worker_asset() };
});

async function close_chromium() {
  const { browser, server } = await chromium();
  await browser.close();
  await server.close();
}

/**
 * Milliseconds from handing the workbook's bytes to the worker to its reply unpacked, measured
 * inside the page. With `ahead` the worker was started before, as the import dialog starts it when
 * it opens, and the clock starts once it said it is ready (the user is still choosing the file);
 * without, the clock starts with the worker's start. The bytes are made from their base64 text
 * before the clock starts: the page hands the worker a file's bytes as they are.
 */
async function worker_ms(bytes: Uint8Array, ahead = false): Promise<number> {
  const { page, asset } = await chromium();
  if (ahead) {
    const started = await page.evaluate(
      // eslint-disable-next-line @typescript-eslint/no-implied-eval -- the script is built as text for the page
      async ([script, path]) => (await (new Function(script)(path) as Promise<boolean>)) === true,
      [START_WORKER_AHEAD_SCRIPT, asset] as const,
    );
    if (!started) throw new Error('the import worker did not start');
  }
  await page.evaluate((base64) => {
    (globalThis as { benchWorkbook?: Uint8Array }).benchWorkbook = Uint8Array.from(atob(base64), (c) =>
      c.charCodeAt(0),
    );
  }, Buffer.from(bytes).toString('base64'));
  return page.evaluate(
    async ([script, path]) => {
      const data = (globalThis as { benchWorkbook?: Uint8Array }).benchWorkbook?.slice();
      const start = performance.now();
      // eslint-disable-next-line @typescript-eslint/no-implied-eval -- the runner script is built as text for the page
      await (new Function(script)(path, data) as Promise<unknown>);
      return performance.now() - start;
    },
    [RUN_WORKER_SCRIPT, asset] as const,
  );
}

function print_ratio(measure: string, top: string, bottom: string, values: Map<string, number[]>): number | null {
  const median = (list: number[]) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
  const a = values.get(top);
  const b = values.get(bottom);
  if (!a || !b) return null;
  const ratio = median(a) / median(b);
  console.log(`[figures] ${measure}: ratio ${top}/${bottom} ${ratio.toFixed(2)}`);
  return ratio;
}

const AHEAD = 'workbook in the Chromium worker started with the dialog';
const WITH_FILE = 'workbook in a Chromium worker started with the file';
const kept = new Map<string, number[]>();
let runs = 0;
const keep = (side: string, ms: number) => {
  kept.set(side, [...(kept.get(side) ?? []), ms]);
  record_sample(WORKBOOK, side, ms);
};

describe('imports', () => {
  bench(
    'the table as a workbook through the worker in Chromium, in this process, and as CSV',
    async () => {
      const { workbook, csv } = await fixtures();
      // The two ways of starting take turns at going first.
      const order = (runs += 1) % 2 === 0 ? [true, false] : [false, true];
      for (const ahead of order) keep(ahead ? AHEAD : WITH_FILE, await worker_ms(workbook, ahead));
      let start = performance.now();
      const result = await workbook_read_result(workbook);
      keep('workbook in this process', performance.now() - start);
      if (!('sheets' in result) || !('table' in result.sheets[0]))
        throw new Error(`the workbook was refused: ${JSON.stringify(result)}`);
      start = performance.now();
      parse_import_csv(csv);
      keep('CSV through parse_import_csv', performance.now() - start);
    },
    bench_options(5, undefined, async () => {
      print_figures(WORKBOOK);
      print_ratio(WORKBOOK, 'workbook in this process', 'CSV through parse_import_csv', kept);
      print_ratio(WORKBOOK, WITH_FILE, 'CSV through parse_import_csv', kept);
      const in_worker = print_ratio(WORKBOOK, AHEAD, 'CSV through parse_import_csv', kept);
      if (in_worker !== null) {
        goal_line(
          `${WORKBOOK}, the workbook in the worker over the same table as CSV`,
          in_worker,
          'x',
          WORKBOOK_GOAL,
          WORKBOOK_BEFORE,
        );
      }
    }),
  );

  bench(
    'refuse the bomb',
    async () => {
      const { bomb } = await fixtures();
      record_sample(BOMB, 'in the Chromium worker', await worker_ms(bomb));
      await timed(BOMB, 'in this process', () => workbook_read_result(bomb));
    },
    bench_options(5, BOMB, close_chromium),
  );

  const review_input = once(async () => {
    const { csv } = await fixtures();
    const table = parse_import_csv(csv);
    const existing = Array.from({ length: ROWS }, (_, i) => ({
      id: `rec_${i}`,
      data_json: JSON.stringify({ item: `Stock ${i}`, sku: `OLD-${i}`, barcode: `9${i}` }),
    }));
    return { table, existing };
  });

  bench(
    'review the rows against the records',
    async () => {
      const { table, existing } = await review_input();
      record_time(REVIEW, 'review', () =>
        build_import_review(table, 'products', { item: 0, sku: 1, barcode: 2, on_hand: 3, price: 4 }, existing, [], []),
      );
    },
    bench_options(5, REVIEW),
  );
});
