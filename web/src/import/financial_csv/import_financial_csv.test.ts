// The import action on the desktop back end: the fake host serves the batch command in one
// transaction, as the real one does.
import { describe, expect, it } from 'vitest';
import { core_modules } from '../../data/catalogue';
import type { ModuleDefinition } from '../../data/catalogue/types';
import { add_record, stored_records } from '../../test/workflow_fixtures';
import { import_financial_csv } from './import_financial_csv';
import { desktop_business_each_test } from '../../test/desktop_business';

const invoices = core_modules.find((module) => module.id === 'invoices') as ModuleDefinition;
const csv_file = (text: string | Uint8Array<ArrayBuffer>) => new Blob([text], { type: 'text/csv' });
const HEADER = 'number,customer,amount,due_date,status,paid,tax_rate';

describe('import_financial_csv', () => {
  const biz = desktop_business_each_test('Hair Salon');

  const stored = () => stored_records(biz.db, 'invoices');
  const run = (file: Blob) => import_financial_csv(biz.workspace_id, invoices, file);

  it('stores every row as one batch with its totals, and runs the engine once per record', async () => {
    const text = `${HEADER}\nINV-1,Ann,100,2026-01-31,Sent,,8.25\nINV-2,Bo,"$1,250.00",,Sent,1250,\nINV-3,Cy,50,,Draft,,`;
    const result = await run(csv_file(text));
    expect(result).toEqual({ notice: 'Imported 3 validated records as one batch.', imported: 3 });
    expect(stored().map((record) => record.data)).toMatchObject([
      { number: 'INV-1', subtotal: '100.00', tax: '8.25', total: '108.25', balance: '108.25', status: 'Sent' },
      { number: 'INV-2', amount: '1250.00', paid: '1250.00', balance: '0.00', status: 'Paid' },
      { number: 'INV-3', total: '50.00', status: 'Draft' },
    ]);
    expect(biz.host.calls.filter((call) => call.cmd === 'insert_desktop_records_batch')).toHaveLength(1);
    // The module's rules are read once for the file, not once per record.
    const rule_reads = biz.host.calls.filter(
      (call) => call.cmd === 'sql.select' && String(call.args.query).includes('FROM workflows'),
    );
    expect(rule_reads).toHaveLength(1);
  });

  it('says one record in the singular', async () => {
    expect((await run(csv_file(`${HEADER}\nINV-9,Ann,5,,Sent,,`))).notice).toBe(
      'Imported 1 validated record as one batch.',
    );
  });

  it.each([
    [
      'a number the file repeats in its last row',
      `${HEADER}\nINV-1,A,1,,,,\nINV-2,B,1,,,,\nINV-1,C,1,,,,`,
      'Duplicate document number: INV-1. No records were imported.',
    ],
    [
      'a number stored in another letter case',
      `${HEADER}\nINV-7,A,1,,,,`,
      'Duplicate document number: INV-7. No records were imported.',
    ],
    ['a bad value', `${HEADER}\nINV-1,A,-5,,,,`, 'Row 2 amount must be a non-negative number.'],
  ])('stores nothing for %s', async (_, text, message) => {
    await add_record(biz.workspace_id, 'invoices', { number: 'inv-7' });
    const before = stored().length;
    expect(await run(csv_file(text))).toEqual({ notice: `Import failed: ${message}`, imported: 0 });
    expect(stored()).toHaveLength(before);
  });

  it('refuses a file that is not UTF-8 text, and one over 5 MB', async () => {
    const latin1 = new Uint8Array([...new TextEncoder().encode(`${HEADER}\nINV-1,Jos`), 0xe9, 0x0a]);
    expect((await run(csv_file(latin1))).notice).toBe(
      'Import failed: CSV file is not UTF-8 text. Save it as CSV UTF-8 and try again.',
    );
    const big = new Blob([new Uint8Array(5 * 1024 * 1024 + 1)]);
    expect((await run(big)).notice).toBe('Import failed: CSV file cannot exceed 5 MB.');
    expect(stored()).toHaveLength(0);
  });

  it('shows the host command refusal and stores nothing', async () => {
    biz.host.handle('insert_desktop_records_batch', () => {
      throw 'Record import failed; no records from this batch were saved: database is locked';
    });
    expect((await run(csv_file(`${HEADER}\nINV-1,A,1,,,,`))).notice).toBe(
      'Import failed: Record import failed; no records from this batch were saved: database is locked',
    );
    expect(stored()).toHaveLength(0);
  });
});
