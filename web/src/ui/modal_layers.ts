// While a dialog is open, everything on the page except that dialog is held off: it can be
// neither clicked, focused nor read by a screen reader, so nothing behind a dialog can
// navigate away from it and discard its draft. The top dialog (the most deeply nested, else the
// newest) is the only live layer, and closing it gives life back to the one below. A companion
// layer (a guide that points at controls inside dialogs) stays live beside the dialogs: it is
// never held off, and dialogs leave its keys alone.
//
// What lies beside the top layer, and beside each element it is inside of up to <body>, is held
// off. Where the window is composited that is done with `inert`. Where it is drawn without
// compositing (see dialog_host.ts), `inert` would repaint the whole window twice per dialog, so
// the page behind is hidden from screen readers (`aria-hidden`) and marked instead: the blocker
// takes its clicks, the focus is brought back whenever it lands there, and a dialog beneath the
// top one takes no pointer.
import { block_page, dialog_host, is_dialog_blocker, plain_effects } from './dialog_host';
import { tab_stops } from './focus_cycle';

/** Matches what lies behind the top dialog (and anything inside of it). */
export const BEHIND_DIALOG = '[inert], [data-behind-dialog]';

interface Layer {
  element: HTMLElement;
  /** How many dialogs it is opened from (0 for a dialog of the page itself). */
  depth: number;
  order: number;
  /** Called on a press on the page behind the dialog. */
  on_outside_press?: () => void;
}

const open_layers: Layer[] = [];
let opened = 0;
/** The elements this module held off, with the attributes it set on each. */
const held_off = new Map<Element, string[]>();
let watcher: MutationObserver | null = null;
const companions = new Set<Element>();
const change_listeners = new Set<() => void>();

function release(element: Element): void {
  for (const name of held_off.get(element) ?? []) element.removeAttribute(name);
  held_off.delete(element);
}

function hold_off(element: Element, plain: boolean): void {
  if (held_off.has(element) || element.matches(BEHIND_DIALOG)) return;
  const names = plain ? ['data-behind-dialog'] : ['inert'];
  // An element hidden from screen readers already stays so once the dialog closes.
  if (plain && !element.hasAttribute('aria-hidden')) names.push('aria-hidden');
  for (const name of names) element.setAttribute(name, name === 'aria-hidden' ? 'true' : '');
  held_off.set(element, names);
}

function top_of_layers(): Layer | undefined {
  let top: Layer | undefined;
  for (const layer of open_layers) {
    if (!top || layer.depth > top.depth || (layer.depth === top.depth && layer.order > top.order)) top = layer;
  }
  return top;
}

function top_layer(): HTMLElement | undefined {
  return top_of_layers()?.element;
}

/** What the top layer leaves behind: the siblings of it and of each element it is inside of. */
function behind(top: HTMLElement): Set<Element> {
  const found = new Set<Element>();
  for (let node: Element = top; node !== document.body && node.parentElement; node = node.parentElement) {
    for (const sibling of Array.from(node.parentElement.children)) {
      if (sibling !== node && !companions.has(sibling) && !is_dialog_blocker(sibling)) found.add(sibling);
    }
  }
  return found;
}

function apply_layers(): void {
  const top = top_of_layers();
  const wanted = top ? behind(top.element) : new Set<Element>();
  for (const element of [...held_off.keys()]) if (!wanted.has(element)) release(element);
  const plain = plain_effects();
  for (const element of wanted) hold_off(element, plain);
  if (!plain) return;
  // The blocker stands in front of the page while the top layer is a dialog of the lasting layer.
  const press = top?.on_outside_press ?? (() => undefined);
  block_page(top && top.element.parentElement === dialog_host() ? press : null);
}

// Keeps the focus out of what lies behind the top layer, where nothing there is inert: it goes
// back to where it came from, else into the top layer.
function on_focus_in(event: FocusEvent): void {
  const top = top_layer();
  const target = event.target;
  if (!top || !(target instanceof Element) || !target.closest('[data-behind-dialog]')) return;
  const back =
    event.relatedTarget instanceof HTMLElement && top.contains(event.relatedTarget) ? event.relatedTarget : null;
  (back ?? tab_stops(top)[0] ?? top).focus({ preventScroll: true });
}

function watch_body(): void {
  if (watcher || typeof MutationObserver === 'undefined') return;
  // Whatever is added to the page while a dialog is open (another root, a notice) is behind it too.
  watcher = new MutationObserver(apply_layers);
  watcher.observe(document.body, { childList: true });
  document.addEventListener('focusin', on_focus_in, true);
}

function stop_watching(): void {
  watcher?.disconnect();
  watcher = null;
  document.removeEventListener('focusin', on_focus_in, true);
}

function layers_changed(): void {
  for (const listener of [...change_listeners]) listener();
}

/** Whether any dialog is open. */
export function has_open_modal_layer(): boolean {
  return open_layers.length > 0;
}

/** How many dialogs deep the top open dialog is (-1 when none is open). */
export function top_modal_layer_depth(): number {
  return open_layers.reduce((deepest, layer) => Math.max(deepest, layer.depth), -1);
}

/** Calls `listener` whenever a dialog opens or closes, until the returned function is called. */
export function watch_modal_layers(listener: () => void): () => void {
  change_listeners.add(listener);
  return () => {
    change_listeners.delete(listener);
  };
}

/**
 * Keeps `element` (a child of <body>) live beside open dialogs until the returned function is
 * called: it is never held off, and dialogs leave the keys pressed inside it alone.
 */
export function keep_beside_modal_layers(element: HTMLElement): () => void {
  companions.add(element);
  apply_layers();
  let released = false;
  return () => {
    if (released) return;
    released = true;
    companions.delete(element);
    apply_layers();
  };
}

/** Whether `node` lies inside a layer kept live beside the dialogs. */
export function in_companion_layer(node: EventTarget | null): boolean {
  if (!(node instanceof Node)) return false;
  for (const companion of companions) if (companion.contains(node)) return true;
  return false;
}

/** Whether `layer` is the top open dialog, the one that answers the keyboard. */
export function is_top_modal_layer(layer: HTMLElement): boolean {
  return top_layer() === layer;
}

/**
 * Opens `element` (a child of <body>, or a card of the lasting layer) as a layer of the page
 * until the returned function is called; while it is the top layer, the rest of the page is held
 * off, and a press on the blocker in front of it calls `on_outside_press`.
 */
export function open_modal_layer(element: HTMLElement, depth = 0, on_outside_press?: () => void): () => void {
  const layer: Layer = { element, depth, order: (opened += 1), on_outside_press };
  open_layers.push(layer);
  apply_layers();
  watch_body();
  layers_changed();
  let closed = false;
  return () => {
    if (closed) return;
    closed = true;
    const index = open_layers.indexOf(layer);
    if (index >= 0) open_layers.splice(index, 1);
    if (open_layers.length === 0) stop_watching();
    apply_layers();
    layers_changed();
  };
}
