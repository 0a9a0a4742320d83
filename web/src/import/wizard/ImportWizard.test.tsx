import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { ImportRow } from '../engine/batches';
import { JOURNAL_MARKER, JOURNAL_MISSING_MESSAGE, read_import_session } from '../journal/import_journal';
import type { ReadSheet } from '../spreadsheet/sheet_table';
import { InThreadWorker } from '../spreadsheet/test_support/in_thread_worker';
import { build_xlsx } from '../spreadsheet/test_support/xlsx_fixtures';
import { workbook_reply } from '../spreadsheet/xlsx/read_workbook';
import { CHANGED_IN_ANOTHER_TAB_MESSAGE, ImportWizard, type ImportWizardProps } from './ImportWizard';

const KEY = 'ostrabel.checkout.user-1.ws_1.import.customers';
// Waiting for what the wizard shows after saves and imports, on a machine that may be busy.
const LATER = { timeout: 60_000 };

beforeEach(() => {
  globalThis.indexedDB = new IDBFactory();
  localStorage.clear();
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

/** The import worker's reading, as the platform's worker starts it. */
class ReadingWorker extends InThreadWorker {
  constructor() {
    super(async (data) => (await workbook_reply(new Uint8Array(data as ArrayBuffer))).reply);
  }
}

/** The hosting page's callbacks, recording every batch sent; `lose` makes a batch's reply fail. */
function host() {
  const sent: { batch: string; rows: number }[] = [];
  let lose: number | null = null;
  const onImport = async (batch: string, rows: ImportRow[]) => {
    sent.push({ batch, rows: rows.length });
    if (sent.length === lose) {
      lose = null;
      throw new Error('The network connection was lost.');
    }
    return rows.map((row) => ({ id: row.id }));
  };
  return {
    sent,
    onImport,
    loseReply: (n: number) => {
      lose = n;
    },
  };
}

function wizard(props: Partial<ImportWizardProps> = {}) {
  const fake = host();
  const all: ImportWizardProps = {
    kind: 'customers',
    busy: false,
    sessionKey: KEY,
    existing: [],
    onReview: async () => [],
    onClose: () => undefined,
    onImport: fake.onImport,
    ...props,
  };
  return { ...fake, view: render(<ImportWizard {...all} />), props: all };
}

const people = (count: number) =>
  `Name,Email\n${Array.from({ length: count }, (_, i) => `Person ${i},p${i}@example.com`).join('\n')}\n`;

async function choose(file: File) {
  await userEvent.upload(await screen.findByLabelText('Choose Excel or CSV', undefined, LATER), file);
}

describe('the import wizard', { timeout: 120_000 }, () => {
  it('resumes a lost reply on batch 3 of 5 with the same batch id, after closing and reopening', async () => {
    const { sent, loseReply, props } = wizard();
    await choose(new File([people(1000)], 'people.csv', { type: 'text/csv' }));
    expect(await screen.findByText('Match your columns', undefined, LATER)).toBeInTheDocument();
    expect(screen.getByText('1000 rows · 2 columns', { exact: false })).toBeInTheDocument();
    expect(screen.getByLabelText('Customer name *')).toHaveValue('0');
    await userEvent.click(screen.getByRole('button', { name: 'Review rows' }));
    expect(await screen.findByText('1000 ready · 0 excluded · 0 need review', undefined, LATER)).toBeInTheDocument();
    expect(screen.getByText('Rows 1–50 of 1000')).toBeInTheDocument();

    loseReply(3);
    await userEvent.click(screen.getByRole('button', { name: 'Import 1000 customers' }));
    expect(await screen.findByText('The network connection was lost.', undefined, LATER)).toBeInTheDocument();
    expect(sent.map((batch) => batch.rows)).toEqual([200, 200, 200]);

    cleanup();
    render(<ImportWizard {...props} />);
    expect(await screen.findByText('Confirm the saved import', undefined, LATER)).toBeInTheDocument();
    expect(screen.getByText('400 of 1000 customers confirmed from people.csv.')).toBeInTheDocument();
    expect(screen.getByLabelText('Confirmed import progress')).toHaveAttribute('value', '400');
    await userEvent.click(screen.getByRole('button', { name: 'Retry / confirm import' }));
    expect(await screen.findByText('Import complete', undefined, LATER)).toBeInTheDocument();
    expect(sent.map((batch) => batch.batch)).toEqual([
      sent[0].batch,
      sent[1].batch,
      sent[2].batch,
      sent[2].batch,
      sent[4].batch,
      sent[5].batch,
    ]);
    expect(new Set(sent.map((batch) => batch.batch)).size).toBe(5);
    expect(screen.getByText('1000 imported · 0 skipped · 0 rejected during review')).toBeInTheDocument();
    expect(screen.getByText(/Your customers were confirmed by the server\. Download the report/)).toBeInTheDocument();
    const saved = JSON.parse((await read_import_session(KEY))!) as { status: string; report: { importId: string } };
    expect(saved.status).toBe('complete');
    expect(screen.getByText(`Import reference: ${saved.report.importId}.`, { exact: false })).toBeInTheDocument();
  });

  it('asks a customer matching an existing one by name to be skipped or confirmed as separate', async () => {
    wizard({
      existing: [{ id: 'c1', data_json: JSON.stringify({ name: 'Person 1' }) }],
      onReview: async () => [{ id: 'c1', data_json: JSON.stringify({ name: 'Person 1' }) }],
    });
    await choose(new File([people(2)], 'people.csv'));
    await userEvent.click(await screen.findByRole('button', { name: 'Review rows' }, LATER));
    expect(await screen.findByText('1 ready · 0 excluded · 1 need review', undefined, LATER)).toBeInTheDocument();
    const row = screen.getByRole('listitem', { name: 'Row 3' });
    expect(
      within(row).getByText('name only (identity is uncertain) matches an existing customer: Person 1.'),
    ).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Import 1 customers' })).toBeDisabled();
    await userEvent.click(within(row).getByLabelText('I checked the match. Create a separate customer.'));
    expect(await screen.findByText('2 ready · 0 excluded · 0 need review', undefined, LATER)).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Import 2 customers' }));
    expect(await screen.findByText('Import complete', undefined, LATER)).toBeInTheDocument();
  });

  it('offers the worksheets of a workbook and shows the error of an unreadable one', async () => {
    const sheets: ReadSheet[] = [
      { name: 'Merged', error: 'Unmerge cells before importing this worksheet.' },
      { name: 'People', table: { headers: ['Name'], rows: [{ line: 2, values: ['Ada'], id: 'rec_a' }] } },
    ];
    wizard({ readFile: async () => sheets });
    await choose(new File(['x'], 'book.xlsx'));
    expect(
      await screen.findByText('book.xlsx has multiple worksheets. Import one at a time.', undefined, LATER),
    ).toBeInTheDocument();
    await userEvent.selectOptions(screen.getByLabelText('Worksheet'), 'Merged');
    await userEvent.click(screen.getByRole('button', { name: 'Use this worksheet' }));
    expect(
      await screen.findByText('Unmerge cells before importing this worksheet.', undefined, LATER),
    ).toBeInTheDocument();
    await userEvent.selectOptions(screen.getByLabelText('Worksheet'), 'People');
    await userEvent.click(screen.getByRole('button', { name: 'Use this worksheet' }));
    expect(await screen.findByText('book.xlsx · People', undefined, LATER)).toBeInTheDocument();
  });

  it.each([
    ['a workbook, read in the worker started ahead', 'people.xlsx', true],
    ['a CSV file, leaving the worker started ahead unused', 'people.csv', false],
  ])('starts the workbook worker while the file is chosen, and stops it after: %s', async (_case, name, read) => {
    InThreadWorker.started = [];
    vi.stubGlobal('Worker', ReadingWorker);
    wizard();
    await screen.findByLabelText('Choose Excel or CSV', undefined, LATER);
    // The file step is shown before the effect that starts the worker has run.
    await vi.waitFor(() => expect(InThreadWorker.started).toHaveLength(1), LATER);
    const content = name.endsWith('.csv')
      ? people(2)
      : build_xlsx([
          {
            name: 'People',
            rows: [
              ['Name', 'Email'],
              ['Person 0', 'p0@example.com'],
              ['Person 1', 'p1@example.com'],
            ],
          },
        ]);
    await choose(new File([content as BlobPart], name));
    expect(await screen.findByText('Match your columns', undefined, LATER)).toBeInTheDocument();
    expect(screen.getByText('2 rows · 2 columns', { exact: false })).toBeInTheDocument();
    expect(InThreadWorker.started).toHaveLength(1);
    expect(InThreadWorker.started[0].transferred).toEqual(read ? [expect.any(ArrayBuffer)] : []);
    // Leaving the file step stops it, in the cleanup of that effect, after the next step is shown.
    await vi.waitFor(() => expect(InThreadWorker.started[0].terminated).toBe(true), LATER);
  });

  it('shows mapping problems and holds back the review until they are solved', async () => {
    wizard({ kind: 'products', sessionKey: 'products-key' });
    await choose(new File(['Product,Code\nBolt,1\n'], 'stock.csv'));
    expect(await screen.findByText('Choose a column for SKU / part number.', undefined, LATER)).toBeInTheDocument();
    expect(screen.getByText('If omitted: each (whole items).')).toBeInTheDocument();
    expect(screen.getByText('Example: Bolt')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Review rows' })).toBeDisabled();
  });

  it('locks when another tab changes the saved import', async () => {
    wizard();
    await screen.findByText('Where are your records now?', undefined, LATER);
    act(() => {
      window.dispatchEvent(new StorageEvent('storage', { key: KEY, newValue: JOURNAL_MARKER }));
    });
    expect(await screen.findByText(CHANGED_IN_ANOTHER_TAB_MESSAGE, undefined, LATER)).toBeInTheDocument();
    expect(screen.getByLabelText('Choose Excel or CSV')).toBeDisabled();
  });

  it("locks with the journal's sentence when the saved progress is missing", async () => {
    localStorage.setItem(KEY, JOURNAL_MARKER);
    wizard();
    expect(await screen.findByText(JOURNAL_MISSING_MESSAGE, undefined, LATER)).toBeInTheDocument();
    expect(screen.queryByText('Where are your records now?')).toBeNull();
  });
});
