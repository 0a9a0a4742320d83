// Recovery copies as downloaded files: the conflicting versions a synchronisation protected, the
// browser data of another account that was isolated, and browser rows a cloud copy replaced.
// They leave the browser as JSON files before anything is overwritten or erased, so that the
// erasure at sign-out cannot take them along.
import { offer_file_download } from '../../../host/downloads';

export type RecoveryCopyKind = 'sync-conflicts' | 'isolated-browser-data' | 'unsynced-browser-changes';

const two = (n: number) => String(n).padStart(2, '0');

/** "ostrabel-sync-conflicts-2026-12-15-031502.json", in local time. */
export function recovery_file_name(kind: RecoveryCopyKind, at: Date): string {
  const day = `${at.getFullYear()}-${two(at.getMonth() + 1)}-${two(at.getDate())}`;
  const time = `${two(at.getHours())}${two(at.getMinutes())}${two(at.getSeconds())}`;
  return `ostrabel-${kind}-${day}-${time}.json`;
}

/** Offers the content as a dated JSON file; answers its name. */
export function download_recovery_copy(kind: RecoveryCopyKind, content: unknown, at: Date = new Date()): string {
  const name = recovery_file_name(kind, at);
  const text = JSON.stringify({ kind, saved_at: at.toISOString(), content }, null, 2);
  // The link stays long enough for a slow disk; the browser keeps the file once it starts.
  offer_file_download([text], 'application/json', name, 120_000);
  return name;
}
