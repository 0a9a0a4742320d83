// The sentence to show for a failed operation: the error's message (the page's own errors
// and the host's plain message strings), else the given fallback.

export function failure_message(error: unknown, fallback = ''): string {
  if (error instanceof Error) return error.message || fallback;
  return typeof error === 'string' && error !== '' ? error : fallback;
}
