import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Session } from '../../session';

const check = vi.hoisted(() => vi.fn());
vi.mock('../sync', async (actual) => ({
  ...(await actual<typeof import('../sync')>()),
  check_company_pin_session: check,
}));

import { watch_pin_session, watch_shared_computer_takeover } from './session_watch';

const session = { current: { user: { id: 'p1' } } as unknown as Session };

function ended_error(): Error {
  const error = new Error(
    'This profile session ended. Your unsynced work is kept on this computer. Enter your PIN again.',
  );
  error.name = 'PinSessionEndedError';
  return error;
}

let stop = () => undefined as void;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
  check.mockReset();
  sessionStorage.clear();
});

afterEach(() => {
  stop();
  vi.useRealTimers();
});

describe('the company profile session check', () => {
  it('runs every minute and on focus; only an ended session ends the tab', async () => {
    check.mockRejectedValueOnce(
      new Error('Could not check your company session. Your saved work is kept; retry when connected.'),
    );
    check.mockResolvedValueOnce(undefined);
    check.mockRejectedValueOnce(ended_error());
    const ended = vi.fn();
    stop = watch_pin_session(session, ended);
    await vi.advanceTimersByTimeAsync(59_999);
    expect(check).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(check).toHaveBeenCalledTimes(1);
    expect(ended).not.toHaveBeenCalled();
    window.dispatchEvent(new Event('focus'));
    await vi.advanceTimersByTimeAsync(0);
    expect(ended).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(check).toHaveBeenCalledTimes(3);
    expect(ended).toHaveBeenCalledTimes(1);
  });
});

describe('another person on the shared computer', () => {
  it.each([
    ['another tab signed in', 'ostrabel.shared-computer.active-session', 'token-2', true],
    ['this tab stored its own token again', 'ostrabel.shared-computer.active-session', 'token-1', false],
    ['another key changed', 'lindenvale.workspaces', 'token-2', false],
  ])('%s', (_case, key, value, taken) => {
    sessionStorage.setItem('ostrabel.shared-computer.active-session', 'token-1');
    const taken_over = vi.fn();
    stop = watch_shared_computer_takeover(taken_over);
    window.dispatchEvent(new StorageEvent('storage', { key, newValue: value }));
    expect(taken_over).toHaveBeenCalledTimes(taken ? 1 : 0);
  });
});
