// The workflow engine: after every record save the saving screen hands the change to
// `run_workflow_engine`. Each matching rule runs at most once per record and value, every
// execution is recorded as a run with a unique idempotency key, failed runs are retried by
// later matching saves (five attempts at most), runs left "running" too long are taken
// over, and the records that actions create are idempotent too. After the rules come the
// next occurrence of a recurring task and the system hand-offs between modules, whose
// own changes run through the engine again.
import type { RecordEvent, Workflow, WorkflowRun } from '../data/types';
import {
  create_module_record,
  find_module_records,
  list_enabled_workflows,
  now_iso,
  record_new_workflow_runs,
  update_workflow_run,
  type NewWorkflowRun,
} from '../data/store';
import { error_text } from '../data/store/messages';
import { next_recurring_task } from '../operations/recurrence';
import { action_record_id } from './action_record_id';
import { execute_workflow_action, plan_workflow_action } from './actions';
import { claim_workflow_run } from './run_store';
import { run_retry_exhausted, workflow_matches_event, workflow_run_key } from './run_rules';
import { run_system_handoffs } from './handoffs';

/**
 * What a run of the engine leaves for the saving screen: the messages of automatic
 * hand-offs that failed (the record itself stays saved). A screen shows them with
 * `handoff_failure_notice`, so that a missing invoice or job never looks like success.
 */
export interface WorkflowEngineReport {
  handoffFailures: string[];
}

export const HANDOFF_FAILED_PREFIX =
  'The record was saved, but its automatic next step did not finish. Save the record again to retry: ';

/** The status line for a report with failed hand-offs; null when every step finished. */
export function handoff_failure_notice(report: WorkflowEngineReport | null | undefined): string | null {
  const failures = report?.handoffFailures ?? [];
  return failures.length === 0 ? null : HANDOFF_FAILED_PREFIX + failures.join(' ');
}

export interface WorkflowEngineOptions {
  /** Runs only this rule, and skips the recurring-task and hand-off steps (manual retry). */
  onlyWorkflowId?: string;
  /**
   * Runs left "running" before this moment (ISO text) were left by a page that is gone and are
   * taken over at once, here and in the events that follow from this one (finishing the saves
   * of a page that stopped, `finish_left_over_saves`).
   */
  abandonedBefore?: string;
  /**
   * The enabled rules of the record's module, when the caller has read them already (an import
   * runs the engine for many records of one module and reads them once).
   */
  moduleRules?: readonly Workflow[];
}

// The options of the engine runs that follow from one event (its hand-offs and recurrences).
function follow_on(options: WorkflowEngineOptions): WorkflowEngineOptions {
  return options.abandonedBefore === undefined ? {} : { abandonedBefore: options.abandonedBefore };
}

// Per page, never stored: the keys being executed now, and the tasks whose next
// occurrence is being generated now.
const keys_in_flight = new Set<string>();
const recurrences_in_flight = new Set<string>();

// A rule whose run exists already: skipped when its attempts are used up, else taken over when
// it failed or was left running (one conditional statement), executed, and finished.
async function rerun_rule(
  workflow: Workflow,
  event: RecordEvent,
  existing: WorkflowRun,
  abandoned_before: string | undefined,
): Promise<void> {
  if (run_retry_exhausted(existing)) return;
  const run = await claim_workflow_run(existing, now_iso(), { abandonedBefore: abandoned_before });
  if (!run) return;
  let outcome: { ok: true; result: unknown } | { ok: false; error: unknown };
  try {
    outcome = { ok: true, result: await execute_workflow_action(workflow, event, run.idempotency_key) };
  } catch (error) {
    outcome = { ok: false, error };
  }
  if (outcome.ok) {
    await update_workflow_run(run.id, {
      status: 'success',
      result_json: JSON.stringify(outcome.result),
      error: null,
      finished_at: now_iso(),
    });
  } else {
    await update_workflow_run(run.id, { status: 'failed', error: error_text(outcome.error), finished_at: now_iso() });
  }
}

// The first run of a rule for this record and value: what its action creates is worked out
// here, and written with the run by `record_new_workflow_runs`.
function first_run(workflow: Workflow, event: RecordEvent, key: string): NewWorkflowRun {
  const run = {
    workflow_id: workflow.id,
    workspace_id: event.workspaceId,
    source_record_id: event.recordId,
    idempotency_key: key,
    status: 'running' as const,
    attempts: 1,
    result_json: null,
    error: null,
    started_at: now_iso(),
    finished_at: null,
  };
  try {
    const planned = plan_workflow_action(workflow, event, key);
    return {
      run,
      action: {
        module_id: planned.module_id,
        data: planned.data,
        recovery_id: planned.record_id,
        result_json: JSON.stringify(planned.result),
      },
      finished_at: now_iso(),
    };
  } catch (error) {
    return { run, action: { error: error_text(error) }, finished_at: now_iso() };
  }
}

// The rules one record's save makes run, with their keys: those whose key is being executed
// in this page already are left out.
interface RecordRules {
  event: RecordEvent;
  rules: { workflow: Workflow; key: string }[];
}

function claim_keys(event: RecordEvent, matching: readonly Workflow[]): RecordRules {
  const rules: RecordRules['rules'] = [];
  for (const workflow of matching) {
    const key = workflow_run_key(workflow, event);
    if (keys_in_flight.has(key)) continue;
    keys_in_flight.add(key);
    rules.push({ workflow, key });
  }
  return { event, rules };
}

function release_keys(saves: readonly RecordRules[]): void {
  for (const { rules } of saves) for (const { key } of rules) keys_in_flight.delete(key);
}

/**
 * The first part of the rules of some saves: every rule's first run is written with its action's
 * record in one call, which leaves out (and answers) the runs whose key an earlier run holds
 * already. Answers those earlier runs, by key.
 */
async function record_first_runs(saves: readonly RecordRules[]): Promise<Map<string, WorkflowRun>> {
  const planned = saves.flatMap(({ event, rules }) =>
    rules.map(({ workflow, key }) => first_run(workflow, event, key)),
  );
  if (planned.length === 0) return new Map();
  const answers = await record_new_workflow_runs(planned);
  const existing = new Map<string, WorkflowRun>();
  answers.forEach((answer) => {
    if (!answer.written && answer.holder) existing.set(answer.holder.idempotency_key, answer.holder);
  });
  return existing;
}

/** The rest of one save's rules: those with an earlier run (failed, left running, or done), one by one. */
async function rerun_rules(
  { event, rules }: RecordRules,
  existing: ReadonlyMap<string, WorkflowRun>,
  abandoned_before: string | undefined,
): Promise<void> {
  for (const { workflow, key } of rules) {
    const run = existing.get(key);
    if (run) await rerun_rule(workflow, event, run, abandoned_before);
  }
}

async function generate_recurring_task(event: RecordEvent, options: WorkflowEngineOptions): Promise<void> {
  if (event.moduleId !== 'tasks') return;
  const pair = `${event.workspaceId}:${event.recordId}`;
  if (recurrences_in_flight.has(pair)) return;
  recurrences_in_flight.add(pair);
  try {
    // Only a finished repeating task with a valid due date needs a look for its next occurrence.
    if (!next_recurring_task(event.recordId, event.after, [])) return;
    const made = await find_module_records(
      event.workspaceId,
      'tasks',
      [{ recurrence_from_task_id: event.recordId }],
      1,
    );
    const next = next_recurring_task(event.recordId, event.after, made);
    if (!next) return;
    // Two windows finishing the same task at once create one next occurrence.
    const id = action_record_id(event.workspaceId, `recurrence:${event.recordId}`);
    const created = await create_module_record(event.workspaceId, 'tasks', next, id);
    await run_workflow_engine(
      { workspaceId: event.workspaceId, moduleId: 'tasks', recordId: created.id, after: next },
      follow_on(options),
    );
  } finally {
    recurrences_in_flight.delete(pair);
  }
}

// What follows a save's rules: the next occurrence of a recurring task, and the system hand-offs
// with the engine run on each event they generate. Failures are reported, never thrown.
async function run_follow_ups(event: RecordEvent, options: WorkflowEngineOptions): Promise<WorkflowEngineReport> {
  const report: WorkflowEngineReport = { handoffFailures: [] };
  try {
    await generate_recurring_task(event, options);
  } catch (error) {
    console.error('Ostrabel recurring task generation failed:', error);
  }
  let generated: RecordEvent[] = [];
  try {
    generated = (await run_system_handoffs(event))?.generatedEvents ?? [];
  } catch (error) {
    console.error('Ostrabel system handoff failed:', error);
    report.handoffFailures.push(error_text(error));
  }
  for (const next of generated) {
    report.handoffFailures.push(...(await run_workflow_engine(next, follow_on(options))).handoffFailures);
  }
  return report;
}

function matching_rules(
  workflows: readonly Workflow[],
  event: RecordEvent,
  only: string | undefined = undefined,
): Workflow[] {
  return workflows.filter(
    (workflow) => workflow_matches_event(workflow, event) && (only === undefined || workflow.id === only),
  );
}

/**
 * Runs the rules, the recurring-task step and the system hand-offs for one saved record.
 * Rejects only when a data-store step of the rules fails; an action's failure is recorded
 * in its run, and failures of the later steps are reported on the console (and failed
 * hand-offs in the answer, for the saving screen to show).
 */
export async function run_workflow_engine(
  event: RecordEvent,
  options: WorkflowEngineOptions = {},
): Promise<WorkflowEngineReport> {
  const only = options.onlyWorkflowId;
  const workflows = options.moduleRules ?? (await list_enabled_workflows(event.workspaceId, event.moduleId));
  const save = claim_keys(event, matching_rules(workflows, event, only));
  try {
    const existing = await record_first_runs([save]);
    await rerun_rules(save, existing, options.abandonedBefore);
  } finally {
    release_keys([save]);
  }
  if (only !== undefined) return { handoffFailures: [] };
  return run_follow_ups(event, options);
}

/** How the engine's run for one of many saved records ended: its report, or the failure that stopped it. */
export type WorkflowEngineOutcome = { report: WorkflowEngineReport } | { error: unknown };

/** Saved records whose first runs are written together. */
const RECORDS_PER_BATCH = 500;

/**
 * Runs the engine for many saved records of one module of one business (an import), writing
 * what `run_workflow_engine` writes when it runs for each record in turn: the same runs under
 * the same keys, the same created records and results. The rules are read once (unless given);
 * the first runs of a batch of records are written in one call, which answers the earlier runs
 * of their keys, and then, record by record in order, earlier runs are taken over, and the
 * recurring task and the hand-offs follow. When the rules cannot be read or a batch's call
 * fails, the records run one by one, so that each answers its own outcome. Answers one outcome
 * per event, in order; rejects only for events of several businesses or modules.
 */
export async function run_workflow_engine_for_records(
  events: readonly RecordEvent[],
  options: Pick<WorkflowEngineOptions, 'moduleRules'> = {},
): Promise<WorkflowEngineOutcome[]> {
  if (events.length === 0) return [];
  const { workspaceId, moduleId } = events[0];
  if (events.some((event) => event.workspaceId !== workspaceId || event.moduleId !== moduleId)) {
    throw new Error('The records of one engine run must belong to one business and one module.');
  }
  let workflows = options.moduleRules;
  try {
    workflows ??= await list_enabled_workflows(workspaceId, moduleId);
  } catch {
    // Each record's run reads the rules itself, and answers its own failure.
  }
  const rules = workflows;
  const one_by_one = (event: RecordEvent): Promise<WorkflowEngineOutcome> =>
    run_workflow_engine(event, rules ? { moduleRules: rules } : {}).then(
      (report) => ({ report }),
      (error: unknown) => ({ error }),
    );
  const outcomes: WorkflowEngineOutcome[] = [];
  if (!rules) {
    for (const event of events) outcomes.push(await one_by_one(event));
    return outcomes;
  }
  for (let first = 0; first < events.length; first += RECORDS_PER_BATCH) {
    const batch = events.slice(first, first + RECORDS_PER_BATCH);
    const saves = batch.map((event) => claim_keys(event, matching_rules(rules, event)));
    let existing: Map<string, WorkflowRun> | null;
    try {
      existing = await record_first_runs(saves);
    } catch {
      existing = null;
    }
    if (existing === null) {
      release_keys(saves);
      for (const event of batch) outcomes.push(await one_by_one(event));
      continue;
    }
    for (const save of saves) {
      try {
        await rerun_rules(save, existing, undefined);
      } catch (error) {
        outcomes.push({ error });
        continue;
      } finally {
        release_keys([save]);
      }
      outcomes.push({ report: await run_follow_ups(save.event, {}) });
    }
  }
  return outcomes;
}
