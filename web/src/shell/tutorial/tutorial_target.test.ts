import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { TutorialStep } from './tutorial_steps';
import { is_usable, is_visible, resolve_tutorial_target } from './tutorial_target';

// jsdom lays nothing out: an element has a box here unless it sits inside [data-no-box], as the
// sidebar of a narrow window does.
beforeEach(() => {
  vi.spyOn(Element.prototype, 'getClientRects').mockImplementation(function (this: Element) {
    return (this.closest('[data-no-box]') ? [] : [new DOMRect(0, 0, 10, 10)]) as unknown as DOMRectList;
  });
});

afterEach(() => {
  vi.restoreAllMocks();
  document.body.innerHTML = '';
});

function step(kind: TutorialStep['kind'], targetId: string, pageId = 'contacts'): TutorialStep {
  return { id: `${pageId}:x`, pageId, targetId, kind, title: '', description: '', safety: 'informational' };
}

const PAGE = `
  <aside data-sidebar>
    <section class="nav-group" data-tutorial-holds="nav-invoices nav-expenses">
      <button aria-expanded="false">Money</button>
    </section>
    <section class="nav-group" data-tutorial-holds="nav-contacts">
      <button aria-expanded="true">Customers</button>
      <ul><li><button data-tutorial-id="nav-contacts">Customers</button></li></ul>
    </section>
    <ul><li><button data-tutorial-id="nav-reports">Reports</button></li></ul>
  </aside>
  <header><select data-tutorial-id="mobile-page-picker" aria-label="Open Ostrabel page"></select></header>
  <fieldset data-tutorial-page="contacts">
    <header><p>PLUMBER</p><h1>Customers</h1></header>
    <button data-tutorial-id="new-contacts" style="display: none">first, hidden</button>
    <button data-tutorial-id="new-contacts">second, shown</button>
    <button data-tutorial-id="edit-contacts" disabled>Edit</button>
    <label data-tutorial-id="search-contacts"><input disabled /></label>
    <button data-tutorial-id="delete-contacts" style="visibility: hidden">Delete</button>
  </fieldset>
  <div inert><button data-tutorial-id="behind-dialog">Behind</button></div>`;

describe('resolve_tutorial_target', () => {
  it('points a page step at the heading of that page', () => {
    document.body.innerHTML = PAGE;
    expect(resolve_tutorial_target(step('page', 'page-contacts'))?.textContent).toBe('Customers');
    expect(resolve_tutorial_target(step('page', 'page-invoices', 'invoices'))).toBeNull();
  });

  it('takes the first visible mark, else the first one', () => {
    document.body.innerHTML = PAGE;
    expect(resolve_tutorial_target(step('control', 'new-contacts'))?.textContent).toBe('second, shown');
    expect(resolve_tutorial_target(step('control', 'delete-contacts'))?.textContent).toBe('Delete');
    expect(resolve_tutorial_target(step('control', 'nowhere'))).toBeNull();
  });

  it('points the way to a page in a closed section at the section’s title', () => {
    document.body.innerHTML = PAGE;
    expect(resolve_tutorial_target(step('navigation', 'nav-invoices'))?.textContent).toBe('Money');
    expect(resolve_tutorial_target(step('navigation', 'nav-contacts'))?.textContent).toBe('Customers');
    expect(resolve_tutorial_target(step('navigation', 'nav-reports'))?.textContent).toBe('Reports');
  });

  it('points the way at the page picker when the sidebar is hidden', () => {
    document.body.innerHTML = PAGE;
    document.querySelector('[data-sidebar]')!.setAttribute('data-no-box', '');
    for (const target of ['nav-invoices', 'nav-reports', 'nav-settings']) {
      expect(resolve_tutorial_target(step('navigation', target))?.getAttribute('data-tutorial-id')).toBe(
        'mobile-page-picker',
      );
    }
    document.querySelector('header')!.setAttribute('data-no-box', '');
    // Nothing visible at all: the mark itself, which shows nothing.
    expect(resolve_tutorial_target(step('navigation', 'nav-reports'))?.textContent).toBe('Reports');
    expect(resolve_tutorial_target(step('navigation', 'nav-invoices'))).toBeNull();
  });
});

describe('visible and usable', () => {
  it.each([
    ['[data-tutorial-id="new-contacts"]:not([style])', true, true],
    ['[data-tutorial-id="new-contacts"][style]', false, false],
    ['[data-tutorial-id="delete-contacts"]', false, false],
    ['[data-tutorial-id="edit-contacts"]', true, false],
    ['[data-tutorial-id="search-contacts"]', true, false],
    ['[data-tutorial-id="behind-dialog"]', true, false],
  ])('%s is visible %j and usable %j', (selector, visible, usable) => {
    document.body.innerHTML = PAGE;
    const element = document.querySelector(selector)!;
    expect(is_visible(element)).toBe(visible);
    expect(is_usable(element)).toBe(usable);
  });
});
