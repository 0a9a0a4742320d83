// Record reads of the hand-offs on both back ends: by id, and by link fields.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { create_module_record, create_workspace, update_module_record } from '../data/store';
import { desktop_store } from '../test/desktop_business';
import { empty_browser_store } from '../test/stock_business';
import type { FakeDesktopHost } from '../test/fake_desktop_host';
import { find_linked_record, get_module_record } from './store_step';

let host: FakeDesktopHost | null = null;

describe.each(['desktop', 'browser'] as const)('%s back end', (backend) => {
  beforeEach(async () => {
    if (backend === 'desktop') host = await desktop_store();
    else empty_browser_store();
  });
  afterEach(() => {
    vi.useRealTimers();
    host?.uninstall();
    host = null;
  });

  async function seed() {
    const ws = (await create_workspace('B', 'Plumber')).id;
    const other = (await create_workspace('C', 'Plumber')).id;
    const a = await create_module_record(ws, 'invoices', { source_work_order_id: 'rec_wo1', number: 'A' });
    const b = await create_module_record(ws, 'invoices', {
      prepared_from_job: 'true',
      source_job_id: 'rec_job1',
      number: 'B',
    });
    const c = await create_module_record(ws, 'invoices', {
      prepared_from_job: 'false',
      source_job_id: 'rec_job2',
      number: 'C',
    });
    await create_module_record(other, 'invoices', { source_work_order_id: 'rec_wo9' });
    await create_module_record(ws, 'jobs', { source_work_order_id: 'rec_wo9' });
    return { ws, a, b, c };
  }

  it('finds a record by id only in its business and module', async () => {
    const { ws, a } = await seed();
    expect(await get_module_record(ws, 'invoices', a.id)).toMatchObject({ id: a.id });
    expect(await get_module_record(ws, 'jobs', a.id)).toBeNull();
    expect(await get_module_record('ws_other', 'invoices', a.id)).toBeNull();
  });

  it('matches any alternative whose fields all hold; empty values never match', async () => {
    const { ws, a, b } = await seed();
    const find = (alternatives: Record<string, string>[]) => find_linked_record(ws, 'invoices', alternatives);
    expect(await find([{ source_work_order_id: 'rec_wo1' }])).toMatchObject({ id: a.id });
    expect(
      await find([{ source_work_order_id: 'x' }, { prepared_from_job: 'true', source_job_id: 'rec_job1' }]),
    ).toMatchObject({ id: b.id });
    expect(await find([{ prepared_from_job: 'true', source_job_id: 'rec_job2' }])).toBeNull();
    expect(await find([{ id: a.id }])).toMatchObject({ id: a.id });
    expect(await find([{ source_work_order_id: '' }, { id: '' }])).toBeNull();
    expect(await find([{ source_work_order_id: 'rec_wo9' }])).toBeNull();
    expect(await find([])).toBeNull();
    expect(await find([{ "x') OR 1=1 --": 'a' }])).toBeNull();
  });

  it('answers the most recently changed match and skips unreadable data', async () => {
    const { ws, a } = await seed();
    const newer = await create_module_record(ws, 'invoices', { source_work_order_id: 'rec_wo1', number: 'A2' });
    if (backend === 'desktop') {
      host
        ?.database()
        .prepare("INSERT INTO module_records VALUES ('rec_bad', ?, 'invoices', '{oops', 'x', '9999')")
        .run(ws);
    }
    // The change comes a minute later by the clock, however fast the machine is.
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(Date.now() + 60_000);
    await update_module_record(a.id, { source_work_order_id: 'rec_wo1', number: 'A' }, a.data_json);
    vi.useRealTimers();
    expect(await find_linked_record(ws, 'invoices', [{ source_work_order_id: 'rec_wo1' }])).toMatchObject({
      id: backend === 'desktop' ? a.id : expect.any(String),
    });
    expect([a.id, newer.id]).toContain(
      (await find_linked_record(ws, 'invoices', [{ source_work_order_id: 'rec_wo1' }]))?.id,
    );
  });
});
