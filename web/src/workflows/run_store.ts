// Finding a run by its idempotency key and taking a failed or stale run over for a new
// attempt. On the desktop the take-over is one conditional statement, so only one caller
// can win it; in the browser it runs under the workflow-metadata lock.
import type { WorkflowRun } from '../data/types';
import {
  WORKFLOW_RUNS_KEY,
  load_local_database,
  note_data_changed,
  read_local_collection,
  with_workflow_metadata_lock,
  write_local_collection,
} from '../data/store';
import { store_step } from './store_step';
import { STALE_RUN_AFTER_MS, is_stale_running_run, run_retry_exhausted, workflow_run_max_attempts } from './run_rules';

export const INVALID_START_TIME_MESSAGE = 'Workflow recovery requires a valid start time.';

/** The run of a business with this idempotency key, or null. */
export function find_workflow_run_by_key(workspace_id: string, key: string): Promise<WorkflowRun | null> {
  return store_step(
    async () => {
      const db = await load_local_database();
      const rows = await db.select<WorkflowRun>(
        'SELECT * FROM workflow_runs WHERE workspace_id = ? AND idempotency_key = ? LIMIT 1',
        [workspace_id, key],
      );
      return rows[0] ?? null;
    },
    async () =>
      read_local_collection<WorkflowRun>(WORKFLOW_RUNS_KEY).find(
        (run) => run.workspace_id === workspace_id && run.idempotency_key === key,
      ) ?? null,
  );
}

const CLAIM_STATEMENT = [
  'UPDATE workflow_runs',
  "SET status = 'running',",
  'attempts = CASE WHEN attempts < 1 THEN 2 ELSE attempts + 1 END,',
  'result_json = NULL,',
  'error = NULL,',
  'started_at = ?,',
  'finished_at = NULL',
  'WHERE id = ?',
  'AND workspace_id = ?',
  'AND idempotency_key = ?',
  'AND attempts < ?',
  "AND (status = 'failed' OR (status = 'running' AND started_at <= ?))",
].join('\n');

export interface ClaimOptions {
  /**
   * A moment (ISO text) before which every "running" run was left by a page that is gone, so
   * that it may be taken over at once instead of after 300 seconds: the start of the page that
   * finishes the saves an earlier page left unfinished.
   */
  abandonedBefore?: string;
}

// The latest start time (ISO text) at which a "running" run may be taken over at `at`.
function running_claimable_before(at: number, options: ClaimOptions): string {
  const stale_before = new Date(at - STALE_RUN_AFTER_MS).toISOString();
  const abandoned = options.abandonedBefore;
  return abandoned !== undefined && !Number.isNaN(Date.parse(abandoned)) && abandoned > stale_before
    ? abandoned
    : stale_before;
}

function claimable(run: WorkflowRun, at: number, options: ClaimOptions = {}): boolean {
  if (run_retry_exhausted(run)) return false;
  if (run.status === 'failed' || is_stale_running_run(run, at)) return true;
  return (
    run.status === 'running' &&
    typeof run.started_at === 'string' &&
    !Number.isNaN(Date.parse(run.started_at)) &&
    run.started_at <= running_claimable_before(at, options)
  );
}

function read_runs_or_empty(): WorkflowRun[] {
  try {
    return read_local_collection<WorkflowRun>(WORKFLOW_RUNS_KEY);
  } catch {
    return [];
  }
}

/**
 * Takes a failed or stale run over for a new attempt starting at `started_at` (ISO text):
 * it becomes "running" with one more attempt (at least 2) and its result and error cleared.
 * Answers the claimed run, or null when the run cannot be claimed or another caller won.
 */
export async function claim_workflow_run(
  run: WorkflowRun,
  started_at: string,
  options: ClaimOptions = {},
): Promise<WorkflowRun | null> {
  if (run_retry_exhausted(run)) return null;
  const at = typeof started_at === 'string' ? Date.parse(started_at) : Number.NaN;
  if (Number.isNaN(at)) throw new Error(INVALID_START_TIME_MESSAGE);
  if (!claimable(run, at, options)) return null;
  return claim_step(run, started_at, at, options).finally(() => note_data_changed(run.workspace_id));
}

function claim_step(run: WorkflowRun, started_at: string, at: number, options: ClaimOptions) {
  return store_step(
    async () => {
      const db = await load_local_database();
      const stale_before = running_claimable_before(at, options);
      const result = await db.execute(CLAIM_STATEMENT, [
        started_at,
        run.id,
        run.workspace_id,
        run.idempotency_key,
        workflow_run_max_attempts,
        stale_before,
      ]);
      if (result.rowsAffected !== 1) return null;
      const rows = await db.select<WorkflowRun>('SELECT * FROM workflow_runs WHERE id = ? LIMIT 1', [run.id]);
      return (
        rows[0] ?? {
          ...run,
          status: 'running',
          attempts: run.attempts < 1 ? 2 : run.attempts + 1,
          result_json: null,
          error: null,
          started_at,
          finished_at: null,
        }
      );
    },
    () =>
      with_workflow_metadata_lock(async () => {
        const runs = read_runs_or_empty();
        const index = runs.findIndex(
          (stored) =>
            stored.id === run.id &&
            stored.workspace_id === run.workspace_id &&
            stored.idempotency_key === run.idempotency_key,
        );
        if (index < 0 || !claimable(runs[index], at, options)) return null;
        const claimed: WorkflowRun = {
          ...runs[index],
          status: 'running',
          attempts: Math.max(runs[index].attempts, 1) + 1,
          result_json: null,
          error: null,
          started_at,
          finished_at: null,
        };
        const next = runs.slice();
        next[index] = claimed;
        write_local_collection(WORKFLOW_RUNS_KEY, next);
        return claimed;
      }),
  );
}
