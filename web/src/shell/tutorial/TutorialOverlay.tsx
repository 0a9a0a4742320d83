// Tutorial Mode on the real screens: a layer over the window that frames the current step's
// control and points at it, and a card that explains it. The layer lets every click through to
// the page; only the card takes clicks. It stays live beside open dialogs (their forms hold
// steps of the tour), and it never leaves a page while a dialog is open: the tour goes on to
// another page once the dialog has closed, so nothing typed there is lost.
import {
  useEffect,
  useEffectEvent,
  useId,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent,
} from 'react';
import { createPortal } from 'react-dom';
import type { ModuleDefinition } from '../../data/catalogue/types';
import { has_open_modal_layer, keep_beside_modal_layers, watch_modal_layers } from '../../ui/modal_layers';
import {
  TUTORIAL_OFF_EVENT,
  TUTORIAL_PREFERENCE_CHANGED_EVENT,
  TUTORIAL_RESTART_EVENT,
  TUTORIAL_RESUME_EVENT,
  TUTORIAL_START_EVENT,
} from './tutorial_events';
import { scroll_block, tutorial_layout, type TutorialLayout } from './tutorial_layout';
import {
  current_step_index,
  exit_tutorial,
  follow_page_change,
  next_step,
  previous_step,
  settled_step,
  skip_step,
  start_tutorial,
  turn_tutorial_off,
  type TutorialMove,
  type TutorialStart,
} from './tutorial_moves';
import { read_tutorial_state, write_tutorial_state, type TutorialScope, type TutorialState } from './tutorial_state';
import { build_tutorial_steps, type TutorialStep } from './tutorial_steps';
import { is_usable, is_visible, resolve_tutorial_target } from './tutorial_target';
import './tutorial.css';

export interface TutorialOverlayProps {
  currentPage: string;
  modules: readonly ModuleDefinition[];
  globalPages: readonly string[];
  navigate: (page: string) => void;
  scope: TutorialScope;
}

interface Highlight {
  layout: TutorialLayout | null;
  unavailable: boolean;
}

const RISKY = new Set(['destructive', 'sensitive', 'billing', 'external-provider']);
const WATCHED_ATTRIBUTES = ['open', 'style', 'class', 'disabled', 'inert', 'data-behind-dialog'];
const START_EVENTS: readonly (readonly [string, TutorialStart])[] = [
  [TUTORIAL_START_EVENT, 'start'],
  [TUTORIAL_RESUME_EVENT, 'resume'],
  [TUTORIAL_RESTART_EVENT, 'restart'],
];

function same_highlight(a: Highlight, b: Highlight): boolean {
  return a.unavailable === b.unavailable && JSON.stringify(a.layout) === JSON.stringify(b.layout);
}

function focus_quietly(element: Element | null): void {
  if (element instanceof HTMLElement && element.isConnected) element.focus({ preventScroll: true });
}

function target_ready(step: TutorialStep): boolean {
  const target = resolve_tutorial_target(step);
  return target !== null && is_usable(target);
}

export function TutorialOverlay({ currentPage, modules, globalPages, navigate, scope }: TutorialOverlayProps) {
  const steps = useMemo(() => build_tutorial_steps(modules, globalPages), [modules, globalPages]);
  const [state, set_state] = useState<TutorialState>(() => read_tutorial_state(scope));
  const [highlight, set_highlight] = useState<Highlight>({ layout: null, unavailable: false });
  const layer = useRef<HTMLDivElement>(null);
  const card = useRef<HTMLElement>(null);
  const remembered_focus = useRef<Element | null>(null);
  const waiting_page = useRef<string | null>(null);
  const seen_page = useRef(currentPage);
  const scrolled = useRef<{ step: string; target: Element } | null>(null);
  const title_id = useId();

  const index = current_step_index(state, steps);
  const step = index >= 0 ? steps[index] : undefined;
  const showing = state.enabled && step !== undefined;

  const save = (next: TutorialState) => {
    write_tutorial_state(scope, next);
    set_state(next);
    window.dispatchEvent(new Event(TUTORIAL_PREFERENCE_CHANGED_EVENT));
  };

  // Opens a page for the tour, or, while a dialog is open, once it has closed.
  const open_page = (page: string) => {
    if (has_open_modal_layer()) waiting_page.current = page;
    else navigate(page);
  };

  const apply = (move: TutorialMove) => {
    save(move.state);
    if (move.navigateTo !== undefined) open_page(move.navigateTo);
    if (move.ended) {
      waiting_page.current = null;
      focus_quietly(remembered_focus.current);
      remembered_focus.current = null;
    }
  };

  const on_start = useEffectEvent((how: TutorialStart) => {
    if (!state.enabled) remembered_focus.current = document.activeElement;
    apply(start_tutorial(state, steps, how, currentPage));
  });
  const on_off = useEffectEvent(() => apply(turn_tutorial_off(state)));
  useEffect(() => {
    const listeners = START_EVENTS.map(([name, how]) => [name, () => on_start(how)] as const);
    const off = () => on_off();
    for (const [name, listener] of listeners) window.addEventListener(name, listener);
    window.addEventListener(TUTORIAL_OFF_EVENT, off);
    return () => {
      for (const [name, listener] of listeners) window.removeEventListener(name, listener);
      window.removeEventListener(TUTORIAL_OFF_EVENT, off);
    };
  }, []);

  const on_layers_changed = useEffectEvent(() => {
    const page = waiting_page.current;
    if (page === null || has_open_modal_layer()) return;
    waiting_page.current = null;
    navigate(page);
  });
  useEffect(() => watch_modal_layers(() => queueMicrotask(() => on_layers_changed())), []);

  // A stored step the list no longer has (the business's tools changed) gives way to the first
  // step of the current page; on the first display the tour opens its step's page.
  const on_first_display = useEffectEvent(() => {
    if (!state.enabled || steps.length === 0) return;
    const settled = settled_step(state, steps, currentPage);
    if (settled && settled.id !== state.stepId) save({ ...state, stepId: settled.id });
    if (settled && settled.pageId !== currentPage) open_page(settled.pageId);
  });
  useEffect(() => on_first_display(), []);

  const on_steps_changed = useEffectEvent(() => {
    if (!state.enabled || steps.length === 0 || steps.some((candidate) => candidate.id === state.stepId)) return;
    const settled = settled_step(state, steps, currentPage);
    if (settled) save({ ...state, stepId: settled.id });
  });
  useEffect(() => on_steps_changed(), [steps]);

  // The user opened another page: the tour follows to that page's first step.
  const on_page_changed = useEffectEvent(() => {
    waiting_page.current = null;
    if (!state.enabled) return;
    const followed = follow_page_change(state, steps, currentPage);
    if (followed) save(followed);
  });
  useEffect(() => {
    if (seen_page.current === currentPage) return;
    seen_page.current = currentPage;
    on_page_changed();
  }, [currentPage]);

  const measure = useEffectEvent(() => {
    if (!showing || step === undefined) return;
    const target = resolve_tutorial_target(step);
    let next: Highlight = { layout: null, unavailable: true };
    if (target !== null && is_visible(target)) {
      const viewport = { width: window.innerWidth, height: window.innerHeight };
      const last = scrolled.current;
      if (last === null || last.step !== step.id || last.target !== target) {
        scrolled.current = { step: step.id, target };
        target.scrollIntoView?.({ block: scroll_block(viewport), inline: 'nearest' });
      }
      const box = target.getBoundingClientRect();
      next = {
        layout: tutorial_layout({ top: box.top, left: box.left, width: box.width, height: box.height }, viewport),
        unavailable: !is_usable(target),
      };
    }
    set_highlight((before) => (same_highlight(before, next) ? before : next));
  });

  // Measured again on any change of the page, on resize and on scroll, at most once a frame.
  useEffect(() => {
    if (!showing) return undefined;
    let frame = 0;
    const schedule = () => {
      if (frame === 0) {
        frame = requestAnimationFrame(() => {
          frame = 0;
          measure();
        });
      }
    };
    const observer = new MutationObserver((records) => {
      const own = layer.current;
      if (records.some((record) => !own?.contains(record.target))) schedule();
    });
    observer.observe(document.body, {
      subtree: true,
      childList: true,
      attributes: true,
      attributeFilter: WATCHED_ATTRIBUTES,
    });
    window.addEventListener('resize', schedule);
    window.addEventListener('scroll', schedule, true);
    schedule();
    return () => {
      observer.disconnect();
      window.removeEventListener('resize', schedule);
      window.removeEventListener('scroll', schedule, true);
      cancelAnimationFrame(frame);
    };
  }, [showing, state.stepId, currentPage]);

  useLayoutEffect(() => {
    const element = layer.current;
    return showing && element ? keep_beside_modal_layers(element) : undefined;
  }, [showing]);

  // The card takes the focus at every step.
  useEffect(() => {
    if (showing) focus_quietly(card.current);
  }, [showing, state.stepId]);

  if (!showing || step === undefined) return null;

  const last = index === steps.length - 1;
  const on_card_key = (event: KeyboardEvent<HTMLElement>) => {
    if (event.key === 'Escape' && !event.nativeEvent.isComposing) {
      event.preventDefault();
      apply(exit_tutorial(state));
    }
  };

  return createPortal(
    <div className="tutorial-layer" ref={layer}>
      {highlight.layout ? (
        <>
          <div
            className="tutorial-frame"
            aria-hidden="true"
            style={{
              top: highlight.layout.frame.top,
              left: highlight.layout.frame.left,
              width: highlight.layout.frame.width,
              height: highlight.layout.frame.height,
            }}
          />
          <div
            className="tutorial-arrow"
            aria-hidden="true"
            style={{ top: highlight.layout.arrow.top, left: highlight.layout.arrow.left }}
          >
            ⬇
          </div>
        </>
      ) : null}
      <section
        className={`tutorial-card ${highlight.layout?.card === 'top' ? 'at-top' : 'at-corner'}`}
        role="dialog"
        aria-modal="false"
        aria-labelledby={title_id}
        tabIndex={-1}
        ref={card}
        onKeyDown={on_card_key}
      >
        <div className="tutorial-card-head">
          <p className="tutorial-count">{`TUTORIAL MODE · ${index + 1} OF ${steps.length}`}</p>
          <button
            type="button"
            className="tutorial-close"
            aria-label="Exit tutorial"
            onClick={() => apply(exit_tutorial(state))}
          >
            ×
          </button>
        </div>
        <h2 id={title_id}>{step.title}</h2>
        <p>{step.description}</p>
        {highlight.unavailable ? (
          <p className="tutorial-note" role="status">
            This control is currently unavailable. It may need a record, required fields, workspace access or a provider
            connection. Next goes on to the next step that is there.
          </p>
        ) : null}
        {RISKY.has(step.safety) ? (
          <p className="tutorial-note tutorial-caution">
            Explanation only. Select Next to continue the tutorial. You do not need to click this control; using it
            separately follows the normal review and confirmation steps.
          </p>
        ) : null}
        <div className="tutorial-actions">
          <button
            type="button"
            className="button-ghost"
            disabled={index === 0}
            onClick={() => apply(previous_step(state, steps, currentPage, target_ready))}
          >
            Back
          </button>
          <button
            type="button"
            className="button-ghost"
            onClick={() => apply(skip_step(state, steps, currentPage, target_ready))}
          >
            Skip this step
          </button>
          <button
            type="button"
            className="button-primary"
            // The control as it stands now, not as last measured: a dialog opened since may hide it.
            onClick={() => apply(next_step(state, steps, !target_ready(step), currentPage, target_ready))}
          >
            {last ? 'Finish' : 'Next'}
          </button>
        </div>
        <button type="button" className="tutorial-off" onClick={() => apply(turn_tutorial_off(state))}>
          Turn tutorial off
        </button>
      </section>
    </div>,
    document.body,
  );
}
