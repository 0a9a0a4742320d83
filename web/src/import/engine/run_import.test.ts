import { describe, expect, it } from 'vitest';
import type { SheetTable } from '../spreadsheet/sheet_table';
import { build_import_review } from './review';
import {
  RECORDS_CHANGED_MESSAGE,
  UNCONFIRMED_BATCH_MESSAGE,
  UNRESOLVED_ROWS_MESSAGE,
  run_import,
  type ImportRunSteps,
} from './run_import';
import { new_import_session, type ImportSession } from './session';

const table = (count: number): SheetTable => ({
  headers: ['Name', 'Email', 'Notes'],
  rows: Array.from({ length: count }, (_, i) => ({
    line: i + 2,
    values: [`Person ${i}`, `p${i}@example.com`, 'n'],
    id: `rec_${i}`,
  })),
});
const mapping = { name: 0, email: 1 };
const draft = (count: number, extra: Partial<ImportSession> = {}): ImportSession => ({
  ...new_import_session('customers', 'imp-1'),
  stage: 'review',
  filename: 'people.csv',
  table: table(count),
  mapping,
  ...extra,
});

/** Steps around a journal held in memory; the import callback answers through `reply`. */
function steps(reply: (batch: string, ids: string[]) => unknown, existing: { id: string; data_json: string }[] = []) {
  const saved: ImportSession[] = [];
  const sent: { batch: string; count: number }[] = [];
  let pause = false;
  const run: ImportRunSteps = {
    kind: 'customers',
    save: async (session) => {
      saved.push(structuredClone(session));
    },
    review: async () => existing,
    importBatch: async (batch, rows) => {
      sent.push({ batch, count: rows.length });
      return reply(
        batch,
        rows.map((row) => row.id),
      );
    },
    pauseRequested: () => pause,
  };
  return {
    run,
    saved,
    sent,
    last: () => saved[saved.length - 1],
    pauseNext: () => {
      pause = true;
    },
  };
}

const confirm = (_batch: string, ids: string[]) => ids.map((id) => ({ id }));

describe('run_import', () => {
  it('imports a draft in batches and completes with a report', async () => {
    const flow = steps(confirm);
    const start = draft(450, { skipped: ['rec_0'] });
    const shown = build_import_review(start.table!, 'customers', mapping, [], ['rec_0'], []);
    const done = await run_import(start, shown, flow.run);
    expect(flow.sent.map((batch) => batch.count)).toEqual([200, 200, 49]);
    expect(done.status).toBe('complete');
    expect(done.completedBatches).toBe(3);
    expect(done.table).toBeUndefined();
    expect(done.report?.ignoredColumns).toEqual(['Notes']);
    expect(done.report?.rows.slice(0, 2)).toEqual([
      { line: 2, status: 'skipped', id: '', name: 'Person 0', reason: 'Excluded during review.' },
      { line: 3, status: 'imported', id: 'rec_1', name: 'Person 1', reason: 'Confirmed by server.' },
    ]);
    expect(flow.last()).toEqual(done);
  });

  it('resumes after a lost reply on batch 3 of 5 with the same batch id, sending no confirmed row twice', async () => {
    let lose = true;
    const flow = steps((batch, ids) => {
      if (flow.sent.length === 3 && lose) {
        lose = false;
        throw new Error('The connection was lost.');
      }
      return confirm(batch, ids);
    });
    const start = draft(1000);
    const shown = build_import_review(start.table!, 'customers', mapping, [], [], []);
    await expect(run_import(start, shown, flow.run)).rejects.toThrow('The connection was lost.');
    const saved = flow.last();
    expect(saved).toMatchObject({ status: 'pending', completedBatches: 2 });
    const lost_batch = flow.sent[2].batch;

    const done = await run_import(saved, [], flow.run);
    expect(flow.sent.map((batch) => batch.batch)).toEqual([
      ...saved.batches!.slice(0, 3).map((b) => b.id),
      ...saved.batches!.slice(2).map((b) => b.id),
    ]);
    expect(flow.sent[3].batch).toBe(lost_batch);
    expect(done.status).toBe('complete');
  });

  it('pauses before the next batch and stays pending', async () => {
    const flow = steps((batch, ids) => {
      flow.pauseNext();
      return confirm(batch, ids);
    });
    const start = draft(450);
    const paused = await run_import(
      start,
      build_import_review(start.table!, 'customers', mapping, [], [], []),
      flow.run,
    );
    expect(paused).toMatchObject({ status: 'pending', completedBatches: 1 });
    expect(flow.sent).toHaveLength(1);
  });

  it.each<[string, (batch: string, ids: string[]) => unknown]>([
    ['a reply that is no list', () => ({ ok: true })],
    ['a reply missing a row', (_b, ids) => ids.slice(1).map((id) => ({ id }))],
    ['a reply with a foreign id', (_b, ids) => [...ids.slice(1), 'other'].map((id) => ({ id }))],
    ['a reply repeating an id', (_b, ids) => [ids[0], ...ids.slice(0, -1)].map((id) => ({ id }))],
  ])('stops without advancing on %s', async (_case, reply) => {
    const flow = steps(reply);
    const start = draft(3);
    await expect(
      run_import(start, build_import_review(start.table!, 'customers', mapping, [], [], []), flow.run),
    ).rejects.toThrow(new Error(UNCONFIRMED_BATCH_MESSAGE));
    expect(flow.last()).toMatchObject({ status: 'pending', completedBatches: 0 });
  });

  it('stops when the records changed since the review, clearing confirmed-separate rows', async () => {
    const flow = steps(confirm, [{ id: 'c1', data_json: JSON.stringify({ name: 'Person 1' }) }]);
    const start = draft(3, { separate: ['rec_2'] });
    await expect(
      run_import(start, build_import_review(start.table!, 'customers', mapping, [], [], []), flow.run),
    ).rejects.toThrow(new Error(RECORDS_CHANGED_MESSAGE));
    expect(flow.last()).toMatchObject({ status: 'draft', separate: [] });
    expect(flow.sent).toEqual([]);
  });

  it('refuses rows that still need review', async () => {
    const flow = steps(confirm);
    const start = draft(2);
    start.table!.rows[1].values[0] = '';
    await expect(
      run_import(start, build_import_review(start.table!, 'customers', mapping, [], [], []), flow.run),
    ).rejects.toThrow(new Error(UNRESOLVED_ROWS_MESSAGE));
  });

  it("imports an older release's pending rows as one batch under the import id, reporting their positions", async () => {
    const flow = steps(confirm);
    const older: ImportSession = {
      ...new_import_session('customers', 'old-1'),
      status: 'pending',
      stage: 'review',
      source: 'Previous CSV import',
      filename: 'Previous file',
      rows: [
        { id: 'a', data: { name: 'A' } },
        { id: 'b', data: { name: 'B' } },
      ],
    };
    const done = await run_import(older, [], flow.run);
    expect(flow.sent).toEqual([{ batch: 'old-1', count: 2 }]);
    expect(done.report?.rows.map((row) => [row.line, row.status])).toEqual([
      [2, 'imported'],
      [3, 'imported'],
    ]);
  });
});
