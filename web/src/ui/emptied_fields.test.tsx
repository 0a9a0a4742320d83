// Text fields emptied through editing, written afresh where the window draws without compositing,
// while the page still hears each emptying and each character as typed.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { renew_emptied_fields } from './emptied_fields';
import { SearchField } from './SearchField';

let stop: () => void;

beforeEach(() => {
  document.documentElement.classList.add('plain-effects');
  stop = renew_emptied_fields(document);
});

afterEach(() => {
  stop();
  cleanup();
  vi.restoreAllMocks();
  document.documentElement.classList.remove('plain-effects');
});

// The values written to fields of `tag` through the element's own setter while `act` runs.
function writes_during(tag: 'input' | 'textarea', act: () => void): string[] {
  const prototype = tag === 'input' ? HTMLInputElement.prototype : HTMLTextAreaElement.prototype;
  const spy = vi.spyOn(prototype, 'value', 'set');
  act();
  const written = spy.mock.calls.map(([value]) => value);
  spy.mockRestore();
  return written;
}

// A field holding `before`, emptied or edited to `after` as the editor does it: the value changed,
// then an `input` event.
function edit(field: HTMLInputElement | HTMLTextAreaElement, after: string, init: InputEventInit = {}) {
  const prototype = field instanceof HTMLInputElement ? HTMLInputElement.prototype : HTMLTextAreaElement.prototype;
  Object.getOwnPropertyDescriptor(prototype, 'value')!.set!.call(field, after);
  field.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'deleteContentBackward', ...init }));
}

describe('a text field emptied through editing', () => {
  it.each([
    // what, markup, value after the edit, event, page drawn plain, values written afresh
    ['a text field emptied is written afresh', '<input type="text" value="c">', '', {}, true, ['x', '']],
    ['a search field emptied is written afresh', '<input type="search" value="c">', '', {}, true, ['x', '']],
    ['an e-mail field emptied is written afresh', '<input type="email" value="c">', '', {}, true, ['x', '']],
    ['a password field emptied is written afresh', '<input type="password" value="c">', '', {}, true, ['x', '']],
    ['a text area emptied is written afresh', '<textarea>c</textarea>', '', {}, true, ['x', '']],
    ['a text field left with a character is left alone', '<input type="text" value="cu">', 'c', {}, true, []],
    [
      'a text field emptied while composing is left alone',
      '<input type="text" value="c">',
      '',
      { isComposing: true },
      true,
      [],
    ],
    [
      'a text field emptied in a window drawn with compositing is left alone',
      '<input type="text" value="c">',
      '',
      {},
      false,
      [],
    ],
    ['a number field emptied is left alone', '<input type="number" value="1">', '', {}, true, []],
    ['a date field emptied is left alone', '<input type="date" value="2026-01-02">', '', {}, true, []],
  ])('%s', (_what, markup, after, init, plain, written) => {
    if (!plain) document.documentElement.classList.remove('plain-effects');
    document.body.innerHTML = markup;
    const field = document.body.firstElementChild as HTMLInputElement | HTMLTextAreaElement;
    const tag = field instanceof HTMLInputElement ? 'input' : 'textarea';
    const all_writes = writes_during(tag, () => edit(field, after, init));
    // The first write is the edit's own.
    expect(all_writes.slice(1)).toEqual(written);
    expect(field.value).toBe(after);
    document.body.innerHTML = '';
  });

  it('is not written afresh once the renewal is stopped', () => {
    stop();
    document.body.innerHTML = '<input type="search" value="c">';
    const field = document.body.firstElementChild as HTMLInputElement;
    expect(writes_during('input', () => edit(field, ''))).toEqual(['']);
    document.body.innerHTML = '';
  });
});

// A field the page keeps the value of, showing what the page holds.
function KeptField() {
  const [value, set_value] = useState('');
  return (
    <>
      <SearchField value={value} onChange={set_value} placeholder="Search customers" label="Search customers" />
      <p data-testid="held">{`held: "${value}"`}</p>
    </>
  );
}

describe('a field the page keeps the value of, emptied through editing', () => {
  it('tells the page of the emptying and of each character typed after it', async () => {
    const user = userEvent.setup();
    render(<KeptField />);
    const field = screen.getByRole('searchbox', { name: 'Search customers' });
    await user.type(field, 'cu');
    expect(screen.getByTestId('held')).toHaveTextContent('held: "cu"');

    const written = vi.spyOn(HTMLInputElement.prototype, 'value', 'set');
    await user.keyboard('{Backspace}{Backspace}');
    expect(written.mock.calls.map(([value]) => value)).toContain('x');
    written.mockRestore();
    expect(field).toHaveValue('');
    expect(screen.getByTestId('held')).toHaveTextContent('held: ""');
    expect(field).toHaveAttribute('placeholder', 'Search customers');

    await user.type(field, 'c');
    expect(field).toHaveValue('c');
    expect(screen.getByTestId('held')).toHaveTextContent('held: "c"');

    await user.clear(field);
    expect(field).toHaveValue('');
    expect(screen.getByTestId('held')).toHaveTextContent('held: ""');
    await user.type(field, 'cus');
    expect(screen.getByTestId('held')).toHaveTextContent('held: "cus"');
  });
});
