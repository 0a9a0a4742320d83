// Whether the page shows something a refresh of the data underneath would disturb: an open
// dialog, a busy checkout, a form that marks itself, or a focused field.

const PROTECTED_ELEMENTS =
  '.modal-backdrop, [role="dialog"], dialog[open], [data-cloud-refresh-protected="true"], .commerce-page[aria-busy="true"], .commerce-return-form';
const EDITING_ELEMENTS = 'input, textarea, select, [contenteditable="true"]';

export function has_protected_ui(doc: Document): boolean {
  if (doc.querySelector(PROTECTED_ELEMENTS)) return true;
  const focused = doc.activeElement;
  return focused instanceof Element && focused.matches(EDITING_ELEMENTS);
}
