// Record uploads: the order that keeps linked service records valid on the server, and the
// row-by-row fallback when the server refuses an overlapping appointment.
import type { ModuleRecord } from '../../../data/types';
import type { HostedSession } from '../../hosted';

export const DEPENDENCY_CYCLE_MESSAGE =
  'These new service records depend on each other. Save the original job or work order before linking its invoice. Your local records are still available.';

/** The records in waves: each wave's dependencies are on the server or in an earlier wave. */
export function plan_upload_waves(uploads: readonly ModuleRecord[], remote: readonly ModuleRecord[]): ModuleRecord[][] {
  void [uploads, remote];
  throw new Error('not yet');
}

export interface WaveUpload {
  /** The rows as the server now holds them (rescheduled appointments changed). */
  rows: ModuleRecord[];
  /** How many appointments were sent again as needing rescheduling. */
  rescheduled: number;
}

export async function upload_with_booking_fallback(
  wave: readonly ModuleRecord[],
  session: HostedSession,
): Promise<WaveUpload> {
  void [wave, session];
  throw new Error('not yet');
}
