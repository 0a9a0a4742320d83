// The company sign-in window of the desktop program, opened from the start card on a loopback
// stand-in of the public web site: which addresses it loads, which it refuses, and which it hands
// to the system browser (a stand-in default program that notes what it was asked to open), for
// links, new windows and redirects clicked in the window itself. One program start for the table.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startCompanySite, type CompanySiteStandIn, type SiteLink } from './company_site_stand_in';
import { fake_default_programs, opened_addresses } from './default_programs';
import { startDesktop, waitFor, type Desktop } from './harness';
import { button, page_driver } from './page_driver';

type Outcome = 'load' | 'outside' | 'refuse';

const PAYMENT_AFTER_REDIRECT = 'https://invoice.stripe.com/i/acct_test/redirected';

interface NavigationCase {
  what: string;
  href: (site: { origin: string; port: number; other_port: number }) => string;
  new_window?: boolean;
  outcome: Outcome;
  /** Where a redirect takes it: the page loaded, the address handed to the system browser, or the one refused. */
  lands_on?: (site: { origin: string; port: number }) => string;
}

const CASES: NavigationCase[] = [
  { what: 'a page of the site', href: ({ origin }) => `${origin}/page/pricing`, outcome: 'load' },
  { what: 'the site over http', href: ({ port }) => `http://localhost:${port}/page/plain`, outcome: 'refuse' },
  {
    what: 'another port of the site’s host',
    href: ({ other_port }) => `https://localhost:${other_port}/page/port`,
    outcome: 'refuse',
  },
  { what: 'the site by its address', href: ({ port }) => `https://127.0.0.1:${port}/page/ip`, outcome: 'refuse' },
  {
    what: 'a user name and password before the site',
    href: ({ port }) => `https://user:secret@localhost:${port}/page/userinfo`,
    outcome: 'refuse',
  },
  { what: 'another host', href: () => 'https://example.invalid/page/other', outcome: 'refuse' },
  {
    what: 'a host that merely starts like the site',
    href: ({ port }) => `https://localhost.example.invalid:${port}/page/lookalike`,
    outcome: 'refuse',
  },
  { what: 'a mail address', href: () => 'mailto:support@example.invalid', outcome: 'refuse' },
  { what: 'a payment page', href: () => 'https://checkout.stripe.com/c/pay/cs_test_1', outcome: 'outside' },
  { what: 'a payment page over http', href: () => 'http://checkout.stripe.com/c/pay/cs_test_2', outcome: 'refuse' },
  {
    what: 'a host that merely starts like a payment page',
    href: () => 'https://checkout.stripe.com.example.invalid/c/pay',
    outcome: 'refuse',
  },
  {
    what: 'a new window on the site',
    href: ({ origin }) => `${origin}/page/new-window`,
    new_window: true,
    outcome: 'outside',
  },
  {
    what: 'a new window on a payment page',
    href: () => 'https://billing.stripe.com/p/session/test_3',
    new_window: true,
    outcome: 'outside',
  },
  {
    what: 'a new window on another host',
    href: () => 'https://example.invalid/page/new-window',
    new_window: true,
    outcome: 'refuse',
  },
  {
    what: 'a redirect within the site',
    href: ({ origin }) => `${origin}/redirect/home`,
    outcome: 'load',
    lands_on: ({ origin }) => `${origin}/page/redirected`,
  },
  {
    what: 'a redirect to another host',
    href: ({ origin }) => `${origin}/redirect/away`,
    outcome: 'refuse',
    lands_on: ({ port }) => `https://127.0.0.1:${port}/page/redirected-away`,
  },
  {
    what: 'a redirect to a payment page',
    href: ({ origin }) => `${origin}/redirect/pay`,
    outcome: 'outside',
    lands_on: () => PAYMENT_AFTER_REDIRECT,
  },
];

const case_id = (index: number) => `case-${index}`;

/** An address as the window writes it in its notes: without a user name, password, query or fragment. */
function noted(address: string): string {
  const url = new URL(address);
  return url.host ? `${url.protocol}//${url.host}${url.pathname}` : url.protocol;
}

describe('the company sign-in window', () => {
  let app: Desktop;
  let site: CompanySiteStandIn;
  let home: string;
  let opened_log: string;
  let hrefs: string[];

  beforeAll(async () => {
    home = mkdtempSync(join(tmpdir(), 'ostrabel-company-window-'));
    opened_log = join(home, 'opened.txt');
    site = await startCompanySite(home, (origin) => {
      const port = Number(new URL(origin).port);
      const other_port = port === 65535 ? port - 1 : port + 1;
      hrefs = CASES.map((c) => c.href({ origin, port, other_port }));
      const links: SiteLink[] = CASES.map((c, index) => ({
        id: case_id(index),
        href: hrefs[index],
        new_window: c.new_window,
      }));
      return {
        links,
        redirects: {
          home: `${origin}/page/redirected`,
          away: `https://127.0.0.1:${port}/page/redirected-away`,
          pay: PAYMENT_AFTER_REDIRECT,
        },
      };
    });
    app = await startDesktop({
      keepStartCard: true,
      env: { ...site.env, ...fake_default_programs(home, opened_log) },
    });
  });

  afterAll(async () => {
    await app?.close();
    await site?.close();
    rmSync(home, { recursive: true, force: true });
  });

  const { click, shows } = page_driver(() => app);
  const url = () => app.webdriver<string>('GET', '/url');
  /** The mark a test left on the page it is on; gone once another page loaded. */
  const mark = () => app.execute<string | null>('return document.body ? document.body.dataset.mark || null : null');

  it('loads the site’s own https pages, hands payment pages to the system browser and refuses everything else', async () => {
    // The start card opens the window, on the site's sign-in page.
    const main = await app.webdriver<string>('GET', '/window');
    await click(button('Company sign-in / Switch person'));
    await shows('Company sign-in is open in its own Ostrabel window.');
    const handles = await app.webdriver<string[]>('GET', '/window/handles');
    expect(handles).toHaveLength(2);
    await app.webdriver('POST', '/window', { handle: handles.find((handle) => handle !== main) });
    await waitFor('the sign-in page of the site', 60_000, async () =>
      (await url()) === `${site.origin}/?view=signin` &&
      (await app.execute<string>('return document.readyState')) === 'complete'
        ? true
        : undefined,
    );
    expect(await app.execute('return document.title')).toBe('Company sign-in');
    // The site's pages get no way to reach the host.
    expect(await app.execute('return typeof window.__OSTRABEL_HOST__')).toBe('undefined');

    const outcomes: [string, Outcome][] = [];
    const expected_opened: string[] = [];
    for (const [index, navigation] of CASES.entries()) {
      const before = await url();
      const opened_before = opened_addresses(opened_log).length;
      const decided_before = site.decisions().length;
      await app.execute('document.body.dataset.mark = arguments[0];', [case_id(index)]);
      await click(`//a[@id="${case_id(index)}"]`);
      const target = navigation.lands_on?.(site) ?? hrefs[index];
      // The window's own word on the address the click ends on. Until it comes, a window that
      // still shows its page may not have been asked yet, and one that shows another address
      // may still be on its way there (a redirect is answered only after the first request).
      const decision = await waitFor(`the window's decision on ${navigation.what}`, 60_000, async () => {
        const note = site
          .decisions()
          .slice(decided_before)
          .find((line) => line.endsWith(` ${noted(target)}`));
        return note?.split(' ')[0] as Outcome | undefined;
      });
      let outcome: Outcome;
      if (decision === 'load') {
        await waitFor(`${navigation.what} to load`, 60_000, async () =>
          (await url()) === target && (await mark()) === null ? true : undefined,
        );
        outcome = 'load';
      } else {
        if (decision === 'outside') {
          await waitFor(`${navigation.what} to reach the system browser`, 60_000, async () =>
            opened_addresses(opened_log).length > opened_before ? true : undefined,
          );
          expected_opened.push(target);
        }
        // The window stays on its page, where a refused redirect first takes it back from the
        // address it was loading; a page that replaced the marked one means it went there after all.
        const stayed = await waitFor(`the window after ${navigation.what}`, 60_000, async () => {
          if ((await mark()) !== case_id(index)) return false;
          return (await url()) === before ? true : undefined;
        });
        outcome = stayed ? decision : 'load';
      }
      outcomes.push([navigation.what, outcome]);
      // An address that should have stayed out took the window away: back to the site for the next case.
      if (outcome !== navigation.outcome && outcome === 'load')
        await app.webdriver('POST', '/url', { url: `${site.origin}/page/back` });
    }
    expect(outcomes).toEqual(CASES.map((c) => [c.what, c.outcome]));

    // The system browser got exactly the payment pages and new windows, in order; the site saw only
    // the pages the window loaded and the redirects it answered, each under its own name.
    expect(opened_addresses(opened_log)).toEqual(expected_opened);
    expect(site.requests.map((line) => line.replace(`localhost:${site.port} `, ''))).toEqual([
      '/?view=signin',
      '/page/pricing',
      '/redirect/home',
      '/page/redirected',
      '/redirect/away',
      '/redirect/pay',
    ]);

    // Recovery opens a window of its own, on the site's recovery page.
    await app.webdriver('POST', '/window', { handle: main });
    await click(button('Forgot password?'));
    const recovery = await waitFor('the recovery window', 60_000, async () =>
      (await app.webdriver<string[]>('GET', '/window/handles')).find((handle) => !handles.includes(handle)),
    );
    await app.webdriver('POST', '/window', { handle: recovery });
    await waitFor('the recovery page of the site', 60_000, async () =>
      (await url()) === `${site.origin}/?view=signin&account=forgot` ? true : undefined,
    );
    expect(await app.webdriver<string[]>('GET', '/window/handles')).toHaveLength(3);
  });
});
