import { describe, expect, it } from 'vitest';
import {
  confirmed_outcome,
  correction_review_csv,
  new_correction,
  parse_batches,
  parse_preview,
  parse_saved_correction,
  type SavedCorrection,
} from './correction_model';

const ID = '0f8c2a4e-1b2c-4d3e-8f90-a1b2c3d4e5f6';
const BATCH = 'A1B2C3D4-E5F6-4A7B-8C9D-0E1F2A3B4C5D';
const SAVED_UNREADABLE =
  'The saved correction could not be read. Keep this browser data and contact support before sending another correction.';
const PREVIEW_UNCONFIRMED =
  'The server did not confirm every record in this batch. Refresh the review before continuing.';
const NOT_CONFIRMED = 'The correction was not confirmed. Retry the saved request before starting another.';

const request = (overrides: Record<string, unknown> = {}, payload: Record<string, unknown> = {}) =>
  JSON.stringify({
    action: 'reverse',
    payload: { id: ID, batch_id: BATCH, reason: 'Wrong price column', reviewed: true, ...payload },
    ...overrides,
  });

describe('the saved correction request', () => {
  it.each([
    [null, null],
    ['null', null],
  ])('%j means none is waiting', (text, expected) => {
    expect(parse_saved_correction(text)).toBe(expected);
  });

  it('reads a whole request, UUIDs in any case', () => {
    expect(parse_saved_correction(request({ action: 'correction_review' }))).toEqual({
      action: 'correction_review',
      payload: { id: ID, batch_id: BATCH, reason: 'Wrong price column', reviewed: true },
    });
  });

  it.each([
    ['not JSON', '{'],
    ['another action', request({ action: 'delete' })],
    ['an id that is not a UUID', request({}, { id: 'abc' })],
    ['a batch id of the wrong shape', request({}, { batch_id: `${BATCH}0` })],
    ['no review', request({}, { reviewed: false })],
    ['a reason of nine characters', request({}, { reason: '123456789' })],
    ['a reason of 2,001 characters', request({}, { reason: 'x'.repeat(2001) })],
    ['a list', '[]'],
  ])('refuses %s', (_case, text) => {
    expect(() => parse_saved_correction(text)).toThrow(SAVED_UNREADABLE);
  });
});

describe('a new correction request', () => {
  const reason_message = 'Confirm your review and explain the correction in 10–2,000 characters.';
  it.each([
    ['nine characters', '123456789', true, false],
    ['ten characters after trimming', '  1234567890  ', true, true],
    ['2,000 characters', 'x'.repeat(2000), true, true],
    ['2,001 characters', 'x'.repeat(2001), true, false],
    ['no confirmation', 'A full reason here', false, false],
  ])('with %s: sent %s', (_case, reason, confirmed, accepted) => {
    const make = () => new_correction('reverse', BATCH, reason, confirmed, () => ID);
    if (accepted) {
      expect(make()).toEqual({
        action: 'reverse',
        payload: { id: ID, batch_id: BATCH, reason: reason.trim(), reviewed: true },
      });
    } else {
      expect(make).toThrow(reason_message);
    }
  });
});

describe('saved batches', () => {
  it('reads a list, or an object holding it', () => {
    const batch = { batch_id: BATCH, count: 200, kind: 'products' };
    expect(parse_batches([batch])).toEqual([batch]);
    expect(parse_batches({ batches: [batch] })).toEqual([batch]);
  });

  it.each([
    ['no list', { rows: [] }],
    ['a count of 0', [{ batch_id: BATCH, count: 0, kind: 'products' }]],
    ['a count of 201', [{ batch_id: BATCH, count: 201, kind: 'products' }]],
    ['another kind', [{ batch_id: BATCH, count: 3, kind: 'invoices' }]],
  ])('refuses %s', (_case, reply) => {
    expect(() => parse_batches(reply)).toThrow('Could not load saved import batches.');
  });
});

describe('the preview of a batch', () => {
  const row = (id: string, status = 'safe', reasons: string[] = []) => ({ id, name: `Item ${id}`, status, reasons });
  const reply = (overrides: Record<string, unknown> = {}) => ({
    batch_id: BATCH,
    rows: [row('r1'), row('r2')],
    can_reverse: true,
    reversed: false,
    events: [],
    ...overrides,
  });

  it('reads a consistent reply', () => {
    expect(parse_preview(reply(), BATCH).rows.map((r) => r.id)).toEqual(['r1', 'r2']);
    expect(
      parse_preview(reply({ can_reverse: false, rows: [row('r1', 'review', ['Edited since import.'])] }), BATCH).rows,
    ).toEqual([{ id: 'r1', name: 'Item r1', status: 'review', reasons: ['Edited since import.'] }]);
  });

  it.each([
    ['another batch', reply({ batch_id: ID })],
    ['no rows', reply({ rows: [] })],
    ['201 rows', reply({ rows: Array.from({ length: 201 }, (_, i) => row(`r${i}`)) })],
    ['a repeated id', reply({ rows: [row('r1'), row('r1')] })],
    ['an unknown status', reply({ can_reverse: false, rows: [row('r1', 'gone')] })],
    [
      'reasons that are not texts',
      reply({ can_reverse: false, rows: [row('r1', 'review', [3 as unknown as string])] }),
    ],
    ['reversible with a row to review', reply({ rows: [row('r1'), row('r2', 'review', ['Sold'])] })],
    ['reversible with a reason on a safe row', reply({ rows: [row('r1', 'safe', ['note'])] })],
    [
      'reversed with a safe row',
      reply({ can_reverse: false, reversed: true, rows: [row('r1', 'reversed'), row('r2')] }),
    ],
    ['no events list', reply({ events: null })],
  ])('refuses %s', (_case, value) => {
    expect(() => parse_preview(value, BATCH)).toThrow(PREVIEW_UNCONFIRMED);
  });

  it('writes the review CSV with formula prefixes guarded and no final line end', () => {
    const preview = parse_preview(
      reply({
        can_reverse: false,
        rows: [
          { id: 'r1', name: '=SUM(A1)', status: 'review', reasons: ['Edited', 'since "import"'] },
          { id: 'r2', name: '+1', status: 'safe', reasons: [] },
          { id: 'r3', name: '-2', status: 'safe', reasons: [] },
          { id: 'r4', name: '@cmd', status: 'safe', reasons: [] },
          { id: 'r5', name: '\tTab', status: 'safe', reasons: [] },
          { id: 'r6', name: '\rReturn', status: 'safe', reasons: [] },
          { id: 'r7', name: 'Plain = fine', status: 'safe', reasons: [] },
        ],
      }),
      BATCH,
    );
    expect(correction_review_csv(preview).split('\r\n')).toEqual([
      '"batch_id","record_id","name","status","review_reason"',
      `"${BATCH}","r1","'=SUM(A1)","review","Edited since ""import"""`,
      `"${BATCH}","r2","'+1","safe",""`,
      `"${BATCH}","r3","'-2","safe",""`,
      `"${BATCH}","r4","'@cmd","safe",""`,
      `"${BATCH}","r5","'\tTab","safe",""`,
      `"${BATCH}","r6","'\rReturn","safe",""`,
      `"${BATCH}","r7","Plain = fine","safe",""`,
    ]);
    expect(correction_review_csv(preview).endsWith('\n')).toBe(false);
  });
});

describe('the confirmation of a request', () => {
  const reverse: SavedCorrection = {
    action: 'reverse',
    payload: { id: ID, batch_id: BATCH, reason: 'Wrong price column', reviewed: true },
  };
  const review: SavedCorrection = { ...reverse, action: 'correction_review' };
  const answer = (extra: Record<string, unknown>, action = 'reverse') => ({
    id: ID,
    batch_id: BATCH,
    action,
    ...extra,
  });

  it.each([
    ['a reversal', reverse, answer({ reversed: true }), 'reversed'],
    ['a review', review, answer({ recorded: true }, 'correction_review'), 'recorded'],
    ['a cancelled reversal', reverse, answer({ cancelled: true }), 'cancelled'],
  ])('accepts %s', (_case, saved, reply, outcome) => {
    expect(confirmed_outcome(reply, saved)).toBe(outcome);
  });

  it.each([
    ['another request id', reverse, { ...answer({ reversed: true }), id: BATCH }],
    ['another batch', reverse, { ...answer({ reversed: true }), batch_id: ID }],
    ['another action', reverse, answer({ reversed: true }, 'correction_review')],
    ['a review called reversed', review, answer({ reversed: true }, 'correction_review')],
    ['no result', reverse, answer({})],
    ['nothing', reverse, null],
  ])('refuses %s', (_case, saved, reply) => {
    expect(() => confirmed_outcome(reply, saved)).toThrow(NOT_CONFIRMED);
  });
});
