// Find-or-create of the hand-offs on both back ends of the data store: the record it makes gets
// an id derived from its source, so that a second insert of the same source (another window or
// copy of the program that looked before the first one wrote) meets the first record.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { IDBFactory } from 'fake-indexeddb';
import { install_fake_desktop_host, type FakeDesktopHost } from '../test/fake_desktop_host';
import { install_web_locks } from '../test/web_locks';
import {
  create_local_schema,
  create_module_record,
  create_workspace,
  list_module_records,
  update_module_record,
} from '../data/store';
import type { RecordData } from '../data/types';
import { find_or_create, find_or_create_with, source_record_id } from './handoff_records';

let host: FakeDesktopHost | null = null;
let remove_locks: (() => void) | null = null;

const backends = [
  { name: 'desktop', setup: () => void (host = install_fake_desktop_host()) },
  { name: 'browser', setup: () => void (globalThis.indexedDB = new IDBFactory()) },
];

describe.each(backends)('find-or-create, $name back end', (backend) => {
  beforeEach(async () => {
    localStorage.clear();
    remove_locks = install_web_locks();
    backend.setup();
    await create_local_schema();
  });
  afterEach(() => {
    host?.uninstall();
    host = null;
    remove_locks?.();
  });

  const invoice = (quote_id: string): RecordData => ({ number: 'INV-1', source_quote_id: quote_id });

  it('makes the record under the id of its source and finds it by its link afterwards', async () => {
    const ws = await create_workspace('A', 'Retail');
    const other = await create_workspace('B', 'Retail');
    const how = { source: 'invoice-from-quote:rec_q1' };
    const link = [{ source_quote_id: 'rec_q1' }];
    const first = await find_or_create(ws.id, 'invoices', link, () => invoice('rec_q1'), how);
    expect(first.created).toBe(true);
    expect(first.stored.record.id).toBe(source_record_id(ws.id, 'invoices', how.source));
    expect(first.stored.record.id).toMatch(
      /^rec_recovery_[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/,
    );
    const again = await find_or_create(ws.id, 'invoices', link, () => invoice('rec_q1'), how);
    expect(again).toMatchObject({ created: false, stored: { record: { id: first.stored.record.id } } });
    // Another business's record of a source with the same name has an id of its own.
    const elsewhere = await find_or_create(other.id, 'invoices', link, () => invoice('rec_q1'), how);
    expect(elsewhere.stored.record.id).not.toBe(first.stored.record.id);
  });

  it('meets the record another copy of the program wrote after this one looked', async () => {
    const ws = await create_workspace('A', 'Retail');
    const how = { source: 'invoice-from-quote:rec_q1' };
    // Both copies look before either writes: neither finds the invoice.
    const nothing_found = async () => null;
    const outcomes = await Promise.all([
      find_or_create_with(ws.id, 'invoices', nothing_found, () => ({ ...invoice('rec_q1'), by: 'first' }), how),
      find_or_create_with(ws.id, 'invoices', nothing_found, () => ({ ...invoice('rec_q1'), by: 'second' }), how),
    ]);
    expect(outcomes.map((outcome) => outcome.created)).toEqual([true, false]);
    expect(outcomes[1].stored.record.id).toBe(outcomes[0].stored.record.id);
    expect(outcomes[1].stored.data).toMatchObject({ by: 'first' });
    const stored = await list_module_records(ws.id, 'invoices');
    expect(stored.map((record) => JSON.parse(record.data_json).by)).toEqual(['first']);
  });

  it('finds a record stored earlier under a random id by its link', async () => {
    const ws = await create_workspace('A', 'Retail');
    const older = await create_module_record(ws.id, 'invoices', invoice('rec_q1'));
    const found = await find_or_create(ws.id, 'invoices', [{ source_quote_id: 'rec_q1' }], () => invoice('rec_q1'), {
      source: 'invoice-from-quote:rec_q1',
    });
    expect(found).toMatchObject({ created: false, stored: { record: { id: older.id } } });
    expect(await list_module_records(ws.id, 'invoices')).toHaveLength(1);
  });

  it('steps past a finished record of the source to a new id when it looks for an open one', async () => {
    const ws = await create_workspace('A', 'Retail');
    const open = (data: RecordData) => data.status !== 'Done';
    const how = { source: 'follow-up:rec_inv', accepts: ({ data }: { data: RecordData }) => open(data) };
    const first = await find_or_create_with(
      ws.id,
      'tasks',
      async () => null,
      () => ({ status: 'To Do' }),
      how,
    );
    await update_module_record(first.stored.record.id, { status: 'Done' }, first.stored.record.data_json);

    const next = await find_or_create_with(
      ws.id,
      'tasks',
      async () => null,
      () => ({ status: 'To Do' }),
      how,
    );
    expect(next.created).toBe(true);
    expect(next.stored.record.id).toBe(source_record_id(ws.id, 'tasks', how.source, 1));
    // A look that missed the open task meets it and does not add a third.
    const missed = await find_or_create_with(
      ws.id,
      'tasks',
      async () => null,
      () => ({ status: 'To Do' }),
      how,
    );
    expect(missed).toMatchObject({ created: false, stored: { record: { id: next.stored.record.id } } });
    expect(await list_module_records(ws.id, 'tasks')).toHaveLength(2);
  });
});
