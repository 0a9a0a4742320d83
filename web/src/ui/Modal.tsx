import {
  createContext,
  useContext,
  useEffect,
  useEffectEvent,
  useId,
  useLayoutEffect,
  useRef,
  useState,
  type ReactNode,
} from 'react';
import { createPortal } from 'react-dom';
import { dialog_host, plain_effects } from './dialog_host';
import { wrapped_focus_target } from './focus_cycle';
import { in_companion_layer, is_top_modal_layer, open_modal_layer, top_modal_layer_depth } from './modal_layers';
import './ui.css';

export interface ModalProps {
  title: string;
  subtitle?: string;
  children?: ReactNode;
  onClose: () => void;
  /** Accessible name of the close button. */
  closeLabel?: string;
  /** While true, neither the close button, the backdrop nor Escape closes the dialog. */
  locked?: boolean;
  /** The small heading above the title; none when empty. */
  eyebrow?: string;
  /** The dialog's accessible name, when it is not its title. */
  ariaLabel?: string;
  /** A class of the card beside `modal-card`, for dialogs of another shape. */
  cardClassName?: string;
  /**
   * Opens on top of any dialog already open, however deep (a dialog of the whole window, such as
   * the search, opened over a page's dialog); else it is a layer of the dialogs it is inside of.
   */
  overOpenDialogs?: boolean;
}

/** How many dialogs the content is inside of. */
const ModalDepth = createContext(0);

function focus_if_possible(element: Element | null): void {
  if (element instanceof HTMLElement || element instanceof SVGElement) element.focus({ preventScroll: true });
}

/**
 * The dialog shell of every page: a backdrop over the page and a card with a close button.
 * While it is open the rest of the page is held off and the keyboard focus stays inside the card;
 * Escape closes it, and the focus returns to where it was before it opened. In a window drawn
 * without compositing the card opens alone in the lasting layer of dialogs, with no backdrop of
 * its own: the layer's blocker stands in for it (see dialog_host.ts).
 */
export function Modal({
  title,
  subtitle,
  children,
  onClose,
  closeLabel = 'Close',
  locked = false,
  eyebrow = 'OSTRABEL',
  ariaLabel,
  cardClassName,
  overOpenDialogs = false,
}: ModalProps) {
  const title_id = useId();
  const depth = useContext(ModalDepth);
  const backdrop = useRef<HTMLDivElement>(null);
  const card = useRef<HTMLElement>(null);
  // Read once, when the dialog opens: the window's drawing mode does not change.
  const [host] = useState<HTMLElement | null>(() => (plain_effects() ? dialog_host() : null));
  const layer_of = () => (host ? card.current : backdrop.current);
  // Read while the dialog first renders, before anything inside it takes the focus.
  const [opener] = useState<Element | null>(() => document.activeElement);
  const close = () => {
    if (!locked) onClose();
  };

  // Read once, when the dialog opens: a dialog opened over it later is above it anyway.
  const [over] = useState(overOpenDialogs);
  const on_outside_press = useEffectEvent(() => close());
  useLayoutEffect(() => {
    const layer = host ? card.current : backdrop.current;
    if (!layer) return undefined;
    const layer_depth = over ? Math.max(depth, top_modal_layer_depth() + 1) : depth;
    return open_modal_layer(layer, layer_depth, () => on_outside_press());
  }, [depth, over, host]);

  useEffect(() => {
    const element = card.current;
    // A field inside may already have taken the focus (autofocus); otherwise the card takes it.
    if (element && !element.contains(document.activeElement)) focus_if_possible(element);
    return () => {
      // On a real close this runs once the card has left the page; by then the page behind is
      // no longer held off and the opener can take the focus back.
      if (element?.isConnected) return;
      const active = document.activeElement;
      if (active && active !== document.body && active.isConnected) return;
      if (opener && opener !== document.body && opener.isConnected) focus_if_possible(opener);
    };
  }, [opener]);

  // Keys are heard on the whole document, so that they work even when the focus fell out of the
  // card (a pressed button that became disabled); only the newest dialog answers them.
  const on_key_down = useEffectEvent((event: KeyboardEvent) => {
    const layer = layer_of();
    const element = card.current;
    if (!layer || !element || event.defaultPrevented || !is_top_modal_layer(layer)) return;
    // Keys pressed in a guide kept live beside the dialog are the guide's own.
    if (in_companion_layer(event.target)) return;
    if (event.key === 'Escape' && !event.isComposing) {
      event.preventDefault();
      close();
    } else if (event.key === 'Tab') {
      const target = wrapped_focus_target(element, document.activeElement, event.shiftKey);
      if (target) {
        event.preventDefault();
        focus_if_possible(target);
      }
    }
  });
  useEffect(() => {
    const on_key_down_event = (event: KeyboardEvent) => on_key_down(event);
    document.addEventListener('keydown', on_key_down_event);
    return () => document.removeEventListener('keydown', on_key_down_event);
  }, []);

  const dialog = (
    <section
      className={cardClassName ? `modal-card ${cardClassName}` : 'modal-card'}
      role="dialog"
      aria-modal="true"
      aria-label={ariaLabel}
      aria-labelledby={ariaLabel ? undefined : title_id}
      tabIndex={-1}
      ref={card}
    >
      <button type="button" className="modal-close" aria-label={closeLabel} onClick={close} disabled={locked}>
        ×
      </button>
      {eyebrow ? <p className="eyebrow">{eyebrow}</p> : null}
      <h2 id={title_id}>{title}</h2>
      {subtitle ? <p className="modal-subtitle">{subtitle}</p> : null}
      <ModalDepth.Provider value={depth + 1}>{children}</ModalDepth.Provider>
    </section>
  );
  if (host) return createPortal(dialog, host);
  return createPortal(
    <div
      className="modal-backdrop"
      data-testid="modal-backdrop"
      ref={backdrop}
      onMouseDown={(event) => {
        // Only a press on the backdrop itself closes; presses inside the card do not.
        if (event.target === event.currentTarget) close();
      }}
    >
      {dialog}
    </div>,
    document.body,
  );
}
