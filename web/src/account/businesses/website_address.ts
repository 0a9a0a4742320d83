// The business web site address as typed, and as the new-business dialog stores it.

export const INVALID_WEBSITE_MESSAGE = 'Enter a valid business website, such as yourbusiness.com.';

/**
 * The web address in `text`: an http(s) URL whose host has a dot, with "https://" put in front
 * when no scheme was typed; null for an empty text. Throws `message` for anything else.
 */
export function parse_web_address(text: string, message: string): URL | null {
  const trimmed = text.trim();
  if (trimmed === '') return null;
  const with_scheme = /^https?:\/\//i.test(trimmed) ? trimmed : `https://${trimmed}`;
  let url: URL;
  try {
    url = new URL(with_scheme);
  } catch {
    throw new Error(message);
  }
  if ((url.protocol !== 'http:' && url.protocol !== 'https:') || !url.hostname.includes('.')) {
    throw new Error(message);
  }
  return url;
}

/**
 * The address to store: empty for an empty text; otherwise the web address (see
 * parse_web_address) without a final "/". Throws the message to show for anything else.
 */
export function normalize_website_address(text: string): string {
  const url = parse_web_address(text, INVALID_WEBSITE_MESSAGE);
  return url ? url.toString().replace(/\/$/, '') : '';
}
