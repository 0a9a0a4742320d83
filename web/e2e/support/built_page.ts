// The built page (web/dist) as files to serve: the same path fallback as the desktop host,
// so a route such as /reports answers index.html.
import { existsSync, readFileSync, statSync } from 'node:fs';
import { extname, join, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

export const DIST_DIR = resolve(fileURLToPath(new URL('../../dist', import.meta.url)));

const CONTENT_TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.webp': 'image/webp',
  '.ico': 'image/x-icon',
  '.txt': 'text/plain; charset=utf-8',
  '.xml': 'application/xml',
  '.woff2': 'font/woff2',
  '.mp4': 'video/mp4',
};

export interface BuiltFile {
  status: number;
  contentType: string;
  body: Buffer;
}

export function assert_page_built(): void {
  if (!existsSync(join(DIST_DIR, 'index.html'))) {
    throw new Error(`The page is not built: ${DIST_DIR}/index.html is missing. Run "npm run build" in web/ first.`);
  }
}

function file_at(path: string): string | null {
  const full = resolve(DIST_DIR, `.${path}`);
  if (full !== DIST_DIR && !full.startsWith(DIST_DIR + sep)) return null;
  return existsSync(full) && statSync(full).isFile() ? full : null;
}

/** The file for a URL path: the file itself, else index.html for page routes, else 404. */
export function built_file(url_path: string): BuiltFile {
  let path: string;
  try {
    path = decodeURIComponent(url_path.split('?')[0].split('#')[0]);
  } catch {
    return { status: 400, contentType: 'text/plain', body: Buffer.from('Bad request') };
  }
  const found = file_at(path === '/' ? '/index.html' : path);
  // Missing files with an extension (scripts, styles, images) are real misses; anything else is a page route.
  const served = found ?? (extname(path) === '' || path.endsWith('.html') ? file_at('/index.html') : null);
  if (!served) return { status: 404, contentType: 'text/plain', body: Buffer.from('Not found') };
  return {
    status: 200,
    contentType: CONTENT_TYPES[extname(served)] ?? 'application/octet-stream',
    body: readFileSync(served),
  };
}
