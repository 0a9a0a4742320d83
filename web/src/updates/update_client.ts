// The page's side of desktop updates: the two host commands and the progress event, read
// strictly, and the one sentence each failure is shown as.
import { invoke, listen } from '../host/bridge';
import { is_desktop_runtime } from '../host/runtime';

export type UpdateStatus = 'disabled' | 'up_to_date' | 'available';

export interface UpdateCheckResult {
  status: UpdateStatus;
  currentVersion: string;
  version: string | null;
  notes: string | null;
  publishedAt: string | null;
  message: string | null;
}

export interface UpdateProgress {
  version: string;
  phase: 'downloading' | 'installing';
  downloaded: number;
  total: number | null;
}

export const INVALID_UPDATE_RESPONSE = 'Invalid update response';
export const INSTALL_NEEDS_CONFIRMATION = 'Update installation requires confirmation.';
export const INSTALL_NOT_CONFIRMED = 'Update installation was not confirmed.';

const VERSION_PATTERN = /^\d+\.\d+\.\d+(?:-[\da-zA-Z.-]+)?(?:\+[\da-zA-Z.-]+)?$/;
const MOBILE_AGENT = /android|iphone|ipad|ipod/i;

export function desktop_updates_supported(): boolean {
  if (typeof window === 'undefined' || !is_desktop_runtime()) return false;
  const agent = window.navigator.userAgent;
  if (MOBILE_AGENT.test(agent)) return false;
  if (/macintosh/i.test(agent) && window.navigator.maxTouchPoints > 1) return false;
  return true;
}

export function is_update_version(value: unknown): value is string {
  return typeof value === 'string' && value.length < 100 && VERSION_PATTERN.test(value);
}

function text_or_null(value: unknown, most: number): string | null {
  return typeof value === 'string' ? value.slice(0, most) : null;
}

/** The host's reply as the page keeps it, or "Invalid update response". */
export function read_update_check(reply: unknown): UpdateCheckResult {
  if (typeof reply !== 'object' || reply === null) throw new Error(INVALID_UPDATE_RESPONSE);
  const r = reply as Record<string, unknown>;
  const status = r.status;
  if (status !== 'disabled' && status !== 'up_to_date' && status !== 'available') {
    throw new Error(INVALID_UPDATE_RESPONSE);
  }
  if (!is_update_version(r.currentVersion)) throw new Error(INVALID_UPDATE_RESPONSE);
  if (status === 'available' && (!is_update_version(r.version) || r.version === r.currentVersion)) {
    throw new Error(INVALID_UPDATE_RESPONSE);
  }
  return {
    status,
    currentVersion: r.currentVersion,
    version: status === 'available' ? (r.version as string) : null,
    notes: text_or_null(r.notes, 8000),
    publishedAt: text_or_null(r.publishedAt, 100),
    message: text_or_null(r.message, 500),
  };
}

let check_in_flight: Promise<UpdateCheckResult | undefined> | undefined;

/** Asks the host for a newer release; one call at a time, shared by every caller. */
export function request_update_check(): Promise<UpdateCheckResult | undefined> {
  if (!desktop_updates_supported()) return Promise.resolve(undefined);
  if (check_in_flight) return check_in_flight;
  const call = (async () => read_update_check(await invoke('check_for_desktop_update', {})))();
  check_in_flight = call;
  const forget = () => {
    if (check_in_flight === call) check_in_flight = undefined;
  };
  call.then(forget, forget);
  return call;
}

export async function request_update_install(version: string, confirmed: boolean): Promise<void> {
  if (!desktop_updates_supported() || !confirmed || !is_update_version(version)) {
    throw new Error(INSTALL_NEEDS_CONFIRMATION);
  }
  const reply = await invoke('install_desktop_update', { version, userConfirmed: true });
  if (typeof reply !== 'object' || reply === null || (reply as Record<string, unknown>).installed !== true) {
    throw new Error(INSTALL_NOT_CONFIRMED);
  }
}

/** A payload of "desktop-update-progress" that can be shown, else nothing. */
export function read_update_progress(payload: unknown): UpdateProgress | undefined {
  if (typeof payload !== 'object' || payload === null) return undefined;
  const p = payload as Record<string, unknown>;
  if (!is_update_version(p.version)) return undefined;
  if (p.phase !== 'downloading' && p.phase !== 'installing') return undefined;
  if (typeof p.downloaded !== 'number' || !Number.isFinite(p.downloaded) || p.downloaded < 0) return undefined;
  if (p.total !== null && (typeof p.total !== 'number' || !Number.isFinite(p.total) || p.total <= 0)) {
    return undefined;
  }
  return { version: p.version, phase: p.phase, downloaded: p.downloaded, total: p.total };
}

/** Listens to the host's progress; the answer stops listening (also before listening began). */
export function listen_update_progress(callback: (progress: UpdateProgress) => void): () => void {
  if (!desktop_updates_supported()) return () => {};
  let stopped = false;
  let stop_listening: (() => void) | undefined;
  listen('desktop-update-progress', (payload) => {
    const progress = read_update_progress(payload);
    if (!stopped && progress) callback(progress);
  }).then(
    (stop) => {
      if (stopped) stop();
      else stop_listening = stop;
    },
    () => {},
  );
  return () => {
    stopped = true;
    stop_listening?.();
  };
}

export type UpdateErrorKind = 'check' | 'install';

const ERROR_RULES: { pattern: RegExp; check: string; install: string }[] = [
  {
    pattern: /recovery snapshot|local backup/,
    check:
      'Ostrabel could not create a local recovery copy of your saved data. Nothing was installed. Check available disk space and try again.',
    install:
      'Ostrabel could not create a local recovery copy of your saved data. Nothing was installed. Check available disk space and try again.',
  },
  {
    pattern: /sav(e|ing)|imports/,
    check: 'Ostrabel could not finish saving work. Resolve any save errors and finish imports before updating.',
    install: 'Ostrabel could not finish saving work. Resolve any save errors and finish imports before updating.',
  },
  {
    pattern: /signature|verif|untrusted/,
    check: 'Ostrabel could not verify this update. It was not installed. Try checking for updates again later.',
    install: 'Ostrabel could not verify this update. It was not installed. Try checking for updates again later.',
  },
  {
    pattern: /version|no update|changed|expired/,
    check: 'This update is no longer ready to install. Check for updates again.',
    install: 'This update is no longer ready to install. Check for updates again.',
  },
  {
    pattern: /offline|network|connect|timed? ?out|timeout/,
    check: 'Ostrabel could not reach the update service. Check your internet connection and try again.',
    install: 'The update could not finish downloading. Check your internet connection and try again.',
  },
  {
    pattern: /in progress|already running|busy/,
    check: 'An update is already in progress. Wait for it to finish.',
    install: 'An update is already in progress. Wait for it to finish.',
  },
];

const FALLBACK = {
  check: 'Ostrabel could not check for updates. Try again later. You can keep using the app.',
  install: 'The update could not be installed. Try checking for updates again, or contact support if this continues.',
};

/** The sentence shown for a failure of a check or an install; the raw text is never shown. */
export function describe_update_error(error: unknown, kind: UpdateErrorKind): string {
  const text = (error instanceof Error ? error.message : String(error)).toLowerCase();
  const rule = ERROR_RULES.find((r) => r.pattern.test(text));
  return rule ? rule[kind] : FALLBACK[kind];
}
