// The workflow engine of a page test: it runs as it does in the program, fails once when
// asked to, or waits until the test releases it, so that a test can look at the page while a
// save's follow-up is still running. A test file mocks the engine module with it:
//   vi.mock('../../workflows/engine', async (original) =>
//     (await import('../../test/held_engine')).with_held_engine(await original()));
import { vi } from 'vitest';
import type * as EngineModule from '../workflows/engine';

type Engine = typeof EngineModule;
type EngineEvent = Parameters<Engine['run_workflow_engine']>[0];

// The business whose next run fails: a follow-up of an earlier test's business still running
// when that test ended must not take the failure meant for this one.
const control = { fail_next_in: null as string | null, hold: null as Promise<void> | null };
const events: EngineEvent[] = [];

/** The engine module with its run wrapped. */
export function with_held_engine(actual: Engine): Engine {
  const run = vi.fn((...args: Parameters<Engine['run_workflow_engine']>) => {
    events.push(args[0]);
    if (control.fail_next_in !== null && control.fail_next_in === args[0].workspaceId) {
      control.fail_next_in = null;
      return Promise.reject(new Error('The automation store is busy.'));
    }
    const held = control.hold;
    return held ? held.then(() => actual.run_workflow_engine(...args)) : actual.run_workflow_engine(...args);
  });
  return { ...actual, run_workflow_engine: run };
}

/** Back to an engine that runs at once (call before each test). */
export function reset_held_engine(): void {
  control.fail_next_in = null;
  control.hold = null;
}

/** The next run in the business `workspace_id` fails with "The automation store is busy.". */
export function fail_next_engine_run(workspace_id: string): void {
  control.fail_next_in = workspace_id;
}

/** Holds every run from now on until the answered function is called. */
export function hold_engine(): () => void {
  let release = () => {};
  control.hold = new Promise<void>((resolve) => (release = resolve));
  return release;
}

/** How many runs were asked for that `matches`. */
export function engine_runs(matches: (event: EngineEvent) => boolean): number {
  return events.filter(matches).length;
}
