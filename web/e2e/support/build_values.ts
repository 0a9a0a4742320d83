// Build values of the page (web/.env), as the built page sees them.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const ENV_FILE = fileURLToPath(new URL('../../.env', import.meta.url));

export function buildValue(name: string): string {
  for (const line of readFileSync(ENV_FILE, 'utf8').split('\n')) {
    const match = /^\s*([A-Z0-9_]+)\s*=(.*)$/.exec(line);
    if (match && match[1] === name) return match[2].trim();
  }
  return '';
}

/** The public web site's origin the page was built with. */
export const PUBLIC_SITE_ORIGIN = buildValue('VITE_PUBLIC_SITE_ORIGIN').replace(/\/+$/, '');
