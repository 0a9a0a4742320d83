// While a dialog is open, everything on the page except that dialog is inert: it can be
// neither clicked, focused nor read by a screen reader, so nothing behind a dialog can
// navigate away from it and discard its draft. Dialogs sit directly under <body>; the top one
// (the most deeply nested, else the newest) is the only live layer, and closing it gives life
// back to the one below.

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
    if (element === top || !element.isConnected) {
      element.removeAttribute('inert');
      made_inert.delete(element);
    }
  }
  for (const child of Array.from(document.body.children)) {
    if (child === top || child.hasAttribute('inert')) continue;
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
  let closed = false;
  return () => {
    if (closed) return;
    closed = true;
    const index = open_layers.indexOf(layer);
    if (index >= 0) open_layers.splice(index, 1);
    if (open_layers.length === 0) stop_watching();
    apply_layers();
  };
}
