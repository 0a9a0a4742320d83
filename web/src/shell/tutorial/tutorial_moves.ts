// How Tutorial Mode moves through its steps: each move takes the stored state and the step list
// and gives the next state, the page to open when the new step lies elsewhere, and whether the
// tour ended (so the focus goes back where it was).
import { TUTORIAL_LIST_LIMIT, type TutorialState } from './tutorial_state';
import { first_step_of_page, type TutorialStep } from './tutorial_steps';

export interface TutorialMove {
  state: TutorialState;
  /** The page to open, when the new step lies on another page than the current one. */
  navigateTo?: string;
  /** The tour was closed or turned off. */
  ended?: boolean;
}

export type TutorialStart = 'start' | 'resume' | 'restart';

/** The current step's index: the step whose id is stored, else the first (-1 without steps). */
export function current_step_index(state: TutorialState, steps: readonly TutorialStep[]): number {
  if (steps.length === 0) return -1;
  const index = steps.findIndex((step) => step.id === state.stepId);
  return index < 0 ? 0 : index;
}

function add_once(list: readonly string[], id: string): string[] {
  return list.includes(id) ? [...list] : [...list, id].slice(-TUTORIAL_LIST_LIMIT);
}

function go_to(state: TutorialState, step: TutorialStep, current_page: string): TutorialMove {
  const move: TutorialMove = { state: { ...state, stepId: step.id } };
  if (step.pageId !== current_page) move.navigateTo = step.pageId;
  return move;
}

/** The step a stored id stands for: that step, else the first of the current page, else the first. */
export function settled_step(
  state: TutorialState,
  steps: readonly TutorialStep[],
  current_page: string,
): TutorialStep | undefined {
  return steps.find((step) => step.id === state.stepId) ?? first_step_of_page(steps, current_page) ?? steps[0];
}

export function start_tutorial(
  state: TutorialState,
  steps: readonly TutorialStep[],
  how: TutorialStart,
  current_page: string,
): TutorialMove {
  const step = how === 'resume' ? settled_step(state, steps, current_page) : steps[0];
  const started: TutorialState = {
    ...state,
    enabled: true,
    suppressed: false,
    stepId: step?.id ?? '',
    ...(how === 'restart' ? { completed: [], skipped: [] } : {}),
  };
  return step ? go_to(started, step, current_page) : { state: started };
}

export function exit_tutorial(state: TutorialState): TutorialMove {
  return { state: { ...state, enabled: false }, ended: true };
}

export function turn_tutorial_off(state: TutorialState): TutorialMove {
  return { state: { ...state, enabled: false, suppressed: true }, ended: true };
}

/** Whether a step's control is on the page and usable now; steps of other pages are not asked about. */
export type StepReady = (step: TutorialStep) => boolean;

const ALWAYS_READY: StepReady = () => true;

// The first step after `index` that lies on another page or whose control is there to use:
// a step whose control is missing (a tab not open, a list without records, a form not opened)
// is passed over, so the tour never stops on a control that is not there.
function following_index(steps: readonly TutorialStep[], index: number, ready: StepReady): number {
  const page = steps[index].pageId;
  return steps.findIndex((step, at) => at > index && (step.pageId !== page || ready(step)));
}

function move_on(
  state: TutorialState,
  steps: readonly TutorialStep[],
  mark: 'completed' | 'skipped',
  current_page: string,
  ready: StepReady,
): TutorialMove {
  const index = current_step_index(state, steps);
  if (index < 0) return exit_tutorial(state);
  const found = following_index(steps, index, ready);
  if (found < 0) return exit_tutorial(state);
  let next_state: TutorialState = { ...state, [mark]: add_once(state[mark], steps[index].id) };
  for (const passed of steps.slice(index + 1, found)) {
    next_state = { ...next_state, skipped: add_once(next_state.skipped, passed.id) };
  }
  return go_to(next_state, steps[found], current_page);
}

/**
 * Next (Finish on the last step): the current step counts as passed, or as skipped while
 * unavailable, and the tour goes on to the next step that is there (those passed over count as
 * skipped) or to the next page.
 */
export function next_step(
  state: TutorialState,
  steps: readonly TutorialStep[],
  unavailable: boolean,
  current_page: string,
  ready: StepReady = ALWAYS_READY,
): TutorialMove {
  return move_on(state, steps, unavailable ? 'skipped' : 'completed', current_page, ready);
}

export function skip_step(
  state: TutorialState,
  steps: readonly TutorialStep[],
  current_page: string,
  ready: StepReady = ALWAYS_READY,
): TutorialMove {
  return move_on(state, steps, 'skipped', current_page, ready);
}

/** Back: the nearest earlier step that is there to see; at most the page's own first step. */
export function previous_step(
  state: TutorialState,
  steps: readonly TutorialStep[],
  current_page: string,
  ready: StepReady = ALWAYS_READY,
): TutorialMove {
  const index = current_step_index(state, steps);
  if (index <= 0) return { state };
  const page = steps[index].pageId;
  let at = index - 1;
  while (at > 0 && steps[at].pageId === page && steps[at].kind !== 'page' && !ready(steps[at])) at -= 1;
  return go_to(state, steps[at], current_page);
}

/**
 * After the user opened `page` by hand while the tour stood elsewhere: the first step of that
 * page, or null when the tour has none there.
 */
export function follow_page_change(
  state: TutorialState,
  steps: readonly TutorialStep[],
  page: string,
): TutorialState | null {
  const current = steps[current_step_index(state, steps)];
  if (current === undefined || current.pageId === page) return null;
  const first = first_step_of_page(steps, page);
  return first ? { ...state, stepId: first.id } : null;
}
