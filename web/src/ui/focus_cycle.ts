// Keyboard focus inside a dialog: Tab and Shift+Tab go round its controls and never leave it.

const FOCUSABLE = [
  'a[href]',
  'area[href]',
  'button',
  'input:not([type="hidden"])',
  'select',
  'textarea',
  'iframe',
  'summary',
  '[contenteditable=""]',
  '[contenteditable="true"]',
  '[tabindex]',
].join(', ');

function reachable(element: HTMLElement): boolean {
  if (element.tabIndex < 0) return false;
  if ((element as HTMLButtonElement).disabled) return false;
  if (element.closest('[hidden], [inert], fieldset:disabled')) return false;
  // Inside a closed disclosure only its summary can take the focus.
  const closed = element.closest('details:not([open])');
  if (closed && !(element.tagName === 'SUMMARY' && element.parentElement === closed)) return false;
  return true;
}

/** The controls of `container` that Tab reaches, in document order. */
export function tab_stops(container: HTMLElement): HTMLElement[] {
  return Array.from(container.querySelectorAll<HTMLElement>(FOCUSABLE)).filter(reachable);
}

/**
 * Where Tab (or Shift+Tab when `backwards`) must send the focus so that it stays inside
 * `container`, or null when the browser's own move already does.
 */
export function wrapped_focus_target(
  container: HTMLElement,
  active: Element | null,
  backwards: boolean,
): HTMLElement | null {
  const stops = tab_stops(container);
  if (stops.length === 0) return container;
  const first = stops[0];
  const last = stops[stops.length - 1];
  const inside = active !== null && container.contains(active);
  if (!inside) return backwards ? last : first;
  if (backwards && (active === first || active === container)) return last;
  if (!backwards && active === last) return first;
  return null;
}
