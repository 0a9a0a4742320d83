// A save's outcome on a records screen (the form gone, the saved row in the list) goes on the
// screen in one commit, in the same task as the store's answer. Left to itself React renders
// state set after an await in a task of its own, and a frame, or the work the page starts next,
// could come first: in a window drawn without compositing every frame paints the whole window.
import { flushSync } from 'react-dom';

/** Runs `update` (state changes of the screen) and commits what it changed before answering. */
export function show_at_once<T>(update: () => T): T {
  return flushSync(update);
}
