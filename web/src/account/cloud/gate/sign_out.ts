// Sign-out on a possibly shared computer: save to the cloud first, then erase every private trace
// of the person from the browser.
import { set_read_only_businesses } from '../../../data/store';
import { release_shared_window_lock, sign_out_session, type Session } from '../../session';
import {
  empty_snapshot,
  read_browser_snapshot,
  run_cloud_sync,
  snapshot_fingerprint,
  type DataSnapshot,
} from '../sync';
import { wipe_private_browser_state } from './private_state';
import { keep_conflict_copy } from './sync_loop';
import { GATE_TEXTS } from './texts';

/**
 * Synchronises the browser copy once more and fails, still signed in, when the copy changed
 * meanwhile (another tab edits); then ends the session and erases the private browser state.
 * Conflicting versions of that last pass are downloaded before anything is erased.
 */
export async function save_and_sign_out(session: Session, baseline: DataSnapshot | null): Promise<void> {
  const sent = await read_browser_snapshot();
  const { conflicts } = await run_cloud_sync(sent, session, baseline ?? empty_snapshot());
  keep_conflict_copy(conflicts, { current: '' });
  const now = await read_browser_snapshot();
  if (snapshot_fingerprint(now) !== snapshot_fingerprint(sent)) throw new Error(GATE_TEXTS.changedWhileSaving);
  await sign_out_session();
  set_read_only_businesses([]);
  try {
    await wipe_private_browser_state();
  } finally {
    release_shared_window_lock();
  }
}
