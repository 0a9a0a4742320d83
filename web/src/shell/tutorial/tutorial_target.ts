// Finding what a tutorial step points at on the real page, and whether the user could use it.
import { BEHIND_DIALOG } from '../../ui/modal_layers';
import type { TutorialStep } from './tutorial_steps';

export const MOBILE_PAGE_PICKER = 'mobile-page-picker';

function css_value(text: string): string {
  return typeof CSS !== 'undefined' && typeof CSS.escape === 'function'
    ? CSS.escape(text)
    : text.replace(/["\\]/g, '\\$&');
}

/** Shown: not `display: none`, not `visibility: hidden`, and laid out in at least one box. */
export function is_visible(element: Element): boolean {
  const style = window.getComputedStyle(element);
  if (style.display === 'none' || style.visibility === 'hidden') return false;
  return element.getClientRects().length > 0;
}

/**
 * Usable: visible, not disabled, holding no disabled control, and not behind an open dialog
 * (a part of the page held off behind it takes no clicks).
 */
export function is_usable(element: Element): boolean {
  if (!is_visible(element)) return false;
  if ((element as HTMLButtonElement).disabled === true || element.matches(':disabled')) return false;
  if (element.querySelector(':disabled') !== null) return false;
  return element.closest(BEHIND_DIALOG) === null;
}

function marked(root: ParentNode, target: string): Element[] {
  return Array.from(root.querySelectorAll(`[data-tutorial-id="${css_value(target)}"]`));
}

function first_visible(elements: readonly Element[]): Element | null {
  return elements.find(is_visible) ?? elements[0] ?? null;
}

// The title of the closed navigation section that holds `target` (a section lists the marks
// of its items in `data-tutorial-holds`, even while they are not drawn).
function closed_section_title(root: ParentNode, target: string): Element | null {
  for (const section of Array.from(root.querySelectorAll(`[data-tutorial-holds~="${css_value(target)}"]`))) {
    const summary = section.querySelector(':scope > summary, :scope > [aria-expanded="false"]');
    const closed =
      summary !== null &&
      (summary.getAttribute('aria-expanded') === 'false' || (section instanceof HTMLDetailsElement && !section.open));
    if (closed && is_visible(summary)) return summary;
  }
  return null;
}

/** The element the step points at, or null when the page has none. */
export function resolve_tutorial_target(step: TutorialStep, root: ParentNode = document): Element | null {
  if (step.kind === 'page') {
    const area = root.querySelector(`[data-tutorial-page="${css_value(step.pageId)}"]`);
    return area?.querySelector('h1') ?? null;
  }
  const target = first_visible(marked(root, step.targetId));
  if (step.kind !== 'navigation' || (target !== null && is_visible(target))) return target;
  const section = closed_section_title(root, step.targetId);
  if (section) return section;
  const picker = marked(root, MOBILE_PAGE_PICKER).find(is_visible);
  return picker ?? target;
}
