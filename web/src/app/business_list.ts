// The business list of the shell and the choice of the active business.
import type { Workspace } from '../data/types';

/** The business to make active after a reload: the requested one, else the current one while it exists, else the first. */
export function choose_active_business(
  workspaces: readonly Workspace[],
  requested: string | undefined,
  current: string,
): string {
  if (requested !== undefined && requested !== '') return requested;
  if (current !== '' && workspaces.some((workspace) => workspace.id === current)) return current;
  return workspaces[0]?.id ?? '';
}

/**
 * Numbers overlapping loads so that the answer of an older load never replaces the answer
 * of a newer one, whichever finishes last.
 */
export function create_load_order() {
  let started = 0;
  let applied = 0;
  return {
    start: (): number => ++started,
    /** Whether the answer of this load may be applied (and, if so, marks it applied). */
    accept: (ticket: number): boolean => {
      if (ticket < applied) return false;
      applied = ticket;
      return true;
    },
  };
}
