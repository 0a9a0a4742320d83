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

function move_on(
  state: TutorialState,
  steps: readonly TutorialStep[],
  mark: 'completed' | 'skipped',
  current_page: string,
): TutorialMove {
  const index = current_step_index(state, steps);
  const following = steps[index + 1];
  if (index < 0 || following === undefined) return exit_tutorial(state);
  const id = steps[index].id;
  return go_to({ ...state, [mark]: add_once(state[mark], id) }, following, current_page);
}

/** Next (Finish on the last step): the current step counts as passed, or as skipped while unavailable. */
export function next_step(
  state: TutorialState,
  steps: readonly TutorialStep[],
  unavailable: boolean,
  current_page: string,
): TutorialMove {
  return move_on(state, steps, unavailable ? 'skipped' : 'completed', current_page);
}

export function skip_step(state: TutorialState, steps: readonly TutorialStep[], current_page: string): TutorialMove {
  return move_on(state, steps, 'skipped', current_page);
}

export function previous_step(
  state: TutorialState,
  steps: readonly TutorialStep[],
  current_page: string,
): TutorialMove {
  const index = current_step_index(state, steps);
  if (index <= 0) return { state };
  return go_to(state, steps[index - 1], current_page);
}

/**
 * The first later step that lies on another page or that `ready` finds usable; every step
 * from the current one up to it counts as skipped. None: the tour ends.
 */
export function next_available_step(
  state: TutorialState,
  steps: readonly TutorialStep[],
  ready: (step: TutorialStep) => boolean,
  current_page: string,
): TutorialMove {
  const index = current_step_index(state, steps);
  if (index < 0) return exit_tutorial(state);
  const page = steps[index].pageId;
  const found = steps.findIndex((step, at) => at > index && (step.pageId !== page || ready(step)));
  if (found < 0) return exit_tutorial(state);
  let skipped = state.skipped;
  for (const step of steps.slice(index, found)) skipped = add_once(skipped, step.id);
  return go_to({ ...state, skipped }, steps[found], current_page);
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
