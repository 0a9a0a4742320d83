/**
 * The message of an error a library threw (better-sqlite3, Node itself). Each test file runs in a
 * context of its own, while Node's libraries make their errors in Node's, where `Error` is
 * another object: `instanceof Error` does not know them, so any thrown object with a message is
 * taken as an error.
 */
export function library_text(error: unknown): string {
  if (typeof error === 'object' && error !== null && 'message' in error && typeof error.message === 'string') {
    return error.message;
  }
  return String(error);
}
