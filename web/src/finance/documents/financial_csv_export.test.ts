// The CSV export read from the store a page at a time, on both back ends.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { desktop_store } from '../../test/desktop_business';
import { empty_browser_store } from '../../test/stock_business';
import type { FakeDesktopHost } from '../../test/fake_desktop_host';
import { create_module_record, create_workspace } from '../../data/store';
import type { RecordData } from '../../data/types';
import { read_financial_csv } from './financial_csv_export';

const COLUMNS = ['number', 'customer', 'total', 'status', 'line_items'];

describe.each(['desktop', 'browser'] as const)('%s back end', (backend) => {
  let host: FakeDesktopHost | null = null;
  beforeEach(async () => {
    if (backend === 'desktop') host = await desktop_store();
    else empty_browser_store();
  });
  afterEach(() => {
    vi.useRealTimers();
    host?.uninstall();
    host = null;
  });

  it('writes every record of the module in list order, cell for cell, whatever the page size', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    const ws = (await create_workspace('B', 'Plumbing')).id;
    const other = (await create_workspace('C', 'Plumbing')).id;
    // Values as older files and imports may hold them: numbers, flags, null, an object.
    const records: Record<string, unknown>[] = [
      { number: 'INV-1', customer: 'Lee, Kim', total: '-5', status: 'Paid' },
      { number: 'INV-2', customer: 'Say "hi"', total: 12.5, status: true },
      { number: '=SUM(A1)', customer: 'Two\nlines', total: '+3', status: null },
      { number: 'INV-4', customer: '@home', total: { amount: 3 }, line_items: '[{"description":"Pipe"}]' },
      { number: 'INV-5', customer: 'Åsa Öberg', total: '0.1' },
    ];
    // Two records at the same instant keep the list's order between them.
    for (const [n, data] of records.entries()) {
      vi.setSystemTime(new Date(Date.UTC(2026, 0, 2, 9, n === 2 ? 1 : n)));
      await create_module_record(ws, 'invoices', data as RecordData);
      await create_module_record(ws, 'quotes', { number: `Q-${n}` });
      await create_module_record(other, 'invoices', { number: `X-${n}` });
    }
    const expected = [
      'number,customer,total,status,line_items',
      'INV-5,Åsa Öberg,0.1,,',
      'INV-4,\'@home,,,"[{""description"":""Pipe""}]"',
      '\'=SUM(A1),"Two\nlines",\'+3,,',
      'INV-2,"Say ""hi""",12.5,true,',
      'INV-1,"Lee, Kim",\'-5,Paid,',
    ].join('\n');
    for (const page_records of [1, 2, 5, 1000]) {
      const file = await read_financial_csv(ws, 'invoices', COLUMNS, page_records);
      expect(file.parts.join('')).toBe(expected);
      expect(file.count).toBe(5);
    }
  });

  it('writes the header alone for a module without records', async () => {
    const ws = (await create_workspace('B', 'Plumbing')).id;
    expect(await read_financial_csv(ws, 'expenses', COLUMNS, 2)).toEqual({
      parts: ['number,customer,total,status,line_items'],
      count: 0,
    });
  });
});
