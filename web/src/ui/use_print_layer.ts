// The layer a printable view (a quote, an invoice, a payment statement) opens over the page.
import { useEffect, useEffectEvent, useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { is_top_modal_layer, open_modal_layer } from './modal_layers';

export interface PrintLayer {
  /** The view's outermost element, a child of <body>. */
  layer: RefObject<HTMLDivElement | null>;
  /** The toolbar above the document; its first button takes the focus when the view opens. */
  toolbar: RefObject<HTMLDivElement | null>;
}

/**
 * Opens a printable view as a layer of the page: while it is the top layer the rest of the page
 * is inert and Escape calls `on_close`. The view takes the focus while open and gives it back to
 * where it was when it closes.
 */
function usePrintLayer(on_close: () => void): PrintLayer {
  const layer = useRef<HTMLDivElement>(null);
  const toolbar = useRef<HTMLDivElement>(null);

  useLayoutEffect(() => {
    const element = layer.current;
    return element ? open_modal_layer(element) : undefined;
  }, []);

  // Read while the view first renders, before its toolbar takes the focus.
  const [opener] = useState<Element | null>(() => document.activeElement);
  useEffect(() => {
    toolbar.current?.querySelector('button')?.focus({ preventScroll: true });
    return () => {
      if (opener instanceof HTMLElement && opener !== document.body && opener.isConnected) {
        opener.focus({ preventScroll: true });
      }
    };
  }, [opener]);

  const on_key_down = useEffectEvent((event: KeyboardEvent) => {
    const element = layer.current;
    if (!element || event.defaultPrevented || !is_top_modal_layer(element)) return;
    if (event.key === 'Escape' && !event.isComposing) {
      event.preventDefault();
      on_close();
    }
  });
  useEffect(() => {
    const listener = (event: KeyboardEvent) => on_key_down(event);
    document.addEventListener('keydown', listener);
    return () => document.removeEventListener('keydown', listener);
  }, []);

  return { layer, toolbar };
}

export const use_print_layer = usePrintLayer;
