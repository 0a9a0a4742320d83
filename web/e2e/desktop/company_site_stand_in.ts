// A loopback stand-in of the public web site for the company sign-in window: https on
// 127.0.0.1 under the name "localhost" (the desktop program trusts its certificate for that host
// only, through OSTRABEL_COMPANY_SITE_CERT_FILE under --automation). Every page lists the same
// links, one per address a test clicks; /redirect/<name> answers a redirect to `redirects[name]`.
// It notes every request that reached it, and points the windows' notes of what they decided for
// each address at a file of the test's.
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer, type Server } from 'node:https';
import { join } from 'node:path';
import { make_certificate } from '../../../hosted/src/cert';

export interface SiteLink {
  id: string;
  href: string;
  /** Opens in a new window (target="_blank"). */
  new_window?: boolean;
}

export interface CompanySiteStandIn {
  /** https://localhost:<port> */
  origin: string;
  port: number;
  /** The environment that points the desktop program's company windows at this site. */
  env: Record<string, string>;
  /** "<host header> <path>" of every request, in order. */
  requests: string[];
  /**
   * What the company windows decided, in order, each in the window's own words: "<load|outside|refuse>
   * <address>", the address without a user name, password, query or fragment.
   */
  decisions(): string[];
  close(): Promise<void>;
}

const escape_html = (text: string) =>
  text.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

function site_page(title: string, links: readonly SiteLink[]): string {
  const items = links
    .map(
      (link) =>
        `<li><a id="${escape_html(link.id)}" href="${escape_html(link.href)}"${link.new_window ? ' target="_blank"' : ''}>${escape_html(link.id)}</a></li>`,
    )
    .join('');
  return `<!doctype html><html><head><meta charset="utf-8"><title>${escape_html(title)}</title></head><body><h1>${escape_html(title)}</h1><ul>${items}</ul></body></html>`;
}

/**
 * Starts the site. `links` is called once the port is known, with the site's origin, and
 * answers the links every page lists and the targets of the redirects.
 */
export async function startCompanySite(
  folder: string,
  links: (origin: string) => { links: SiteLink[]; redirects: Record<string, string> },
): Promise<CompanySiteStandIn> {
  const certificate = make_certificate(['localhost']);
  const certificate_file = join(folder, 'company-site.pem');
  writeFileSync(certificate_file, certificate.cert);
  const decisions_file = join(folder, 'company-window-decisions.txt');
  const requests: string[] = [];
  let listed: { links: SiteLink[]; redirects: Record<string, string> } = { links: [], redirects: {} };

  const server: Server = createServer({ key: certificate.key, cert: certificate.cert }, (request, response) => {
    const path = request.url ?? '/';
    requests.push(`${request.headers.host ?? ''} ${path}`);
    const redirect = /^\/redirect\/([a-z-]+)$/.exec(path);
    if (redirect && listed.redirects[redirect[1]]) {
      response.writeHead(302, { Location: listed.redirects[redirect[1]] });
      response.end();
      return;
    }
    const title = path.startsWith('/page/') ? path.slice('/page/'.length) : 'Company sign-in';
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
    response.end(site_page(title, listed.links));
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const address = server.address();
  const port = typeof address === 'object' && address ? address.port : 0;
  const origin = `https://localhost:${port}`;
  listed = links(origin);
  return {
    origin,
    port,
    env: {
      OSTRABEL_COMPANY_SITE_ORIGIN: origin,
      OSTRABEL_COMPANY_SITE_CERT_FILE: certificate_file,
      OSTRABEL_COMPANY_WINDOW_DECISIONS: decisions_file,
    },
    requests,
    decisions: () =>
      existsSync(decisions_file)
        ? readFileSync(decisions_file, 'utf8')
            .split('\n')
            .filter((line) => line !== '')
        : [],
    close: () =>
      new Promise<void>((done) => {
        server.closeAllConnections();
        server.close(() => done());
      }),
  };
}
