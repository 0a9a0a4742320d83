// Where dialogs open in a window drawn without compositing (the host marks the page with
// `plain-effects`). There every frame is painted in software, and three things each repaint the
// whole window: adding or removing a child of <body> (or anything fixed), making the page inert
// and clearing it again, and a shade over the page. So dialogs open in a layer that stays on the
// page for good, their cards placed absolutely inside it, and the page behind is held off by a
// blocker that stays too and is only switched to take the pointer: a dialog's open and close
// then repaint its card alone.

let host: HTMLDivElement | null = null;
let blocker: HTMLDivElement | null = null;
let on_blocker_press: (() => void) | null = null;

/** Whether the window draws without compositing, where dialogs open in the lasting layer. */
export function plain_effects(): boolean {
  return document.documentElement.classList.contains('plain-effects');
}

function attach(): { host: HTMLDivElement; blocker: HTMLDivElement } {
  if (!blocker) {
    blocker = document.createElement('div');
    blocker.className = 'modal-blocker';
    blocker.dataset.testid = 'modal-blocker';
    // A press on the page behind goes to the top dialog, as a press on its backdrop would.
    blocker.addEventListener('mousedown', () => on_blocker_press?.());
  }
  if (!host) {
    host = document.createElement('div');
    host.className = 'modal-host';
  }
  // Put back only if something took them off the page (a test's cleanup); else never moved.
  if (!blocker.isConnected) document.body.append(blocker);
  if (!host.isConnected) document.body.append(host);
  return { host, blocker };
}

/** The lasting layer the dialogs' cards open in, put on the page the first time it is asked for. */
export function dialog_host(): HTMLElement {
  return attach().host;
}

/** Puts the lasting layer and blocker on the page now, where the window draws without compositing. */
export function prepare_dialog_host(): void {
  if (plain_effects()) attach();
}

/** Whether `element` is the lasting layer's blocker. */
export function is_dialog_blocker(element: Element): boolean {
  return element === blocker;
}

/**
 * Switches the blocker over the page on, calling `on_press` on each press on it, or off (null).
 * Only whether it takes the pointer changes, which repaints nothing.
 */
export function block_page(on_press: (() => void) | null): void {
  on_blocker_press = on_press;
  if (on_press) attach().blocker.classList.add('blocking');
  else blocker?.classList.remove('blocking');
}
