// @vitest-environment node
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { site_files, type SiteFile } from '../../vite/static_site';

const files = site_files({
  origin: 'https://www.ostrabel.test/',
  last_modified: '2026-12-01',
  beta_folder: fileURLToPath(new URL('../../public/downloads/beta/0.3.0', import.meta.url)),
  beta_path: 'downloads/beta/0.3.0',
  source_commit: '0123456789abcdef0123456789abcdef01234567',
});
const file = (name: string): SiteFile => {
  const found = files.find((candidate) => candidate.fileName === name);
  if (!found) throw new Error(`no ${name}`);
  return found;
};

const MARKETING = [
  'about/',
  'what-is-ostrabel/',
  'features/',
  'industries/',
  'industries/field-service/',
  'industries/cleaning-landscaping/',
  'industries/auto-repair/',
  'industries/retail/',
  'industries/manufacturing/',
  'industries/contractors/',
  'industries/professional-services/',
  'integrations/',
  'tutorial/',
  'small-business-payment-system/',
  'business-automation-software/',
  'all-in-one-business-management-software/',
  'future-of-small-business-operations/',
  'run-business-with-lean-team/',
  'software-without-large-it-team/',
  'resources/',
  'resources/connected-customer-history/',
  'resources/quote-to-invoice/',
  'resources/scheduling-a-small-crew/',
  'resources/inventory-for-service-businesses/',
  'resources/getting-paid-faster/',
  'resources/moving-from-spreadsheets/',
  'resources/workflow-automation-basics/',
  'resources/offline-first-operations/',
  'resources/protecting-business-data/',
];

describe('the public site files', () => {
  it.each(MARKETING)(
    '/%s is a page with its title, description, canonical address, robots line and structured data',
    (path) => {
      const html = file(`${path}index.html`).source;
      expect(html).toMatch(/<title>[^<]+<\/title>/);
      expect(html).toMatch(/<meta name="description" content="[^"]+">/);
      expect(html).toContain(`<link rel="canonical" href="https://www.ostrabel.test/${path}">`);
      expect(html).toContain('<meta name="robots" content="index, follow">');
      const data = /<script type="application\/ld\+json">(.*?)<\/script>/s.exec(html)?.[1] ?? '';
      expect(JSON.parse(data)).toMatchObject({
        '@context': 'https://schema.org',
        url: `https://www.ostrabel.test/${path}`,
      });
    },
  );

  it('gives the seven industry pages one shared style sheet', () => {
    const industries = MARKETING.filter((path) => path.startsWith('industries/') && path !== 'industries/');
    for (const path of industries)
      expect(file(`${path}index.html`).source).toContain('<link rel="stylesheet" href="/industries/industry.css">');
    expect(file('industries/industry.css').source).toContain('font-family');
  });

  it('lists every public address in the site map with its date, and names the map in robots.txt', () => {
    const sitemap = file('sitemap.xml').source;
    for (const path of ['', ...MARKETING, 'windows-installer.html'])
      expect(sitemap).toContain(`<loc>https://www.ostrabel.test/${path}</loc><lastmod>2026-12-01</lastmod>`);
    expect(file('robots.txt').source).toBe(
      'User-agent: *\nAllow: /\n\nSitemap: https://www.ostrabel.test/sitemap.xml\n',
    );
  });

  it("lists both beta installers' checksums and the source commit in the beta README", () => {
    const readme = file('downloads/beta/0.3.0/README.txt').source;
    expect(readme).toMatch(/^[0-9a-f]{64} {2}Ostrabel-Beta-0\.3\.0-Windows-Setup\.exe$/m);
    expect(readme).toMatch(/^[0-9a-f]{64} {2}Ostrabel-Beta-0\.3\.0-Windows\.msi$/m);
    expect(readme).toContain('Source commit: 0123456789abcdef0123456789abcdef01234567');
  });

  it('documents the silent switch and the three exit codes of the Windows setup program', () => {
    const guide = file('windows-installer.html').source;
    expect(guide).toContain('<code>/S</code>');
    for (const row of [
      '<td>0</td><td>Completed normally',
      '<td>1</td><td>Cancelled by the user',
      '<td>2</td><td>Aborted',
    ])
      expect(guide).toContain(row);
  });

  it('writes the tutorial switch with its texts', () => {
    const tutorial = file('tutorial/index.html').source;
    expect(tutorial).toContain('Turn off tutorial');
    expect(tutorial).toContain(' — what this does');
  });
});
