// A note one screen leaves in this window's sessionStorage for another screen to take.
// Storage that cannot be used holds no note: leaving one does nothing, reading finds none.

/** Leaves the value under the key as JSON text. */
export function leave_handoff(key: string, value: unknown): void {
  try {
    sessionStorage.setItem(key, JSON.stringify(value));
  } catch {
    // Without storage the target screen opens as if no note were left.
  }
}

export function forget_handoff(key: string): void {
  try {
    sessionStorage.removeItem(key);
  } catch {
    // Unreadable storage holds no note.
  }
}

/**
 * The parsed note under the key (any JSON value, null included), or undefined when there is
 * none. A note that does not parse is removed.
 */
export function read_handoff(key: string): unknown {
  let text: string | null;
  try {
    text = sessionStorage.getItem(key);
  } catch {
    return undefined;
  }
  if (text === null) return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    forget_handoff(key);
    return undefined;
  }
}
