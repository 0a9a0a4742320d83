// An import from start to stored records: a 10,000 x 20 workbook read, matched and reviewed as
// the wizard does it, then sent in its confirmed batches to a backend stand-in that keeps the
// records, with the saved import written to a journal stand-in before and after every batch;
// beside reading the same workbook alone. Figures are printed, never asserted.
import { bench, describe } from 'vitest';
import { run_import } from '../src/import/engine/run_import';
import { new_import_session, type ImportSession } from '../src/import/engine/session';
import { build_xlsx, type FixtureCell } from '../src/import/spreadsheet/test_support/xlsx_fixtures';
import { workbook_read_result } from '../src/import/spreadsheet/xlsx/read_workbook';
import { use_sheet, wizard_preview } from '../src/import/wizard/wizard_model';
import { bench_options, once, print_figures, ratio_line, record_sample } from './timing';

const ROWS = 10_000;
const COLUMNS = 20;
const WHOLE = `import to records: ${ROWS.toLocaleString('en-US')} x ${COLUMNS} workbook`;

function table_cells(): FixtureCell[][] {
  const headers = [
    'item',
    'sku',
    'barcode',
    'on_hand',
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

const workbook = once(async () => build_xlsx([{ name: 'Products', rows: table_cells() }]));

/** Times one stage and keeps its figure. */
async function stage<T>(side: string, run: () => Promise<T> | T): Promise<T> {
  const start = performance.now();
  const answer = await run();
  record_sample(WHOLE, side, performance.now() - start);
  return answer;
}

describe('import to records', () => {
  bench(
    'read, match, review and import in batches, beside reading alone',
    async () => {
      const bytes = await workbook();
      const whole_start = performance.now();
      const result = await stage('1 read the workbook', () => workbook_read_result(bytes));
      if (!('sheets' in result)) throw new Error(`the workbook was refused: ${JSON.stringify(result)}`);
      const draft: ImportSession = {
        ...use_sheet(new_import_session('products'), 'stock.xlsx', result.sheets[0], false),
        stage: 'review',
        ignoreUnmapped: true,
      };
      const preview = await stage('2 match and review every row', () => wizard_preview(draft, []));
      if (!preview.canImport || preview.ready !== ROWS)
        throw new Error(`not importable: ${preview.problems.join(' ')}`);
      const stored = new Map<string, Record<string, string>>();
      let journal = '';
      let saving_ms = 0;
      await stage('3 batches to stored records, journalled', () =>
        run_import(draft, preview.review, {
          kind: 'products',
          save: async (session) => {
            const start = performance.now();
            journal = JSON.stringify(session);
            saving_ms += performance.now() - start;
          },
          review: async () => [],
          importBatch: async (_batch, rows) => {
            for (const row of rows) stored.set(row.id, row.data);
            return rows.map((row) => ({ id: row.id }));
          },
          pauseRequested: () => false,
        }),
      );
      record_sample(WHOLE, '3a of which writing the saved import (JSON text)', saving_ms);
      record_sample(WHOLE, 'whole import', performance.now() - whole_start);
      if (stored.size !== ROWS || journal === '') throw new Error(`stored ${stored.size} records`);
    },
    bench_options(3, undefined, async () => {
      print_figures(WHOLE);
      ratio_line(
        `${WHOLE}, the whole import over reading alone`,
        WHOLE,
        WHOLE,
        'whole import',
        undefined,
        '1 read the workbook',
      );
    }),
  );
});
