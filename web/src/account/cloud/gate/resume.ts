// A company profile whose session ended signs in again with its PIN: the same person picks up
// their pending work; anyone else is refused.
import { session_user_id, type Session } from '../../session';
import {
  check_company_pin_session,
  read_browser_snapshot,
  run_cloud_sync,
  write_browser_snapshot,
  type DataSnapshot,
} from '../sync';
import { cache_owner_user_id } from './cache_owner';
import { keep_conflict_copy } from './sync_loop';
import { GATE_TEXTS } from './texts';

/**
 * Answers the new baseline after synchronising the pending work, or null when the gate must
 * perform a first load instead (no baseline, or the browser copy is not this person's).
 */
export async function resume_pin_session(
  session: Session,
  ended_user_id: string,
  baseline: DataSnapshot | null,
): Promise<DataSnapshot | null> {
  const user_id = session_user_id(session);
  if (!user_id || user_id !== ended_user_id) throw new Error(GATE_TEXTS.sameProfile);
  await check_company_pin_session(session);
  if (!baseline || cache_owner_user_id() !== user_id) return null;
  const sent = await read_browser_snapshot();
  const { snapshot, conflicts } = await run_cloud_sync(sent, session, baseline);
  keep_conflict_copy(conflicts, { current: '' });
  await write_browser_snapshot(snapshot, sent);
  return snapshot;
}
