// The page's web build, served for paths outside the API (a person trying web mode, the browser
// tests). Its pages carry a content-security policy as strict as the desktop program's: scripts
// only from the page's own origin and the inline scripts the page was built with (by hash), data
// only from the page, the API and the site, nothing framing it.
import { createHash } from 'node:crypto';
import { existsSync, readFileSync, statSync } from 'node:fs';
import { extname, resolve, sep } from 'node:path';
import type { Answer } from './answer.js';

const STATIC_TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
  '.webp': 'image/webp',
  '.woff2': 'font/woff2',
  '.txt': 'text/plain; charset=utf-8',
  '.xml': 'application/xml; charset=utf-8',
  '.mp4': 'video/mp4',
  '.webm': 'video/webm',
};

/** "'sha256-…'" sources of the inline scripts of an HTML text (those without a src). */
export function inline_script_hashes(html: string): string[] {
  const hashes: string[] = [];
  for (const match of html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script\s*>/gi)) {
    if (/\bsrc\s*=/i.test(match[1]) || match[2] === '') continue;
    hashes.push(`'sha256-${createHash('sha256').update(match[2], 'utf8').digest('base64')}'`);
  }
  return hashes;
}

/** The policy of one page: `api` is the API's origin, `sites` the site origins. */
export function page_csp(html: string, api: string, sites: Iterable<string>): string {
  const others = [...new Set([api, ...sites])].filter((origin) => origin !== '');
  const directives: [string, string[]][] = [
    ['default-src', ["'self'"]],
    ['base-uri', ["'self'"]],
    ['object-src', ["'none'"]],
    ['style-src', ["'self'", "'unsafe-inline'"]],
    ['img-src', ["'self'", 'data:', 'blob:', ...others]],
    ['connect-src', ["'self'", ...others]],
    ['script-src', ["'self'", ...inline_script_hashes(html)]],
    ['frame-ancestors', ["'none'"]],
  ];
  return directives.map(([name, sources]) => `${name} ${sources.join(' ')}`).join('; ');
}

export class StaticSite {
  private readonly root: string;

  constructor(
    dir: string,
    private readonly api_origin: string,
    private readonly site_origins: Iterable<string>,
  ) {
    this.root = resolve(dir);
  }

  /**
   * The file for a path, or null: a folder's own index.html for a path that names a folder (the
   * site's static pages, with or without the final "/"), else the page's index.html for the root
   * and for paths without an extension.
   */
  answer(path: string): Answer | null {
    let decoded: string;
    try {
      decoded = decodeURIComponent(path);
    } catch {
      return null;
    }
    const pick = (p: string) => {
      const full = resolve(this.root, `.${p}`);
      return (full === this.root || full.startsWith(this.root + sep)) && existsSync(full) && statSync(full).isFile()
        ? full
        : null;
    };
    const folder_page = decoded === '/' ? null : pick(`${decoded.replace(/\/$/, '')}/index.html`);
    const file =
      folder_page ??
      pick(decoded === '/' ? '/index.html' : decoded) ??
      (extname(decoded) === '' ? pick('/index.html') : null);
    if (!file) return null;
    const body = readFileSync(file);
    const headers: Record<string, string> = {
      'Content-Type': STATIC_TYPES[extname(file)] ?? 'application/octet-stream',
      'Cache-Control': 'no-store',
    };
    if (extname(file) === '.html')
      headers['Content-Security-Policy'] = page_csp(body.toString('utf8'), this.api_origin, this.site_origins);
    return { status: 200, headers, body };
  }
}
