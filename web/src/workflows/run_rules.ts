// When a workflow rule reacts to a record save, the key that makes each of its runs
// unique, and the limits on retrying and taking over a run.
import type { RecordEvent, Workflow, WorkflowRun } from '../data/types';
import { record_text } from '../data/catalogue';

/** At most this many attempts per run; after that the run needs the owner's review. */
export const workflow_run_max_attempts = 5;
/** A run still "running" this long after it started was left behind and may be taken over. */
export const STALE_RUN_AFTER_MS = 300_000;

export function workflow_is_enabled(workflow: Pick<Workflow, 'enabled'>): boolean {
  return Number(workflow.enabled) === 1;
}

/**
 * Whether a rule reacts to a save: enabled, on the event's module, and either without a
 * trigger field (any save) or with the field newly taking the trigger value.
 */
export function workflow_matches_event(workflow: Workflow, event: RecordEvent): boolean {
  if (!workflow_is_enabled(workflow) || workflow.trigger_module !== event.moduleId) return false;
  const field = workflow.trigger_field;
  if (!field) return true;
  const next = record_text(event.after, field);
  return next === workflow.trigger_value && next !== record_text(event.before, field);
}

/** The idempotency key of a rule's run for one record and value: workflow:record:field:value. */
export function workflow_run_key(
  workflow: Pick<Workflow, 'id' | 'trigger_field'>,
  event: Pick<RecordEvent, 'recordId' | 'after'>,
): string {
  const field = workflow.trigger_field;
  const value = field ? record_text(event.after, field) : 'any';
  return [workflow.id, event.recordId, field, value].join(':');
}

/** True when the run may not be attempted again (5 attempts, or an unreadable count). */
export function run_retry_exhausted(run: Pick<WorkflowRun, 'attempts'>): boolean {
  return !Number.isSafeInteger(run.attempts) || run.attempts >= workflow_run_max_attempts;
}

/** True when the run is "running" and started 300 seconds or more before `now`. */
export function is_stale_running_run(run: Pick<WorkflowRun, 'status' | 'started_at'>, now: Date | number): boolean {
  if (run.status !== 'running') return false;
  const started = Date.parse(run.started_at);
  if (Number.isNaN(started)) return false;
  const at = typeof now === 'number' ? now : now.getTime();
  return at - started >= STALE_RUN_AFTER_MS;
}

/** Whether a run can be taken over for a new attempt at `now` (failed or stale, not exhausted). */
export function run_is_recoverable(run: WorkflowRun, now: Date | number): boolean {
  return !run_retry_exhausted(run) && (run.status === 'failed' || is_stale_running_run(run, now));
}
