// Watches over a signed-in tab: that a company profile's session still stands (every minute and
// when the window regains focus), and that nobody else signed in on this shared computer.
import { ACTIVE_SESSION_KEY, type Session } from '../../session';
import { check_company_pin_session } from '../sync';
import type { Holder } from './sync_loop';
import { PIN_CHECK_INTERVAL_MS, is_pin_session_ended } from './sync_notices';

export function watch_pin_session(session: Holder<Session>, ended: () => void): () => void {
  let stopped = false;
  const check = () => {
    check_company_pin_session(session.current).catch((error: unknown) => {
      // Other failures (no connection) leave the session to the next check.
      if (!stopped && is_pin_session_ended(error)) ended();
    });
  };
  const timer = setInterval(check, PIN_CHECK_INTERVAL_MS);
  window.addEventListener('focus', check);
  return () => {
    stopped = true;
    clearInterval(timer);
    window.removeEventListener('focus', check);
  };
}

function tab_token(): string | null {
  try {
    return sessionStorage.getItem(ACTIVE_SESSION_KEY);
  } catch {
    return null;
  }
}

/** Calls `taken_over` when another tab's sign-in replaces this tab's on the shared computer. */
export function watch_shared_computer_takeover(taken_over: () => void): () => void {
  const on_storage = (event: StorageEvent) => {
    if (event.key === ACTIVE_SESSION_KEY && event.newValue !== tab_token()) taken_over();
  };
  window.addEventListener('storage', on_storage);
  return () => window.removeEventListener('storage', on_storage);
}
