// The cloud synchronisation engine: keyset reads of the hosted tables, the three-way merge,
// uploads and deletes, and the browser's copy of the business data.
export * from './types';
export {
  rows_equal,
  pick_newer_row,
  row_time,
  normalise_row_for_compare,
  row_compare_text,
  snapshot_fingerprint,
} from './compare';
export { merge_collection, merge_snapshots, type CollectionMerge, type SnapshotMerge, type SettingKey } from './merge';
export { select_all_pages } from './pages';
export { plan_upload_waves, upload_with_booking_fallback, DEPENDENCY_CYCLE_MESSAGE, type WaveUpload } from './waves';
export { check_company_pin_session, PinSessionEndedError } from './pin_check';
export {
  read_browser_snapshot,
  write_browser_snapshot,
  clear_browser_snapshot,
  read_browser_workspaces,
} from './browser_copy';
export {
  CONFLICT_BACKUPS_KEY,
  read_conflict_backups,
  save_conflict_backup,
  type ConflictBackup,
} from './conflict_backups';
export { read_cloud_snapshot, run_cloud_sync } from './run';
