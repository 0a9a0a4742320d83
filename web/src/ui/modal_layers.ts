// While a dialog is open, everything on the page except that dialog is inert: it can be
// neither clicked, focused nor read by a screen reader, so nothing behind a dialog can
// navigate away from it and discard its draft. Dialogs sit directly under <body>; the top one
// (the most deeply nested, else the newest) is the only live layer, and closing it gives life
// back to the one below. A companion layer (a guide that points at controls inside dialogs)
// stays live beside the dialogs: it is never made inert, and dialogs leave its keys alone.

interface Layer {
  element: HTMLElement;
  /** How many dialogs it is opened from (0 for a dialog of the page itself). */
  depth: number;
  order: number;
}

const open_layers: Layer[] = [];
let opened = 0;
/** The elements this module made inert (others may have been inert already and stay so). */
const made_inert = new Set<Element>();
let watcher: MutationObserver | null = null;
const companions = new Set<Element>();
const change_listeners = new Set<() => void>();

function release_all(): void {
  for (const element of made_inert) element.removeAttribute('inert');
  made_inert.clear();
}

function top_layer(): HTMLElement | undefined {
  let top: Layer | undefined;
  for (const layer of open_layers) {
    if (!top || layer.depth > top.depth || (layer.depth === top.depth && layer.order > top.order)) top = layer;
  }
  return top?.element;
}

function apply_layers(): void {
  const top = top_layer();
  if (!top) {
    release_all();
    return;
  }
  for (const element of [...made_inert]) {
    if (element === top || companions.has(element) || !element.isConnected) {
      element.removeAttribute('inert');
      made_inert.delete(element);
    }
  }
  for (const child of Array.from(document.body.children)) {
    if (child === top || companions.has(child) || child.hasAttribute('inert')) continue;
    child.setAttribute('inert', '');
    made_inert.add(child);
  }
}

function watch_body(): void {
  if (watcher || typeof MutationObserver === 'undefined') return;
  // Whatever is added to the page while a dialog is open (another root, a notice) is behind it too.
  watcher = new MutationObserver(apply_layers);
  watcher.observe(document.body, { childList: true });
}

function stop_watching(): void {
  watcher?.disconnect();
  watcher = null;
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
 * called: it is never made inert, and dialogs leave the keys pressed inside it alone.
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
 * Opens `element` (a child of <body>) as a layer of the page until the returned function is
 * called; while it is the top layer, the rest of the page is inert.
 */
export function open_modal_layer(element: HTMLElement, depth = 0): () => void {
  const layer: Layer = { element, depth, order: (opened += 1) };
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
