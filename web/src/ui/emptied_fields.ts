// Text fields that editing empties, made like fields never typed in, where the window draws
// without compositing (the host marks the page with `plain-effects`, see dialog_host.ts).
//
// When editing takes a field's last character away, the web view's editor leaves a line-break
// placeholder in the field with the caret on it, and the next character typed takes it out. Taking
// out the node that holds the caret makes the engine lay out the whole page afresh, which without
// compositing repaints the whole window: the emptying's frame, and the next character's too. A
// field whose value is written from a script holds its text alone, and an empty one nothing; so
// the emptied field's value is written again, a character and then nothing, while the emptying is
// handled (its frame repaints the whole window anyway). The next character typed then only adds
// its text, and repaints the field. The editor's undo history stays; since writing a value ends the
// step being typed, what is typed after an emptying is an undo step of its own.

import { plain_effects } from './dialog_host';

// The kinds of <input> whose text is edited in place; the others have no such editor, or would
// turn the character written into nothing.
const EDITED_TYPES = new Set(['text', 'search', 'email', 'url', 'tel', 'password']);

function edited_text(target: EventTarget | null): target is HTMLInputElement | HTMLTextAreaElement {
  return target instanceof HTMLTextAreaElement || (target instanceof HTMLInputElement && EDITED_TYPES.has(target.type));
}

/** Makes the field an `input` event left empty like a field never typed in (see above). */
export function renew_if_emptied(event: Event): void {
  const field = event.target;
  if (!edited_text(field) || field.value !== '' || (event as InputEvent).isComposing || !plain_effects()) return;
  // The element's own value setter, past anything the page put on the field: the page hears the
  // emptying as the editor made it.
  const prototype = field instanceof HTMLInputElement ? HTMLInputElement.prototype : HTMLTextAreaElement.prototype;
  Reflect.set(prototype, 'value', 'x', field);
  Reflect.set(prototype, 'value', '', field);
}

/** Renews every text field of `document` that editing empties; answers how to stop. */
export function renew_emptied_fields(document: Document): () => void {
  document.addEventListener('input', renew_if_emptied, true);
  return () => document.removeEventListener('input', renew_if_emptied, true);
}
