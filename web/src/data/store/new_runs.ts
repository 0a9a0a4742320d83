// Recording the first execution of workflow rules for saved records at once: each rule's run, and
// the record its action creates (at most once, under the create-once id of the run's key), with
// the run's outcome. On the desktop all of it is one transaction call of the SQL service, a few
// statements for any number of runs: every run, record and outcome is written, or none. In the
// browser the runs, the records and the outcomes are three writes, each covering every run.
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

// Runs per statement, so that a statement's bound values stay well under the database's limit.
const RUNS_PER_STATEMENT = 500;

const rows_of = (count: number, width: number): string => {
  const row = `(${Array.from({ length: width }, () => '?').join(', ')})`;
  return Array.from({ length: count }, () => row).join(', ');
};

const RUN_COLUMNS =
  'id, workflow_id, workspace_id, source_record_id, idempotency_key, status, attempts, result_json, error, started_at, finished_at';

// The runs; a run whose key is stored already (from another window, or earlier in the same
// statement) is left out, and nothing of it is written.
const insert_runs = (count: number) =>
  `INSERT INTO workflow_runs (${RUN_COLUMNS}) VALUES ${rows_of(count, 11)} ON CONFLICT(idempotency_key) DO NOTHING`;

// The actions' records (id, business, module, data, created, updated, and the run's id), each only
// when its run went in (another window's run of the same key executes the action itself); a
// record already under the create-once id stays as it is.
const insert_records = (count: number) =>
  'INSERT INTO module_records (id, workspace_id, module_id, data_json, created_at, updated_at) ' +
  `SELECT column1, column2, column3, column4, column5, column6 FROM (VALUES ${rows_of(count, 7)}) ` +
  'WHERE EXISTS (SELECT 1 FROM workflow_runs WHERE workflow_runs.id = column7) ON CONFLICT(id) DO NOTHING';

// The outcomes (run id, record id, business, module, result, finished): a success when the
// create-once id holds a record of the business and module meant, else the failure that the id
// could not be verified (the one value bound before the rows).
const IN_PLACE =
  'EXISTS (SELECT 1 FROM module_records WHERE module_records.id = made.column2 AND module_records.workspace_id = made.column3 AND module_records.module_id = made.column4)';
const finish_runs = (count: number) =>
  [
    'UPDATE workflow_runs SET',
    `status = CASE WHEN ${IN_PLACE} THEN 'success' ELSE 'failed' END,`,
    `result_json = CASE WHEN ${IN_PLACE} THEN made.column5 ELSE NULL END,`,
    `error = CASE WHEN ${IN_PLACE} THEN NULL ELSE ? END,`,
    'finished_at = made.column6',
    `FROM (VALUES ${rows_of(count, 6)}) AS made`,
    'WHERE workflow_runs.id = made.column1',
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

// The run as it is inserted: an action that failed before anything was written is finished at once.
function inserted_run({ run, outcome, finished_at }: NewRunExecution): WorkflowRun {
  return 'error' in outcome ? { ...run, status: 'failed', error: outcome.error, finished_at } : run;
}

function chunks<T>(items: readonly T[], size: number): T[][] {
  const out: T[][] = [];
  for (let i = 0; i < items.length; i += size) out.push(items.slice(i, i + size));
  return out;
}

// A run whose action makes a record, with that record.
interface Made {
  run: WorkflowRun;
  record: ModuleRecord;
  result_json: string;
  finished_at: string;
}

// The actions' records of the runs that made one, and the runs' outcomes.
function made_statements(made: readonly Made[]): { query: string; values: unknown[] }[] {
  return [
    {
      query: insert_records(made.length),
      values: made.flatMap(({ run, record: r }) => [
        r.id,
        r.workspace_id,
        r.module_id,
        r.data_json,
        r.created_at,
        r.updated_at,
        run.id,
      ]),
    },
    {
      query: finish_runs(made.length),
      values: [
        RECOVERY_NOT_VERIFIED_MESSAGE,
        ...made.flatMap(({ run, record: r, result_json, finished_at }) => [
          run.id,
          r.id,
          r.workspace_id,
          r.module_id,
          result_json,
          finished_at,
        ]),
      ],
    },
  ];
}

/**
 * What became of one execution's run: written, or left out because a run held its key already;
 * then `holder` is that run, when it belongs to the same business (null otherwise).
 */
export type NewRunAnswer = { written: true } | { written: false; holder: WorkflowRun | null };

// The answer of a run from the run stored under its key once the write is done.
function answer_of(run: WorkflowRun, stored: WorkflowRun | null | undefined): NewRunAnswer {
  if (stored?.id === run.id) return { written: true };
  return { written: false, holder: stored && stored.workspace_id === run.workspace_id ? stored : null };
}

// The runs stored under some keys, read in the same transaction call once the runs are written.
const runs_holding = (count: number) => `SELECT * FROM workflow_runs WHERE idempotency_key IN ${rows_of(1, count)}`;

/**
 * Desktop: one transaction call, which also reads the runs stored under the keys once written, so
 * that the runs whose key was taken are known without another call.
 */
export async function record_new_runs_on_desktop(executions: readonly NewRunExecution[]): Promise<NewRunAnswer[]> {
  if (executions.length === 0) return [];
  const statements: { query: string; values: unknown[] }[] = [];
  const holder_statements: number[] = [];
  for (const part of chunks(executions, RUNS_PER_STATEMENT)) {
    statements.push({ query: insert_runs(part.length), values: part.flatMap((e) => run_values(inserted_run(e))) });
    const made = part.flatMap(({ run, outcome, finished_at }): Made[] =>
      'record' in outcome ? [{ run, record: outcome.record, result_json: outcome.result_json, finished_at }] : [],
    );
    const keys = [...new Set(part.map(({ run }) => run.idempotency_key))];
    if (made.length > 0) statements.push(...made_statements(made));
    holder_statements.push(statements.length);
    statements.push({ query: runs_holding(keys.length), values: keys });
  }
  const db = await load_local_database();
  const results = await db.transaction(statements);
  const by_key = new Map<string, WorkflowRun>();
  for (const index of holder_statements) {
    for (const row of (results[index]?.rows ?? []) as unknown as WorkflowRun[]) by_key.set(row.idempotency_key, row);
  }
  return executions.map(({ run }) => answer_of(run, by_key.get(run.idempotency_key)));
}

/** Browser: the runs in one write, then the actions' records in one, then the outcomes in one. */
export async function record_new_runs_in_browser(executions: readonly NewRunExecution[]): Promise<NewRunAnswer[]> {
  const holders = await browser.insert_workflow_runs(executions.map((execution) => ({ ...execution.run })));
  const inserted = holders.map((holder) => holder === null);
  const made = executions.flatMap((execution, index) =>
    inserted[index] && 'record' in execution.outcome ? [{ execution, record: execution.outcome.record }] : [],
  );
  let created: (ModuleRecord | Error)[];
  try {
    created = made.length > 0 ? await browser.create_module_records_once(made.map(({ record }) => record)) : [];
  } catch (failure) {
    const error = new Error(error_text(failure));
    created = made.map(() => error);
  }
  const outcome_of = new Map(made.map(({ execution }, index) => [execution, created[index]]));
  await browser.update_workflow_runs(
    executions.flatMap((execution, index) => {
      if (!inserted[index]) return [];
      const { run, outcome, finished_at } = execution;
      const made_record = outcome_of.get(execution);
      const error = 'error' in outcome ? outcome.error : made_record instanceof Error ? error_text(made_record) : null;
      return [
        {
          id: run.id,
          patch:
            error === null && 'result_json' in outcome
              ? { status: 'success' as const, result_json: outcome.result_json, error: null, finished_at }
              : { status: 'failed' as const, error: error ?? '', finished_at },
        },
      ];
    }),
  );
  return executions.map(({ run }, index) => {
    const holder = holders[index];
    return holder === null ? { written: true } : answer_of(run, holder);
  });
}
