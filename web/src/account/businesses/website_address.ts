// The business web site address typed in the new-business dialog.

export const INVALID_WEBSITE_MESSAGE = 'Enter a valid business website, such as yourbusiness.com.';

/**
 * The address to store: empty for an empty text; otherwise an http(s) URL whose host has a
 * dot, with "https://" put in front when no scheme was typed and without a final "/".
 * Throws the message to show for anything else.
 */
export function normalize_website_address(text: string): string {
  const trimmed = text.trim();
  if (trimmed === '') return '';
  const with_scheme = /^https?:\/\//i.test(trimmed) ? trimmed : `https://${trimmed}`;
  let url: URL;
  try {
    url = new URL(with_scheme);
  } catch {
    throw new Error(INVALID_WEBSITE_MESSAGE);
  }
  if ((url.protocol !== 'http:' && url.protocol !== 'https:') || !url.hostname.includes('.')) {
    throw new Error(INVALID_WEBSITE_MESSAGE);
  }
  return url.toString().replace(/\/$/, '');
}
