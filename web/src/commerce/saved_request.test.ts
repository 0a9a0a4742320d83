// The saved-request outbox: a request saved before it leaves, removed only when confirmed, and
// one tab at a time working on a key.
import { beforeEach, describe, expect, it } from 'vitest';
import { SavedRequestSlot, is_request_id, new_request_id, one_at_a_time, send_saved_request } from './saved_request';

const KEY = 'ostrabel.receiving.user-a.ws_1.po_1';
const CHANGED = 'This receipt changed in another tab. Close and reopen it to continue.';
const NOT_CONFIRMED = 'The receipt was not confirmed. Keep this saved request and retry.';

interface Answer {
  receipt?: { id: string; status: string };
}

const request = { id: '6f1c2a4e-8d0b-4c7a-9e35-1b2c3d4e5f60', lines: [{ line_id: 'l1', quantity: 2 }] };
const confirms = (answer: Answer, sent: { id: string }) =>
  answer.receipt?.id === sent.id && ['posted', 'cancelled'].includes(answer.receipt.status);

function open_slot(): SavedRequestSlot {
  const slot = new SavedRequestSlot(KEY, CHANGED);
  slot.read();
  return slot;
}

beforeEach(() => localStorage.clear());

describe('send_saved_request', () => {
  it('saves the request before it leaves and removes it once confirmed', async () => {
    const slot = open_slot();
    let saved_while_sending: string | null = null;
    const answer = await send_saved_request({
      slot,
      request,
      send: async () => {
        saved_while_sending = localStorage.getItem(KEY);
        return { receipt: { id: request.id, status: 'posted' } };
      },
      confirms,
      not_confirmed_message: NOT_CONFIRMED,
    });
    expect(saved_while_sending).toBe(JSON.stringify(request));
    expect(answer.receipt?.status).toBe('posted');
    expect(localStorage.getItem(KEY)).toBeNull();
  });

  it.each([
    [
      'a lost answer',
      () => Promise.reject(new Error('Could not confirm receiving. Retry the saved receipt.')),
      'Could not confirm receiving. Retry the saved receipt.',
    ],
    [
      'an answer for another request',
      () => Promise.resolve({ receipt: { id: 'other', status: 'posted' } }),
      NOT_CONFIRMED,
    ],
    [
      'a status that is neither posted nor cancelled',
      () => Promise.resolve({ receipt: { id: request.id, status: 'pending' } }),
      NOT_CONFIRMED,
    ],
  ])('keeps the saved request after %s, and a retry sends the same request', async (_case, send, message) => {
    const slot = open_slot();
    await expect(
      send_saved_request({ slot, request, send, confirms, not_confirmed_message: NOT_CONFIRMED }),
    ).rejects.toThrow(message);
    expect(localStorage.getItem(KEY)).toBe(JSON.stringify(request));

    const reopened = open_slot();
    const retried: unknown[] = [];
    await send_saved_request({
      slot: reopened,
      request: JSON.parse(reopened.read() ?? '') as typeof request,
      send: async (sent) => {
        retried.push(sent);
        return { receipt: { id: sent.id, status: 'cancelled' } };
      },
      confirms,
      not_confirmed_message: NOT_CONFIRMED,
      locked: true,
    });
    expect(retried).toEqual([request]);
    expect(localStorage.getItem(KEY)).toBeNull();
  });

  it('settles its key even when the dialog that started it has gone', async () => {
    let answer: (value: Answer) => void = () => undefined;
    const sending = send_saved_request({
      slot: open_slot(),
      request,
      send: () => new Promise<Answer>((resolve) => (answer = resolve)),
      confirms,
      not_confirmed_message: NOT_CONFIRMED,
    });
    // The dialog closes here; nothing holds the send but the promise.
    answer({ receipt: { id: request.id, status: 'posted' } });
    await sending;
    expect(localStorage.getItem(KEY)).toBeNull();
  });

  it('refuses to save over a key another tab changed, and blocks the slot', async () => {
    const slot = open_slot();
    localStorage.setItem(KEY, JSON.stringify({ ...request, id: 'other-tab' }));
    let sent = false;
    const send = async () => {
      sent = true;
      return {};
    };
    await expect(
      send_saved_request({ slot, request, send, confirms, not_confirmed_message: NOT_CONFIRMED }),
    ).rejects.toThrow(CHANGED);
    expect(slot.blocked).toBe(true);
    expect(sent).toBe(false);
    expect(JSON.parse(localStorage.getItem(KEY) ?? '').id).toBe('other-tab');
  });
});

describe('SavedRequestSlot.watch', () => {
  it.each([
    ['its key changing', KEY, true],
    ['all storage being cleared', null, true],
    ['another key changing', 'ostrabel.receiving.user-a.ws_1.po_2', false],
  ])('blocks on %s: %s', (_case, key, blocks) => {
    const slot = open_slot();
    const told: string[] = [];
    const stop = slot.watch((message) => told.push(message));
    window.dispatchEvent(new StorageEvent('storage', { key }));
    stop();
    expect(slot.blocked).toBe(blocks);
    expect(told).toEqual(blocks ? [CHANGED] : []);
    if (blocks) expect(() => slot.swap(null)).toThrow(CHANGED);
  });
});

describe('one_at_a_time', () => {
  it('ignores a second click while a send runs', async () => {
    let finish: () => void = () => undefined;
    let calls = 0;
    const send = one_at_a_time(async () => {
      calls += 1;
      await new Promise<void>((resolve) => (finish = resolve));
      return calls;
    });
    const first = send();
    expect(await send()).toBeUndefined();
    expect(send.running()).toBe(true);
    finish();
    expect(await first).toBe(1);
    expect(send.running()).toBe(false);
  });
});

describe('request ids', () => {
  it('makes UUIDs and tells a saved id from a damaged one', () => {
    const id = new_request_id();
    expect(is_request_id(id)).toBe(true);
    expect(new_request_id()).not.toBe(id);
    expect(is_request_id('not-a-uuid')).toBe(false);
    expect(is_request_id(`${id}0`)).toBe(false);
    expect(is_request_id(42)).toBe(false);
  });
});
