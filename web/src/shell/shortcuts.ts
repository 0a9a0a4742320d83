// The two keyboard shortcuts that work anywhere in the window: Ctrl+K (⌘K) opens the global
// search, Ctrl+Shift+K (⌘⇧K) the page finder.

type KeyPress = Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'shiftKey' | 'altKey'>;

function with_command_key(event: KeyPress): boolean {
  return (event.ctrlKey || event.metaKey) && !event.altKey && event.key.toLowerCase() === 'k';
}

export function is_search_shortcut(event: KeyPress): boolean {
  return with_command_key(event) && !event.shiftKey;
}

export function is_page_finder_shortcut(event: KeyPress): boolean {
  return with_command_key(event) && event.shiftKey;
}
