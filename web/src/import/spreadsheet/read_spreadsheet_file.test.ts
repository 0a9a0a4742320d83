import { afterEach, describe, expect, it, vi } from 'vitest';
import { CSV_HEADERS_MESSAGE } from './parse_import_csv';
import {
  FILE_TOO_LARGE_MESSAGE,
  NOT_A_SPREADSHEET_MESSAGE,
  WORKBOOK_NOT_READ_MESSAGE,
  WORKBOOK_TOO_SLOW_MESSAGE,
  WORKER_FAILED_MESSAGE,
  hold_spreadsheet_worker,
  read_spreadsheet_file,
  ready_spreadsheet_worker,
} from './read_spreadsheet_file';
import { WORKER_READY } from './packed_table';
import { InThreadWorker } from './test_support/in_thread_worker';
import { build_xlsx } from './test_support/xlsx_fixtures';
import { workbook_read_result, workbook_reply } from './xlsx/read_workbook';

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const real_worker = () => new InThreadWorker((data) => workbook_read_result(new Uint8Array(data as ArrayBuffer)));

/** The real reading behind the worker protocol, saying it is ready first as the worker's script does. */
class ReadyInThreadWorker extends InThreadWorker {
  constructor() {
    super((data) => workbook_read_result(new Uint8Array(data as ArrayBuffer)));
    queueMicrotask(() => this.onmessage?.(new MessageEvent('message', { data: WORKER_READY })));
  }
}
const file = (content: BlobPart, name: string) => new File([content], name);

describe('read_spreadsheet_file', { timeout: 60_000 }, () => {
  it('reads a CSV file on the page, whatever the case of its extension', async () => {
    const sheets = await read_spreadsheet_file(file('SKU,Qty\nA,1\n', 'list.CSV'), {
      startWorker: () => {
        throw new Error('no worker');
      },
    });
    expect(sheets).toEqual([
      {
        name: 'CSV',
        table: { headers: ['SKU', 'Qty'], rows: [{ line: 2, values: ['A', '1'], id: expect.any(String) }] },
      },
    ]);
  });

  it("fails with the parser's sentence for a CSV file it refuses", async () => {
    await expect(read_spreadsheet_file(file('', 'empty.csv'))).rejects.toThrow(new Error(CSV_HEADERS_MESSAGE));
  });

  it.each([
    ['an .xls file', file('x', 'list.xls'), NOT_A_SPREADSHEET_MESSAGE],
    ['a file without an extension', file('x', 'list'), NOT_A_SPREADSHEET_MESSAGE],
    ['a file over 10,000,000 bytes', file(new Uint8Array(10_000_001), 'big.csv'), FILE_TOO_LARGE_MESSAGE],
  ])('refuses %s', async (_case, chosen, message) => {
    await expect(read_spreadsheet_file(chosen)).rejects.toThrow(new Error(message));
  });

  it('reads a workbook in a fresh worker per file, handing the bytes over and stopping the worker', async () => {
    InThreadWorker.started = [];
    const bytes = build_xlsx([{ name: 'Stock', rows: [['SKU'], ['00123']] }]);
    for (let i = 0; i < 2; i += 1) {
      const sheets = await read_spreadsheet_file(file(bytes as Uint8Array<ArrayBuffer>, 'Stock.XLSX'), {
        startWorker: real_worker,
      });
      expect(sheets).toEqual([
        { name: 'Stock', table: { headers: ['SKU'], rows: [{ line: 2, values: ['00123'], id: expect.any(String) }] } },
      ]);
    }
    expect(InThreadWorker.started).toHaveLength(2);
    for (const worker of InThreadWorker.started) {
      expect(worker.terminated).toBe(true);
      expect(worker.transferred).toEqual([expect.any(ArrayBuffer)]);
    }
  });

  it.each([
    ['before the bytes are handed over', true],
    ['after the bytes are handed over', false],
  ])("reads past the worker's ready note %s", async (_case, ready_first) => {
    const bytes = build_xlsx([{ name: 'Stock', rows: [['SKU'], ['00123']] }]);
    const worker = () => {
      const started = new InThreadWorker(async (data) => {
        if (!ready_first) started.onmessage?.(new MessageEvent('message', { data: WORKER_READY }));
        return workbook_read_result(new Uint8Array(data as ArrayBuffer));
      });
      if (ready_first) queueMicrotask(() => started.onmessage?.(new MessageEvent('message', { data: WORKER_READY })));
      return started;
    };
    const sheets = await read_spreadsheet_file(file(bytes as Uint8Array<ArrayBuffer>, 'Stock.xlsx'), {
      startWorker: worker,
    });
    expect(sheets).toEqual([
      { name: 'Stock', table: { headers: ['SKU'], rows: [{ line: 2, values: ['00123'], id: expect.any(String) }] } },
    ]);
  });

  it('reads a workbook in the worker started ahead while held, and starts the next one only when asked', async () => {
    InThreadWorker.started = [];
    vi.stubGlobal('Worker', ReadyInThreadWorker);
    const bytes = build_xlsx([{ name: 'Stock', rows: [['SKU'], ['00123']] }]);
    const release = hold_spreadsheet_worker();
    expect(InThreadWorker.started).toHaveLength(1);
    const ahead = InThreadWorker.started[0];
    await Promise.resolve(); // its ready note comes while it waits
    const sheets = await read_spreadsheet_file(file(bytes as Uint8Array<ArrayBuffer>, 'Stock.xlsx'));
    expect(sheets).toEqual([
      { name: 'Stock', table: { headers: ['SKU'], rows: [{ line: 2, values: ['00123'], id: expect.any(String) }] } },
    ]);
    expect(InThreadWorker.started).toEqual([ahead]);
    expect(ahead.transferred).toEqual([expect.any(ArrayBuffer)]);
    expect(ahead.terminated).toBe(true);

    ready_spreadsheet_worker();
    expect(InThreadWorker.started).toHaveLength(2);
    release();
    expect(InThreadWorker.started[1].terminated).toBe(true);
    ready_spreadsheet_worker();
    expect(InThreadWorker.started).toHaveLength(2);
  });

  it('holds no worker where the platform has none', () => {
    vi.stubGlobal('Worker', undefined);
    const release = hold_spreadsheet_worker();
    ready_spreadsheet_worker();
    release();
  });

  it('unpacks the tables of the worker that packs them, with the buffers handed over both ways', async () => {
    InThreadWorker.started = [];
    let handed_back: Transferable[] = [];
    const packing_worker = () =>
      new InThreadWorker(async (data) => {
        const { reply, transfer } = await workbook_reply(new Uint8Array(data as ArrayBuffer));
        handed_back = transfer;
        return reply;
      });
    const bytes = build_xlsx([
      {
        name: 'Stock',
        rows: [
          ['SKU', 'Item'],
          ['00123', 'Bolt'],
          [null, null],
          ['7', { inline: 'two\nlines' }],
        ],
      },
      { name: 'Wide', rows: [['a', 'a']] },
    ]);
    const sheets = await read_spreadsheet_file(file(bytes as Uint8Array<ArrayBuffer>, 'Stock.xlsx'), {
      startWorker: packing_worker,
    });
    expect(sheets).toEqual([
      {
        name: 'Stock',
        table: {
          headers: ['SKU', 'Item'],
          rows: [
            { line: 2, values: ['00123', 'Bolt'], id: expect.stringMatching(/^rec_/) },
            { line: 4, values: ['7', 'two\nlines'], id: expect.stringMatching(/^rec_/) },
          ],
        },
      },
      { name: 'Wide', error: 'Two columns have the same name. Give each column its own header.' },
    ]);
    expect(InThreadWorker.started[0].transferred).toEqual([expect.any(ArrayBuffer)]);
    expect(handed_back).toEqual([expect.any(ArrayBuffer), expect.any(ArrayBuffer)]);
  });

  it.each<[string, unknown, string]>([
    [
      'a packed table whose numbers do not fit its text',
      {
        sheets: [
          {
            name: 'S',
            packed: { headers: ['a'], text: 'xy', lengths: new Uint32Array([1]), rows: new Uint32Array([2, 1]) },
          },
        ],
      },
      WORKBOOK_NOT_READ_MESSAGE,
    ],
    [
      'a refusal of the whole workbook',
      { error: 'Use an Excel file no larger than 10 MB.' },
      'Use an Excel file no larger than 10 MB.',
    ],
    ['a reply without sheets or error', { nothing: true }, WORKBOOK_NOT_READ_MESSAGE],
    ['a reply with malformed sheets', { sheets: [{ name: 3 }] }, WORKBOOK_NOT_READ_MESSAGE],
  ])('fails on %s', async (_case, reply, message) => {
    const worker = () => new InThreadWorker(() => Promise.resolve(reply));
    await expect(read_spreadsheet_file(file('x', 'a.xlsx'), { startWorker: worker })).rejects.toThrow(
      new Error(message),
    );
  });

  it('fails when the worker cannot run', async () => {
    const broken = () => {
      const worker = new InThreadWorker(() => null);
      queueMicrotask(() => worker.onerror?.(new ErrorEvent('error')));
      return worker;
    };
    await expect(read_spreadsheet_file(file('x', 'a.xlsx'), { startWorker: broken })).rejects.toThrow(
      new Error(WORKER_FAILED_MESSAGE),
    );
    await expect(
      read_spreadsheet_file(file('x', 'a.xlsx'), {
        startWorker: () => {
          throw new Error('no');
        },
      }),
    ).rejects.toThrow(new Error(WORKER_FAILED_MESSAGE));
  });

  it('stops a worker that has not answered after 15 seconds', async () => {
    vi.useFakeTimers();
    let started: (worker: InThreadWorker) => void = () => undefined;
    const worker_started = new Promise<InThreadWorker>((resolve) => {
      started = resolve;
    });
    const silent = () => {
      const worker = new InThreadWorker(() => null);
      started(worker);
      return worker;
    };
    const outcome = read_spreadsheet_file(file('x', 'slow.xlsx'), { startWorker: silent }).then(
      () => 'answered',
      (error: Error) => error.message,
    );
    const worker = await worker_started;
    await vi.advanceTimersByTimeAsync(14_999);
    expect(worker.terminated).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await outcome).toBe(WORKBOOK_TOO_SLOW_MESSAGE);
    expect(worker.terminated).toBe(true);
  });
});
