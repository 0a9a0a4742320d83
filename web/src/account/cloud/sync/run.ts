// One synchronisation: read the cloud copy, merge, upload and delete, and answer the merged copy.
import type { Session } from '../../session';
import { empty_snapshot, type CloudSyncResult, type DataSnapshot } from './types';

export async function read_cloud_snapshot(session: Session): Promise<DataSnapshot> {
  void session;
  throw new Error('not yet');
}

export async function run_cloud_sync(
  local: DataSnapshot,
  session: Session,
  baseline: DataSnapshot = empty_snapshot(),
): Promise<CloudSyncResult> {
  void [local, session, baseline];
  throw new Error('not yet');
}
