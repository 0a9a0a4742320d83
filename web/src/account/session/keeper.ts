// Keeps a signed-in session fresh while the page is open: asks `current_session` again when
// the session is about to expire (it refreshes then), when the window regains focus or comes
// back online, and when another tab changes the stored session.
import { current_session } from './operations';
import { seconds_until_refresh, same_session_or_both_none } from './keeper_rules';
import { SESSION_KEY, ACTIVE_SESSION_KEY } from './store';
import type { Session } from './session';

export interface SessionKeeperEvents {
  /** The session changed (refreshed, or replaced by another tab), or ended (null). */
  changed(session: Session | null): void;
  /** Reading the session failed (for example, the service could not be reached). */
  failed?(error: unknown): void;
}

/** A small grace so that the check runs once the session is inside the refresh margin. */
const AFTER_MARGIN_MS = 500;

export function keep_session_fresh(session: Session, events: SessionKeeperEvents): () => void {
  let current: Session | null = session;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let stopped = false;

  const schedule = () => {
    clearTimeout(timer);
    if (stopped || !current) return;
    timer = setTimeout(() => void check(), seconds_until_refresh(current) * 1000 + AFTER_MARGIN_MS);
  };

  async function check(): Promise<void> {
    try {
      const next = await current_session();
      if (stopped) return;
      if (!same_session_or_both_none(next, current)) {
        current = next;
        events.changed(next);
      }
    } catch (error) {
      if (!stopped) events.failed?.(error);
    }
    schedule();
  }

  const on_wake = () => void check();
  const on_storage = (event: StorageEvent) => {
    if (event.key === null || event.key === SESSION_KEY || event.key === ACTIVE_SESSION_KEY) void check();
  };
  window.addEventListener('focus', on_wake);
  window.addEventListener('online', on_wake);
  window.addEventListener('storage', on_storage);
  schedule();
  return () => {
    stopped = true;
    clearTimeout(timer);
    window.removeEventListener('focus', on_wake);
    window.removeEventListener('online', on_wake);
    window.removeEventListener('storage', on_storage);
  };
}
