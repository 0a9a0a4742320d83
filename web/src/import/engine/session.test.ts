import { describe, expect, it } from 'vitest';
import {
  BATCHES_UNREADABLE_MESSAGE,
  SESSION_UNREADABLE_MESSAGE,
  new_import_session,
  read_import_session_state,
} from './session';

const rows = (count: number) => Array.from({ length: count }, (_, i) => ({ id: `rec_${i}`, data: { name: `N${i}` } }));
const pending = (extra: Record<string, unknown> = {}) =>
  JSON.stringify({
    ...new_import_session('customers', 'imp-1'),
    status: 'pending',
    stage: 'review',
    rows: rows(250),
    ...extra,
  });
const batches = (...ends: number[]) => ends.map((end, i) => ({ id: `b${i}`, start: i === 0 ? 0 : ends[i - 1], end }));

describe('read_import_session_state', () => {
  it.each([null, 'null'])('gives a new saved import for %s', (text) => {
    const session = read_import_session_state(text, 'products');
    expect(session).toEqual({
      version: 3,
      id: expect.stringMatching(/^[0-9a-f-]{36}$/),
      kind: 'products',
      source: 'Spreadsheet',
      filename: '',
      stage: 'upload',
      status: 'draft',
      mapping: {},
      skipped: [],
      separate: [],
      ignoreUnmapped: false,
    });
  });

  it("turns an older release's rows into a pending import under the same id", () => {
    const session = read_import_session_state(JSON.stringify({ id: 'old-1', rows: rows(2) }), 'customers');
    expect(session).toMatchObject({
      id: 'old-1',
      status: 'pending',
      stage: 'review',
      source: 'Previous CSV import',
      filename: 'Previous file',
      rows: rows(2),
      kind: 'customers',
    });
  });

  it.each([
    ['a saved draft of version 2', JSON.stringify({ ...new_import_session('customers', 'x'), version: 2 })],
    ['a pending import with its batches', pending({ batches: batches(200, 250), completedBatches: 1 })],
    [
      'an older pending import given one batch under its own id',
      pending({ batches: [{ id: 'imp-1', start: 0, end: 250 }], completedBatches: 0 }),
    ],
    [
      'a draft with a table',
      JSON.stringify({ ...new_import_session('customers', 'x'), table: { headers: ['a'], rows: [] } }),
    ],
  ])('reads %s', (_case, text) => {
    expect(read_import_session_state(text, 'customers').id).toBeTruthy();
  });

  it.each([
    ['text that is not JSON', '{', SESSION_UNREADABLE_MESSAGE],
    ['a list', '[]', SESSION_UNREADABLE_MESSAGE],
    ['an object without an id', '{"version":3}', SESSION_UNREADABLE_MESSAGE],
    [
      'an older value without valid rows',
      JSON.stringify({ id: 'x', rows: [{ id: 1, data: {} }] }),
      SESSION_UNREADABLE_MESSAGE,
    ],
    ['another kind', JSON.stringify(new_import_session('products')), SESSION_UNREADABLE_MESSAGE],
    ['version 4', JSON.stringify({ ...new_import_session('customers'), version: 4 }), SESSION_UNREADABLE_MESSAGE],
    [
      'an unknown status',
      JSON.stringify({ ...new_import_session('customers'), status: 'done' }),
      SESSION_UNREADABLE_MESSAGE,
    ],
    [
      'an unknown stage',
      JSON.stringify({ ...new_import_session('customers'), stage: 'import' }),
      SESSION_UNREADABLE_MESSAGE,
    ],
    [
      'a mapping that is no object',
      JSON.stringify({ ...new_import_session('customers'), mapping: [] }),
      SESSION_UNREADABLE_MESSAGE,
    ],
    [
      'skipped rows that are no list',
      JSON.stringify({ ...new_import_session('customers'), skipped: 'a' }),
      SESSION_UNREADABLE_MESSAGE,
    ],
    ['a pending import without rows', pending({ rows: [] }), SESSION_UNREADABLE_MESSAGE],
    [
      'a pending import with data that is not text',
      pending({ rows: [{ id: 'a', data: { n: 1 } }] }),
      SESSION_UNREADABLE_MESSAGE,
    ],
    [
      'a complete import without a report',
      JSON.stringify({ ...new_import_session('customers'), status: 'complete' }),
      SESSION_UNREADABLE_MESSAGE,
    ],
    [
      'a table without rows',
      JSON.stringify({ ...new_import_session('customers'), table: { headers: [] } }),
      SESSION_UNREADABLE_MESSAGE,
    ],
    ['an empty batch list', pending({ batches: [], completedBatches: 0 }), BATCHES_UNREADABLE_MESSAGE],
    [
      'more completed batches than batches',
      pending({ batches: batches(200, 250), completedBatches: 3 }),
      BATCHES_UNREADABLE_MESSAGE,
    ],
    [
      'a fractional completed count',
      pending({ batches: batches(200, 250), completedBatches: 0.5 }),
      BATCHES_UNREADABLE_MESSAGE,
    ],
    [
      'a gap between batches',
      pending({
        batches: [
          { id: 'a', start: 0, end: 100 },
          { id: 'b', start: 101, end: 250 },
        ],
        completedBatches: 0,
      }),
      BATCHES_UNREADABLE_MESSAGE,
    ],
    ['a batch of 201 rows', pending({ batches: batches(201, 250), completedBatches: 0 }), BATCHES_UNREADABLE_MESSAGE],
    ['an empty batch', pending({ batches: batches(200, 200, 250), completedBatches: 0 }), BATCHES_UNREADABLE_MESSAGE],
    [
      'two batches with one id',
      pending({ batches: batches(200, 250).map((batch) => ({ ...batch, id: 'same' })), completedBatches: 0 }),
      BATCHES_UNREADABLE_MESSAGE,
    ],
    [
      'batches short of the rows',
      pending({ batches: batches(200, 240), completedBatches: 0 }),
      BATCHES_UNREADABLE_MESSAGE,
    ],
  ])('refuses %s', (_case, text, message) => {
    expect(() => read_import_session_state(text, 'customers')).toThrow(new Error(message));
  });
});
