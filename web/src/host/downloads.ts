// Files the page offers as downloads. A file is handed to the browser through a temporary
// link that is clicked. In the desktop runtime the host saves every download into the user's
// download folder and then tells the page how it ended (`desktop-download-finished`), so a
// page can wait until a file is really on disk before it goes on, or say why it is not.
import { listen } from './bridge';
import { is_desktop_runtime } from './runtime';

/** The host event that ends each download of the page in the desktop runtime. */
export const DOWNLOAD_FINISHED_EVENT = 'desktop-download-finished';

/** How the host reports a finished download: where it went, or why it failed. */
export interface DownloadFinished {
  /** The file name the page asked for. */
  name: string;
  /** The final absolute path; empty on failure. */
  path: string;
  ok: boolean;
  /** The failure's text; empty when ok. */
  error: string;
}

/** How long a file's temporary link stays valid after it was offered, unless said otherwise. */
export const DOWNLOAD_LINK_LIFETIME_MS = 30_000;
/** How long a download may take to reach the disk before it counts as not saved. */
export const DOWNLOAD_SAVE_WAIT_MS = 60_000;
const DOWNLOAD_FAILED_MESSAGE = 'The download failed.';

export function download_wait_message(wait_ms: number): string {
  return `The download was not confirmed as saved within ${Math.round(wait_ms / 1000)} seconds.`;
}

/**
 * Offers `blob` as the file `file_name` through a clicked temporary link. The link's address
 * is released `release_after_ms` later (at once for 0). Throws, having offered nothing, when
 * the address cannot be made.
 */
export function offer_blob_download(
  blob: Blob,
  file_name: string,
  release_after_ms: number = DOWNLOAD_LINK_LIFETIME_MS,
): void {
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = file_name;
  link.style.display = 'none';
  try {
    document.body.appendChild(link);
    link.click();
  } finally {
    link.remove();
    if (release_after_ms > 0) setTimeout(() => URL.revokeObjectURL(url), release_after_ms);
    else URL.revokeObjectURL(url);
  }
}

/** Offers `parts` as one file typed `type` (such as "application/pdf") named `file_name`. */
export function offer_file_download(
  parts: BlobPart[],
  type: string,
  file_name: string,
  release_after_ms: number = DOWNLOAD_LINK_LIFETIME_MS,
): void {
  offer_blob_download(new Blob(parts, { type }), file_name, release_after_ms);
}

function is_download_finished(payload: unknown): payload is DownloadFinished {
  if (payload === null || typeof payload !== 'object') return false;
  const p = payload as Record<string, unknown>;
  return typeof p.name === 'string' && typeof p.ok === 'boolean';
}

/**
 * Runs `offer` (which offers one download named `file_name`) and resolves once the file
 * counts as saved: in the desktop runtime when the host reports it complete on disk
 * (answering its path), at most `wait_ms` after it was offered; in the browser, where no such
 * report exists, once it has been offered (answering null). Rejects with the reason when the
 * file was not saved.
 */
export async function saved_download(
  file_name: string,
  offer: () => void | Promise<void>,
  wait_ms: number = DOWNLOAD_SAVE_WAIT_MS,
): Promise<string | null> {
  if (!is_desktop_runtime()) {
    await offer();
    return null;
  }
  let report!: (finished: DownloadFinished) => void;
  const finished = new Promise<DownloadFinished>((resolve) => {
    report = resolve;
  });
  // Listening starts before the file is offered, so that no report can come first.
  const stop = await listen<unknown>(DOWNLOAD_FINISHED_EVENT, (payload) => {
    if (is_download_finished(payload) && payload.name === file_name) report(payload);
  });
  let timer: ReturnType<typeof setTimeout> | undefined;
  try {
    await offer();
    const timed_out = new Promise<null>((resolve) => {
      timer = setTimeout(() => resolve(null), wait_ms);
    });
    const outcome = await Promise.race([finished, timed_out]);
    if (outcome === null) throw new Error(download_wait_message(wait_ms));
    if (!outcome.ok) throw new Error(outcome.error || DOWNLOAD_FAILED_MESSAGE);
    return outcome.path;
  } finally {
    clearTimeout(timer);
    stop();
  }
}
