// The public site's plain files, written beside the page at build time: the marketing pages
// (each an index.html under its folder, with its title, description, canonical address, robots
// line and structured data), the Windows installer guide, the site map, the robots file, the
// third-party notices and the beta folder's README with the installers' checksums.
import type { Plugin } from 'vite';
import { MARKETING_PAGES, type SitePage } from '../src/public/site_pages.ts';
import { PAGE_TEXTS } from '../site/page_texts.ts';
import { read_installers } from './built_facts.ts';

export interface SiteFile {
  fileName: string;
  source: string;
}

const ESCAPES: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };
export const escape_html = (text: string) => text.replace(/[&<>"']/g, (c) => ESCAPES[c] ?? c);
// JSON inside a script element: no "<" can close the element.
const script_json = (value: unknown) => JSON.stringify(value).replace(/</g, '\\u003c');

const INDUSTRY_CSS = `body{font-family:system-ui,sans-serif;margin:0;color:#18212b;line-height:1.55}
main{max-width:46rem;margin:0 auto;padding:2rem 1.25rem}h1{font-size:2rem;line-height:1.2}
nav a,footer a{margin-right:1rem}header,footer{padding:1rem 1.25rem;border-bottom:1px solid #dde3ea}
footer{border-top:1px solid #dde3ea;border-bottom:0}.cta{display:inline-block;padding:.6rem 1rem;background:#1f5fbf;color:#fff;border-radius:.4rem;text-decoration:none}
`;

// The tutorial page's switch and hot spots: a small script of the page's own.
const TUTORIAL_SCRIPT = `(() => {
  const tip = document.getElementById('tip-title'), body = document.getElementById('tip-body');
  const toggle = document.getElementById('tutorial-toggle');
  let on = true;
  const intro = () => { tip.textContent = 'Tutorial mode is on'; body.textContent = 'Red controls are safe tutorial links. Tap one to learn what that part of Ostrabel does and how to use it.'; };
  toggle.addEventListener('click', () => {
    on = !on;
    toggle.textContent = on ? 'Turn off tutorial' : 'Turn on tutorial';
    document.body.classList.toggle('tutorial-on', on);
    if (on) intro(); else { tip.textContent = ''; body.textContent = ''; }
  });
  for (const spot of document.querySelectorAll('.hot-spot')) spot.addEventListener('click', () => {
    if (!on) return;
    tip.textContent = spot.textContent + ' — what this does';
    body.textContent = 'This tutorial control opens the matching Ostrabel walkthrough. Follow the highlighted steps on that screen, then continue when you are ready.';
  });
})();`;

const TUTORIAL_BODY = `<p><button type="button" id="tutorial-toggle">Turn off tutorial</button></p>
<div role="status" aria-live="polite"><strong id="tip-title">Tutorial mode is on</strong>
<p id="tip-body">Red controls are safe tutorial links. Tap one to learn what that part of Ostrabel does and how to use it.</p></div>
<div class="tutorial-picture">${['Customers', 'Schedule', 'Work orders', 'Inventory', 'Invoices', 'Workflows']
  .map((name) => `<button type="button" class="hot-spot">${name}</button>`)
  .join('')}</div>`;

function page_html(origin: string, page: SitePage): string {
  const text = PAGE_TEXTS[page.path];
  if (!text) throw new Error(`The site page ${page.path} has no text.`);
  const canonical = origin + page.path;
  const data = {
    '@context': 'https://schema.org',
    '@type': 'WebPage',
    name: text.title,
    description: text.description,
    url: canonical,
    publisher: { '@type': 'Organization', name: 'Ostrabel', url: `${origin}/` },
  };
  const industry = page.path.startsWith('/industries/') && page.path !== '/industries/';
  const style = industry ? '<link rel="stylesheet" href="/industries/industry.css">' : `<style>${INDUSTRY_CSS}</style>`;
  const tutorial = page.path === '/tutorial/';
  return `<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>${escape_html(text.title)}</title>
<meta name="description" content="${escape_html(text.description)}">
<meta name="robots" content="index, follow">
<link rel="canonical" href="${escape_html(canonical)}">
${style}
<script type="application/ld+json">${script_json(data)}</script>
</head>
<body>
<header><nav aria-label="Site"><a href="/">Ostrabel</a><a href="/features/">Features</a><a href="/industries/">Business types</a><a href="/resources/">Resources</a><a href="/?view=signin">Sign in</a></nav></header>
<main id="main-content">
<h1>${escape_html(text.heading)}</h1>
${text.paragraphs.map((paragraph) => `<p>${escape_html(paragraph)}</p>`).join('\n')}
${tutorial ? TUTORIAL_BODY : ''}
<p><a class="cta" href="/?download=1">Download Ostrabel</a></p>
</main>
<footer><a href="/?view=support">Contact, privacy &amp; content reports</a><a href="/?legal=terms">Terms</a><a href="/?legal=privacy">Privacy</a></footer>
${tutorial ? `<script>${TUTORIAL_SCRIPT}</script>` : ''}
</body>
</html>
`;
}

const WINDOWS_INSTALLER_GUIDE = `<!doctype html>
<html lang="en">
<head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>Installing Ostrabel on Windows</title><meta name="robots" content="index, follow"></head>
<body><main id="main-content">
<h1>Installing Ostrabel on Windows</h1>
<p>The Windows x64 setup program installs Ostrabel for the current user only, into
<code>%LOCALAPPDATA%\\Ostrabel</code>. It needs no administrator rights.</p>
<p>The setup program carries the WebView2 runtime and installs it silently when it is missing. It adds
Start menu and desktop shortcuts and an entry in the installed apps; it never replaces a newer version with an older one.</p>
<h2>Silent installation</h2>
<p>Run the setup program with the switch <code>/S</code> (upper case: the switch is case-sensitive).</p>
<h2>Exit codes</h2>
<table><thead><tr><th>Code</th><th>Meaning</th></tr></thead><tbody>
<tr><td>0</td><td>Completed normally</td></tr>
<tr><td>1</td><td>Cancelled by the user</td></tr>
<tr><td>2</td><td>Aborted (a failure, including a failed WebView2 runtime installation)</td></tr>
</tbody></table>
<p>No other exit codes are defined.</p>
<p><a href="/?download=1">Open download center</a></p>
</main></body></html>
`;

const THIRD_PARTY_NOTICES = `Ostrabel third-party notices

The Ostrabel page is built with the following open-source software, each under its own licence:

React and React DOM - MIT License - Copyright (c) Meta Platforms, Inc. and affiliates.

The MIT License: Permission is hereby granted, free of charge, to any person obtaining a copy of
this software and associated documentation files (the "Software"), to deal in the Software
without restriction, including without limitation the rights to use, copy, modify, merge,
publish, distribute, sublicense, and/or sell copies of the Software, and to permit persons to whom
the Software is furnished to do so, subject to the following conditions: The above copyright
notice and this permission notice shall be included in all copies or substantial portions of the
Software. THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND.
`;

export interface SiteFacts {
  origin: string;
  /** The day the site map names as each page's last change (YYYY-MM-DD). */
  last_modified: string;
  beta_folder: string;
  beta_path: string;
  source_commit: string;
}

/** Every plain file of the public site, in a fixed order. */
export function site_files(facts: SiteFacts): SiteFile[] {
  const origin = facts.origin.replace(/\/$/, '');
  const files: SiteFile[] = MARKETING_PAGES.map((page) => ({
    fileName: `${page.path.slice(1)}index.html`,
    source: page_html(origin, page),
  }));
  files.push({ fileName: 'industries/industry.css', source: INDUSTRY_CSS });
  files.push({ fileName: 'windows-installer.html', source: WINDOWS_INSTALLER_GUIDE });
  const urls = ['/', ...MARKETING_PAGES.map((page) => page.path), '/windows-installer.html', '/?view=support'];
  files.push({
    fileName: 'sitemap.xml',
    source: `<?xml version="1.0" encoding="UTF-8"?>
<urlset xmlns="http://www.sitemaps.org/schemas/sitemap/0.9">
${urls
  .map((path) => `  <url><loc>${escape_html(origin + path)}</loc><lastmod>${facts.last_modified}</lastmod></url>`)
  .join('\n')}
</urlset>
`,
  });
  files.push({ fileName: 'robots.txt', source: `User-agent: *\nAllow: /\n\nSitemap: ${origin}/sitemap.xml\n` });
  files.push({ fileName: 'third-party-notices.txt', source: THIRD_PARTY_NOTICES });
  const installers = read_installers(facts.beta_folder);
  files.push({
    fileName: `${facts.beta_path}/README.txt`,
    source: `Ostrabel Beta installers (unsigned pilot build)

${installers.map((file) => `${file.sha256}  ${file.name}`).join('\n')}

Source commit: ${facts.source_commit || 'unknown'}
`,
  });
  return files;
}

/**
 * Writes the site's plain files into the build's output, for the build's public site origin;
 * the site map dates its pages with the day of the build.
 */
export function staticSite(paths: { beta_folder: string; beta_path: string }): Plugin {
  let origin = '';
  return {
    name: 'ostrabel-static-site',
    apply: 'build',
    configResolved(config) {
      origin = String(config.env.VITE_PUBLIC_SITE_ORIGIN ?? '').trim();
    },
    generateBundle() {
      if (!origin) this.error('VITE_PUBLIC_SITE_ORIGIN is not set: the site map needs it.');
      const facts: SiteFacts = {
        origin,
        last_modified: new Date().toISOString().slice(0, 10),
        ...paths,
        source_commit: process.env.OSTRABEL_SOURCE_COMMIT ?? '',
      };
      for (const file of site_files(facts))
        this.emitFile({ type: 'asset', fileName: file.fileName, source: file.source });
    },
  };
}
