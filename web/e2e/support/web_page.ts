// Opens the built page in headless Chromium (web mode). One browser and one static server are
// shared by the tests of a file; each page gets a fresh browser context (empty storage).
//
//   import { openWebPage, closeWebHarness } from '../support/web_page';
//   afterAll(closeWebHarness);
//   const { page, errors, close } = await openWebPage('/#page=reports');
//   await page.getByRole('heading', { name: 'Starting Ostrabel…' }) ...
//   await close();
//
// Options: `viewport`, `reducedMotion`, `initScript` (runs before the page's own scripts, e.g.
// to install a stand-in bridge), and `origin`: serve the page under another origin (such as
// the public web site's https origin) by answering that origin's requests from web/dist.
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { launchChromium } from './chromium';
import { startStaticServer, type StaticServer } from './static_server';
import { built_file } from './built_page';

export interface WebPageOptions {
  viewport?: { width: number; height: number };
  reducedMotion?: 'reduce' | 'no-preference';
  initScript?: string;
  origin?: string;
  /** Runs after the context is set up and before the page opens (e.g. to hold back a route). */
  beforeGoto?: (context: BrowserContext) => Promise<void>;
}

export interface WebPage {
  page: Page;
  context: BrowserContext;
  /** The origin the page was opened on. */
  origin: string;
  /** Uncaught page errors and console errors, in order. */
  errors: string[];
  close(): Promise<void>;
}

let browser: Promise<Browser> | null = null;
let server: Promise<StaticServer> | null = null;

/** The shared static server (started on first use). */
export function webServer(): Promise<StaticServer> {
  server ??= startStaticServer();
  return server;
}

export async function openWebPage(path: string, options: WebPageOptions = {}): Promise<WebPage> {
  browser ??= launchChromium();
  const origin = options.origin ?? (await webServer()).origin;
  const context = await (
    await browser
  ).newContext({
    viewport: options.viewport ?? { width: 1440, height: 900 },
    reducedMotion: options.reducedMotion ?? 'no-preference',
  });
  if (options.origin) {
    await context.route(`${options.origin}/**`, (route) => {
      const file = built_file(new URL(route.request().url()).pathname);
      return route.fulfill({ status: file.status, contentType: file.contentType, body: file.body });
    });
  }
  if (options.initScript) await context.addInitScript(options.initScript);
  if (options.beforeGoto) await options.beforeGoto(context);
  // Waits for the page (clicks, locators, navigation) give up only on a page that never answers;
  // a busy machine may take many times the usual time.
  context.setDefaultTimeout(60_000);
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (message) => {
    // The browser's own request for a site icon is not the page's error.
    if (message.type() === 'error' && !message.location().url.endsWith('/favicon.ico')) errors.push(message.text());
  });
  await page.goto(origin + path);
  return { page, context, origin, errors, close: () => context.close() };
}

/** Closes the shared browser and server; call it in `afterAll`. */
export async function closeWebHarness(): Promise<void> {
  const [b, s] = [browser, server];
  browser = null;
  server = null;
  await Promise.all([b?.then((x) => x.close()), s?.then((x) => x.close())]);
}
