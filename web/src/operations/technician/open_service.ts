// The one work order open for service in the shell: which business it belongs to, the stored
// record the workflow compares against, and what "Open service" does with another one.
import type { ModuleRecord } from '../../data/types';
import { DISCARD_AND_REOPEN_QUESTION } from './stages';

export interface OpenServiceOrder {
  workspace_id: string;
  /** The stored work order as last read or written. */
  record: ModuleRecord;
  /** A new value starts a fresh workflow panel. */
  opening: number;
}

export type OpenServiceStep =
  /** The same work order as stored: only expand the bar. */
  | { kind: 'expand' }
  /** Another work order, or this one changed: start again (after the question, when asked). */
  | { kind: 'replace'; question: string | null };

/**
 * What opening `record` for service does while `current` is open and the panel holds unsaved
 * input or not: a work order whose stored text changed, or another one, replaces the panel,
 * asking first so that typed notes are not dropped unseen.
 */
export function open_service_step(
  current: OpenServiceOrder | null,
  workspace_id: string,
  record: ModuleRecord,
  unsaved: boolean,
): OpenServiceStep {
  if (
    current &&
    current.workspace_id === workspace_id &&
    current.record.id === record.id &&
    current.record.data_json === record.data_json
  ) {
    return { kind: 'expand' };
  }
  return { kind: 'replace', question: current && unsaved ? DISCARD_AND_REOPEN_QUESTION : null };
}
