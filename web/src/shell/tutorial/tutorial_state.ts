// Tutorial Mode's place, kept in browser storage for each account and business: whether it is
// on, whether the user turned it off, the current step and the steps passed and skipped.

export interface TutorialState {
  version: 2;
  enabled: boolean;
  /** The user turned Tutorial Mode off (rather than closing it). */
  suppressed: boolean;
  /** The current step's id; empty before the first start. */
  stepId: string;
  /** Steps passed with Next, at most the last 200. */
  completed: string[];
  /** Steps skipped, at most the last 200. */
  skipped: string[];
}

export interface TutorialScope {
  accountId: string;
  /** The business id, or `NO_WORKSPACE_SCOPE` when there is none. */
  businessId: string;
}

export const TUTORIAL_STATE_PREFIX = 'ostrabel.tutorial.v2';
export const NO_WORKSPACE_SCOPE = '__no_workspace__';
export const TUTORIAL_LIST_LIMIT = 200;

export function default_tutorial_state(): TutorialState {
  return { version: 2, enabled: false, suppressed: false, stepId: '', completed: [], skipped: [] };
}

/** The storage key of a scope, each part URI-component-encoded; null without an account or business. */
export function tutorial_state_key(scope: TutorialScope): string | null {
  if (!scope.accountId || !scope.businessId) return null;
  return `${TUTORIAL_STATE_PREFIX}.${encodeURIComponent(scope.accountId)}.${encodeURIComponent(scope.businessId)}`;
}

/** Only the texts of a stored list, the last 200 of them. */
export function clean_step_list(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  return value.filter((item): item is string => typeof item === 'string').slice(-TUTORIAL_LIST_LIMIT);
}

/** The state as stored text gives it: anything unreadable, foreign or of another version gives the default. */
export function parse_tutorial_state(text: string | null): TutorialState {
  if (text === null) return default_tutorial_state();
  let stored: unknown;
  try {
    stored = JSON.parse(text);
  } catch {
    return default_tutorial_state();
  }
  if (stored === null || typeof stored !== 'object' || Array.isArray(stored)) return default_tutorial_state();
  const fields = stored as Record<string, unknown>;
  if (fields.version !== 2) return default_tutorial_state();
  return {
    version: 2,
    enabled: fields.enabled === true,
    suppressed: fields.suppressed === true,
    stepId: typeof fields.stepId === 'string' ? fields.stepId : '',
    completed: clean_step_list(fields.completed),
    skipped: clean_step_list(fields.skipped),
  };
}

function storage(): Storage | null {
  try {
    return typeof window === 'undefined' ? null : window.localStorage;
  } catch {
    return null;
  }
}

export function read_tutorial_state(scope: TutorialScope): TutorialState {
  const key = tutorial_state_key(scope);
  const store = storage();
  if (key === null || store === null) return default_tutorial_state();
  try {
    return parse_tutorial_state(store.getItem(key));
  } catch {
    return default_tutorial_state();
  }
}

export function write_tutorial_state(scope: TutorialScope, state: TutorialState): void {
  const key = tutorial_state_key(scope);
  const store = storage();
  if (key === null || store === null) return;
  const stored: TutorialState = {
    ...state,
    completed: clean_step_list(state.completed),
    skipped: clean_step_list(state.skipped),
  };
  try {
    store.setItem(key, JSON.stringify(stored));
  } catch {
    // A full or refused storage keeps the tour going for this page; nothing else depends on it.
  }
}
