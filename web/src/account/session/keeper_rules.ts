// When the keeper looks again, and what counts as a change.
import { REFRESH_MARGIN_S, now_s, same_session, type Session } from './session';

/** Seconds until the session must be refreshed (0 when it must be now). */
export function seconds_until_refresh(session: Session, now = now_s()): number {
  const at = Number.isFinite(session.expires_at) ? session.expires_at : 0;
  return Math.max(0, at - REFRESH_MARGIN_S - now);
}

export function same_session_or_both_none(a: Session | null, b: Session | null): boolean {
  return (a === null && b === null) || same_session(a, b);
}
