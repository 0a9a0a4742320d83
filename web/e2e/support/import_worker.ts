// The built import worker and the workbooks it is tried with in the browser and the desktop
// web view: found through Vite's build manifest, run as a module worker of its own asset.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { DIST_DIR, assert_page_built } from './built_page';
import { MERGED_CELLS_MESSAGE } from '../../src/import/spreadsheet/xlsx/check_worksheet';
import {
  XLSX_DAMAGED_MESSAGE,
  XLSX_EXPANDS_TOO_FAR_MESSAGE,
  XLSX_SIZE_INVALID_MESSAGE,
} from '../../src/import/spreadsheet/precheck_xlsx_archive';
import {
  bomb_workbook,
  build_xlsx,
  entry_layout,
  set_u32,
  u32,
} from '../../src/import/spreadsheet/test_support/xlsx_fixtures';

const WORKER_SOURCE = 'src/import/spreadsheet/spreadsheetImport.worker.ts';

/** The worker asset's path on the page's origin, such as /assets/spreadsheetImport.worker-abc.js. */
export function spreadsheet_worker_asset(): string {
  assert_page_built();
  const manifest = JSON.parse(readFileSync(join(DIST_DIR, '.vite', 'manifest.json'), 'utf8')) as Record<
    string,
    { src?: string; file: string }
  >;
  const entry = Object.values(manifest).find((chunk) => chunk.src === WORKER_SOURCE);
  if (!entry) throw new Error(`The build manifest names no asset for ${WORKER_SOURCE}.`);
  return `/${entry.file}`;
}

export interface WorkerCase {
  name: string;
  base64: string;
  /** The reply, with each table shown as its headers and rows' values. */
  expected: unknown;
}

const b64 = (bytes: Uint8Array) => Buffer.from(bytes).toString('base64');

/** A small sound workbook with one number of its worksheet's directory entry changed (at `field`). */
function with_sheet_field(field: number, change: (value: number) => number): Uint8Array {
  const bytes = build_xlsx([{ name: 'S', rows: [['SKU'], ['00123']] }]);
  const at = entry_layout(bytes, 'xl/worksheets/sheet1.xml').central + field;
  set_u32(bytes, at, change(u32(bytes, at)));
  return bytes;
}

export function worker_cases(): WorkerCase[] {
  return [
    {
      name: 'a workbook with a hidden sheet, a merged sheet and a readable one',
      base64: b64(
        build_xlsx([
          {
            name: 'Stock',
            rows: [
              ['SKU', 'Item', 'Qty', 'Since'],
              ['00123', { rich: ['Red ', 'bolt'] }, 4, { serial: 45000, style: 'date' }],
            ],
          },
          { name: 'Old', state: 'hidden', rows: [['a'], ['1']] },
          {
            name: 'Merged',
            rows: [
              ['a', 'b'],
              ['1', '2'],
            ],
            merges: ['A2:B2'],
          },
        ]),
      ),
      expected: {
        sheets: [
          { name: 'Stock', headers: ['SKU', 'Item', 'Qty', 'Since'], rows: [['00123', 'Red bolt', '4', '2023-03-15']] },
          { name: 'Merged', error: MERGED_CELLS_MESSAGE },
        ],
      },
    },
    {
      name: 'a bomb of 100 MB of zeros packed into 100 KB',
      base64: b64(bomb_workbook()),
      expected: { error: XLSX_EXPANDS_TOO_FAR_MESSAGE },
    },
    {
      name: "a workbook whose worksheet's sum is one bit off",
      base64: b64(with_sheet_field(16, (sum) => (sum ^ 1) >>> 0)),
      expected: { error: XLSX_DAMAGED_MESSAGE },
    },
    {
      name: 'a workbook whose worksheet declares one byte more than it inflates to',
      base64: b64(with_sheet_field(24, (size) => size + 1)),
      expected: { error: XLSX_SIZE_INVALID_MESSAGE },
    },
  ];
}

/**
 * A script body for the page: starts the worker asset (arguments[0]) ahead of a workbook, as the
 * import dialog does when it opens, and resolves once the worker said it is ready (its script
 * loaded and run); the next `RUN_WORKER_SCRIPT` uses it. Resolves with false when it failed.
 */
export const START_WORKER_AHEAD_SCRIPT = `
  const [asset] = arguments;
  return new Promise((resolve) => {
    const worker = new Worker(asset, { type: 'module' });
    worker.onerror = () => { worker.terminate(); resolve(false); };
    worker.onmessage = (event) => {
      if (event.data?.ready !== true) return;
      worker.onmessage = worker.onerror = null;
      globalThis.importWorkerAhead = worker;
      resolve(true);
    };
  });
`;

/**
 * A script body for the page: runs the worker asset (arguments[0]) on the workbook in base64
 * (arguments[1]), handing the bytes over, and ends with the reply shown as in `WorkerCase`
 * through the callback that WebDriver's asynchronous scripts get last (or returns a promise). It
 * uses the worker `START_WORKER_AHEAD_SCRIPT` started, when there is one, and a new one otherwise.
 */
export const RUN_WORKER_SCRIPT = `
  const [asset, data] = arguments;
  const done = typeof arguments[arguments.length - 1] === 'function' ? arguments[arguments.length - 1] : null;
  const run = new Promise((resolve) => {
    // The workbook as base64 text, or its bytes (handed over to the worker).
    const bytes = typeof data === 'string' ? Uint8Array.from(atob(data), (c) => c.charCodeAt(0)) : data;
    const worker = globalThis.importWorkerAhead ?? new Worker(asset, { type: 'module' });
    globalThis.importWorkerAhead = undefined;
    worker.onerror = (event) => { worker.terminate(); resolve({ failed: String(event.message || 'worker error') }); };
    // A packed table's rows: each row's cells cut from the one text by their lengths, and a record
    // id made for each row as the page makes them, from one draw of random bytes a 4,096 rows (the
    // ids themselves are not shown).
    const hex = Array.from({ length: 256 }, (_, byte) => byte.toString(16).padStart(2, '0'));
    const random = new Uint8Array(65536);
    const unpack = ({ headers, text, lengths, rows }) => {
      const values = [];
      const ids = [];
      let at = 0;
      let k = 0;
      for (let r = 0; r < rows.length; r += 2) {
        const row = [];
        for (let c = 0; c < rows[r + 1]; c += 1) row.push(text.slice(at, (at += lengths[k++])));
        values.push(row);
        const b = ((r / 2) % 4096) * 16;
        if (b === 0) crypto.getRandomValues(random);
        let id = 'rec_';
        for (let i = 0; i < 16; i += 1) id += ([4, 6, 8, 10].includes(i) ? '-' : '') + hex[random[b + i]];
        ids.push(id);
      }
      return { headers, rows: values };
    };
    worker.onmessage = (event) => {
      const reply = event.data;
      if (reply?.ready === true) return; // the worker's note that it is ready, before its reply
      worker.terminate();
      if (!reply.sheets) return resolve(reply);
      resolve({ sheets: reply.sheets.map((sheet) => sheet.packed
        ? { name: sheet.name, ...unpack(sheet.packed) }
        : { name: sheet.name, error: sheet.error }) });
    };
    worker.postMessage(bytes.buffer, [bytes.buffer]);
  });
  if (done) run.then(done); else return run;
`;
