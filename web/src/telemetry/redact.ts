// Free texts of an operational report, with everything that could identify a person or open an
// account taken out, and cut to a length.

const REPLACEMENTS: readonly [RegExp, string | ((match: string) => string)][] = [
  [/Bearer\s+[A-Za-z0-9._~-]+/gi, 'Bearer [redacted]'],
  [/eyJ[A-Za-z0-9_-]{20,}\.[A-Za-z0-9_-]{20,}\.[A-Za-z0-9_-]{10,}/g, '[redacted-jwt]'],
  [/\b[A-Z0-9._%+-]+@[A-Z0-9.-]+\.[A-Z]{2,}\b/gi, '[redacted-email]'],
  [/([?&](?:token|key|secret|password|authorization)=)[^&#\s]+/gi, '$1[redacted]'],
  // The payment provider's secret and restricted keys, and the backend's secret keys.
  [/\b(?:sk|rk)_(?:live|test)_[A-Za-z0-9]+/g, '[redacted-key]'],
  [/\bsb_secret_[A-Za-z0-9_-]+/g, '[redacted-key]'],
  [
    /https?:\/\/[^\s"'<>]+/g,
    (match) => {
      try {
        return `${new URL(match).origin}/[redacted-url]`;
      } catch {
        return '[redacted-url]';
      }
    },
  ],
  [
    /\b(?:access_token|refresh_token|password|authorization|api_key|client_secret)\s*[:=]\s*[^\s,;]+/gi,
    '[redacted-credential]',
  ],
];

function text_of(value: unknown): string {
  if (typeof value === 'string') return value;
  if (typeof value === 'number' || typeof value === 'boolean' || typeof value === 'bigint') return String(value);
  if (value === null || value === undefined) return '';
  try {
    return JSON.stringify(value) ?? '';
  } catch {
    return '';
  }
}

/** The value as text with secrets, addresses and links replaced by markers, cut to `limit` characters. */
export function redact_text(value: unknown, limit = 2000): string {
  let text = text_of(value);
  for (const [pattern, replacement] of REPLACEMENTS) {
    text = typeof replacement === 'string' ? text.replace(pattern, replacement) : text.replace(pattern, replacement);
  }
  return text.slice(0, limit);
}
