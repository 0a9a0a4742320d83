// Recording the first execution of several workflow rules for one saved record at once: each
// rule's run, and the record its action creates (at most once, under the create-once id of the
// run's key), with the run's outcome. On the desktop all of it is one transaction call of the SQL
// service: every run, record and outcome is written, or none. In the browser the same steps run
// one after another, each as the single steps do.
import type { ModuleRecord, WorkflowRun } from '../types';
import { error_text, RECOVERY_NOT_VERIFIED_MESSAGE } from './messages';
import { load_local_database } from './desktop';
import * as browser from './browser';

/** One rule's first run, and what its action does. */
export interface NewRunExecution {
  /** The run as it starts: "running", one attempt, no result, no error, not finished. */
  run: WorkflowRun;
  /**
   * The record the action creates, under the create-once id of the run's key, and the result
   * kept when it is in place; or the action's failure, found before anything was written.
   */
  outcome: { record: ModuleRecord; result_json: string } | { error: string };
  /** When the run is finished. */
  finished_at: string;
}

const INSERT_RUN =
  'INSERT INTO workflow_runs (id, workflow_id, workspace_id, source_record_id, idempotency_key, status, attempts, result_json, error, started_at, finished_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(idempotency_key) DO NOTHING';
// The action's record, only when this call's run went in (another window's run of the same key
// executes the action itself); a record already under the create-once id stays as it is.
const INSERT_RECORD =
  'INSERT INTO module_records (id, workspace_id, module_id, data_json, created_at, updated_at) SELECT ?, ?, ?, ?, ?, ? WHERE EXISTS (SELECT 1 FROM workflow_runs WHERE id = ?) ON CONFLICT(id) DO NOTHING';
// The outcome: a success when the create-once id holds a record of the business and module
// meant, else the failure that the id could not be verified.
const FINISH_RUN = [
  'UPDATE workflow_runs SET',
  "status = CASE WHEN EXISTS (SELECT 1 FROM module_records WHERE id = ? AND workspace_id = ? AND module_id = ?) THEN 'success' ELSE 'failed' END,",
  'result_json = CASE WHEN EXISTS (SELECT 1 FROM module_records WHERE id = ? AND workspace_id = ? AND module_id = ?) THEN ? ELSE NULL END,',
  'error = CASE WHEN EXISTS (SELECT 1 FROM module_records WHERE id = ? AND workspace_id = ? AND module_id = ?) THEN NULL ELSE ? END,',
  'finished_at = ?',
  'WHERE id = ?',
].join('\n');

function run_values(run: WorkflowRun): unknown[] {
  return [
    run.id,
    run.workflow_id,
    run.workspace_id,
    run.source_record_id,
    run.idempotency_key,
    run.status,
    run.attempts,
    run.result_json,
    run.error,
    run.started_at,
    run.finished_at,
  ];
}

/** Desktop: one transaction call. Answers, per execution, whether its run went in. */
export async function record_new_runs_on_desktop(executions: readonly NewRunExecution[]): Promise<boolean[]> {
  const statements: { query: string; values: unknown[] }[] = [];
  const first_of: number[] = [];
  for (const { run, outcome, finished_at } of executions) {
    first_of.push(statements.length);
    if ('error' in outcome) {
      statements.push({
        query: INSERT_RUN,
        values: run_values({ ...run, status: 'failed', error: outcome.error, finished_at }),
      });
      continue;
    }
    const r = outcome.record;
    const at = [r.id, r.workspace_id, r.module_id];
    statements.push({ query: INSERT_RUN, values: run_values(run) });
    statements.push({
      query: INSERT_RECORD,
      values: [r.id, r.workspace_id, r.module_id, r.data_json, r.created_at, r.updated_at, run.id],
    });
    statements.push({
      query: FINISH_RUN,
      values: [...at, ...at, outcome.result_json, ...at, RECOVERY_NOT_VERIFIED_MESSAGE, finished_at, run.id],
    });
  }
  const db = await load_local_database();
  const results = await db.transaction(statements);
  return first_of.map((index) => results[index]?.rowsAffected === 1);
}

/** Browser: the single steps, one rule after another. */
export async function record_new_runs_in_browser(executions: readonly NewRunExecution[]): Promise<boolean[]> {
  const inserted: boolean[] = [];
  for (const { run, outcome, finished_at } of executions) {
    const stored = await browser.insert_workflow_run(run);
    inserted.push(stored !== null);
    if (!stored) continue;
    let error: string | null = 'error' in outcome ? outcome.error : null;
    if (!('error' in outcome)) {
      try {
        await browser.create_module_record(outcome.record, true);
      } catch (failure) {
        error = error_text(failure);
      }
    }
    await browser.update_workflow_run(
      run.id,
      error === null
        ? { status: 'success', result_json: 'error' in outcome ? null : outcome.result_json, error: null, finished_at }
        : { status: 'failed', error, finished_at },
    );
  }
  return inserted;
}
