import { afterEach, describe, expect, it } from 'vitest';
import { tab_stops, wrapped_focus_target } from './focus_cycle';

function card(html: string): HTMLElement {
  const element = document.createElement('section');
  element.tabIndex = -1;
  element.innerHTML = html;
  document.body.append(element);
  return element;
}

afterEach(() => {
  document.body.innerHTML = '';
});

describe('tab_stops', () => {
  it.each([
    ['a link with an address', '<a href="#x">go</a>', ['go']],
    ['a link without one', '<a>go</a>', []],
    ['a disabled button', '<button disabled>no</button><button>yes</button>', ['yes']],
    ['a hidden input', '<input type="hidden" aria-label="h"><input aria-label="shown">', ['shown']],
    ['an element taken out of the tab order', '<button tabindex="-1">out</button><span tabindex="0">in</span>', ['in']],
    ['a closed disclosure', '<details><summary>More</summary><input aria-label="folded"></details>', ['More']],
    [
      'an open disclosure',
      '<details open><summary>More</summary><input aria-label="unfolded"></details>',
      ['More', 'unfolded'],
    ],
    [
      'a disabled field set',
      '<fieldset disabled><input aria-label="locked"></fieldset><textarea aria-label="note"></textarea>',
      ['note'],
    ],
    ['a hidden part', '<div hidden><button>gone</button></div><select aria-label="pick"></select>', ['pick']],
  ])('%s', (_, html, expected) => {
    const names = tab_stops(card(html)).map((element) => element.getAttribute('aria-label') ?? element.textContent);
    expect(names).toEqual(expected);
  });
});

describe('wrapped_focus_target', () => {
  it('goes round at both ends and leaves the middle to the browser', () => {
    const element = card('<button>one</button><button>two</button><button>three</button>');
    const [one, two, three] = tab_stops(element);
    expect(wrapped_focus_target(element, three, false)).toBe(one);
    expect(wrapped_focus_target(element, one, true)).toBe(three);
    expect(wrapped_focus_target(element, element, true)).toBe(three);
    expect(wrapped_focus_target(element, two, false)).toBeNull();
    expect(wrapped_focus_target(element, two, true)).toBeNull();
    expect(wrapped_focus_target(element, element, false)).toBeNull();
  });

  it('brings a focus that is outside back in', () => {
    const element = card('<button>one</button><button>two</button>');
    const [one, two] = tab_stops(element);
    expect(wrapped_focus_target(element, document.body, false)).toBe(one);
    expect(wrapped_focus_target(element, null, true)).toBe(two);
  });

  it('keeps the focus on a card with nothing to focus', () => {
    const element = card('<p>Only text.</p>');
    expect(wrapped_focus_target(element, element, false)).toBe(element);
  });
});
