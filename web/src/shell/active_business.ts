// Features mounted on every page (My Work, schedule reminders) follow the business chosen in
// the sidebar's switcher and open pages through the page selector, exactly as a user would,
// instead of reaching into the shell's state.
import { useSyncExternalStore } from 'react';
import { select_page_option } from './help/page_selector';

/** The business chosen in the switcher: its id (empty when none) and its option's text. */
export interface ActiveBusiness {
  id: string;
  name: string;
}

export const SWITCHER_SELECT = '.workspace-switcher select';

const NO_BUSINESS: ActiveBusiness = Object.freeze({ id: '', name: '' });

/** The switcher's selected business as the document shows it now. */
export function read_active_business(root: ParentNode = document): ActiveBusiness {
  const select = root.querySelector<HTMLSelectElement>(SWITCHER_SELECT);
  if (!select || select.value === '') return NO_BUSINESS;
  const option = select.selectedOptions[0];
  return { id: select.value, name: option?.textContent?.trim() ?? '' };
}

type Listener = () => void;

const listeners = new Set<Listener>();
let current: ActiveBusiness = NO_BUSINESS;
let observer: MutationObserver | null = null;
let frame: number | null = null;

const next_frame: (run: () => void) => number =
  typeof requestAnimationFrame === 'function'
    ? (run) => requestAnimationFrame(run)
    : (run) => window.setTimeout(run, 16);
const cancel_frame: (id: number) => void =
  typeof cancelAnimationFrame === 'function' ? (id) => cancelAnimationFrame(id) : (id) => window.clearTimeout(id);

// Only a new id or a new option text is news: every other change of the page is dropped here.
function reread(): void {
  frame = null;
  const seen = read_active_business();
  if (seen.id === current.id && seen.name === current.name) return;
  current = seen;
  for (const listener of [...listeners]) listener();
}

// Changes come in bursts (a page rebuilding): the switcher is read at most once per frame.
function schedule_reread(): void {
  if (frame === null) frame = next_frame(reread);
}

function start(): void {
  const seen = read_active_business();
  if (seen.id !== current.id || seen.name !== current.name) current = seen;
  observer = new MutationObserver(schedule_reread);
  observer.observe(document, { childList: true, subtree: true, characterData: true });
  document.addEventListener('change', schedule_reread, true);
}

function stop(): void {
  observer?.disconnect();
  observer = null;
  document.removeEventListener('change', schedule_reread, true);
  if (frame !== null) cancel_frame(frame);
  frame = null;
}

/**
 * Calls the listener whenever the switcher's business id or option text changes; one
 * observer of the document serves every follower. Answers the function that stops it.
 */
export function follow_active_business(listener: Listener): () => void {
  if (listeners.size === 0) start();
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
    if (listeners.size === 0) stop();
  };
}

function snapshot(): ActiveBusiness {
  // Before the first follower starts, the document is read directly (the same object is
  // answered while nothing changed).
  if (observer) return current;
  const seen = read_active_business();
  if (seen.id !== current.id || seen.name !== current.name) current = seen;
  return current;
}

/** The active business for a component, following the switcher. */
function useActiveBusiness(): ActiveBusiness {
  return useSyncExternalStore(follow_active_business, snapshot, () => NO_BUSINESS);
}

export const use_active_business = useActiveBusiness;

/**
 * Opens a page through the shell's page selector as a user's choice would. False when there
 * is no selector or it offers no such page.
 */
export function open_shell_page(page: string): boolean {
  return select_page_option(page);
}
