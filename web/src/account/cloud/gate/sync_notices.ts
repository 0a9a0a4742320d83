// What one synchronisation pass tells the person, and how long failures hold the loop back.
import type { CloudSyncResult } from '../sync';
import { conflicts_notice, GATE_TEXTS } from './texts';

export const SYNC_INTERVAL_MS = 4_000;
export const FORCED_SYNC_INTERVAL_MS = 60_000;
export const PIN_CHECK_INTERVAL_MS = 60_000;
export const MAX_BACKOFF_MS = 60_000;
/** The failure count at which the loop reports that it needs attention. */
export const REPORTED_FAILURE_COUNT = 3;

/** 8 s after the first failure, then 16 s, 32 s, and 60 s from the fourth on. */
export function backoff_ms(failures: number): number {
  return Math.min(MAX_BACKOFF_MS, SYNC_INTERVAL_MS * 2 ** Math.min(failures, 4));
}

export interface PassOutcome {
  result: CloudSyncResult;
  forced: boolean;
  /** The merged copy differs from what was sent: the cloud brought something new. */
  brought_changes: boolean;
  /** What was sent differs from the previous baseline: this browser had something to send. */
  sent_changes: boolean;
}

/** The notice after a pass, or "" to leave the current one. */
export function pass_notice({ result, forced, brought_changes, sent_changes }: PassOutcome): string {
  if (result.bookingConflicts > 0) return `${result.bookingConflicts}${GATE_TEXTS.rescheduled}`;
  if (result.conflicts.some((conflict) => conflict.reason === 'reversed-import')) return GATE_TEXTS.reversedImport;
  if (result.conflicts.length > 0) return conflicts_notice(result.conflicts.length);
  if (forced && brought_changes) return GATE_TEXTS.newerLoaded;
  if (sent_changes) return GATE_TEXTS.synced;
  return '';
}

export function failure_notice(error: unknown): string {
  const message = error instanceof Error ? error.message : '';
  return message ? `${GATE_TEXTS.warningPrefix}${message}` : GATE_TEXTS.warning;
}

export function is_pin_session_ended(error: unknown): boolean {
  return error instanceof Error && error.name === 'PinSessionEndedError';
}
