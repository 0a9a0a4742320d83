import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  OPEN_RECORD_KEY,
  OPEN_RECORD_MAX_AGE_MS,
  set_open_record_handoff,
  take_open_record_handoff,
} from './open_record';

const START = new Date('2026-03-01T10:00:00Z').getTime();

beforeEach(() => {
  sessionStorage.clear();
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(START);
});
afterEach(() => vi.useRealTimers());

describe('open-record hand-off', () => {
  it.each([
    ['at once', 0, 'rec_1'],
    ['four minutes later', 4 * 60 * 1000, 'rec_1'],
    ['exactly five minutes later', OPEN_RECORD_MAX_AGE_MS, 'rec_1'],
    ['five minutes and a moment later', OPEN_RECORD_MAX_AGE_MS + 1, null],
  ])('taken %s', (_, elapsed, expected) => {
    set_open_record_handoff('ws_a', 'invoices', 'rec_1');
    vi.setSystemTime(START + elapsed);
    expect(take_open_record_handoff('ws_a', 'invoices')).toBe(expected);
    // Taken or expired, it is gone either way.
    expect(sessionStorage.getItem(OPEN_RECORD_KEY)).toBeNull();
    expect(take_open_record_handoff('ws_a', 'invoices')).toBeNull();
  });

  it.each([
    ['another module', 'ws_a', 'quotes'],
    ['another business', 'ws_b', 'invoices'],
  ])('stays in place for its own screen when %s asks', (_, workspace, module) => {
    set_open_record_handoff('ws_a', 'invoices', 'rec_1');
    expect(take_open_record_handoff(workspace, module)).toBeNull();
    expect(take_open_record_handoff('ws_a', 'invoices')).toBe('rec_1');
  });

  it('expires for every screen after five minutes', () => {
    set_open_record_handoff('ws_a', 'invoices', 'rec_1');
    vi.setSystemTime(START + OPEN_RECORD_MAX_AGE_MS + 1);
    expect(take_open_record_handoff('ws_a', 'quotes')).toBeNull();
    expect(sessionStorage.getItem(OPEN_RECORD_KEY)).toBeNull();
  });

  it.each([
    ['text that does not parse', '{"recordId":'],
    ['no record id', JSON.stringify({ workspaceId: 'ws_a', moduleId: 'invoices', savedAt: START })],
    [
      'a time that is not a number',
      JSON.stringify({ workspaceId: 'ws_a', moduleId: 'invoices', recordId: 'rec_1', savedAt: 'now' }),
    ],
    ['not an object', '7'],
  ])('removes an entry with %s', (_, text) => {
    sessionStorage.setItem(OPEN_RECORD_KEY, text);
    expect(take_open_record_handoff('ws_a', 'invoices')).toBeNull();
    expect(sessionStorage.getItem(OPEN_RECORD_KEY)).toBeNull();
  });

  it('stores the four fields', () => {
    set_open_record_handoff('ws_a', 'jobs', 'rec_9');
    expect(JSON.parse(sessionStorage.getItem(OPEN_RECORD_KEY)!)).toEqual({
      workspaceId: 'ws_a',
      moduleId: 'jobs',
      recordId: 'rec_9',
      savedAt: START,
    });
  });
});
