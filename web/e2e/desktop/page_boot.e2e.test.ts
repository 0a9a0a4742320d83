// The page in the desktop main window: it takes the desktop runtime, opens the private
// application whatever the address asks for, and runs under the host's content-security policy.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startDesktop, waitFor, type Desktop } from './harness';

const PAGE = 'app://localhost';

describe('the page in the desktop window', () => {
  let app: Desktop;
  beforeAll(async () => {
    app = await startDesktop();
  });
  afterAll(async () => {
    await app?.close();
  });

  async function open(path: string): Promise<string> {
    await app.webdriver('POST', '/url', { url: PAGE + path });
    return waitFor(`the page at ${path}`, 30_000, async () => {
      const shown = await app.execute<string | null>(`
        if (document.querySelector('#root .private-app')) return 'application';
        if (document.querySelector('#root .legal-document-page')) return 'legal';
        if (document.querySelector('#root noscript')) return null;
        if (document.querySelector('#root .support-page')) return 'support';
        if (document.querySelector('#root .public-landing')) return 'landing';
        return null;`);
      return shown ?? undefined;
    });
  }

  it.each([
    ['/', 'application'],
    ['/?view=support', 'application'],
    ['/?view=signin', 'application'],
    ['/reports', 'application'],
    ['/?legal=terms', 'legal'],
  ])('%s shows the %s', async (path, shown) => {
    expect(await open(path)).toBe(shown);
  });

  it("runs the page's own inline script under the policy", async () => {
    await open('/?view=support');
    expect(await app.execute('return document.querySelector(\'meta[name="robots"]\').content')).toBe(
      'noindex, nofollow',
    );
    expect(await app.execute('return document.querySelector(\'link[rel="canonical"]\')')).toBeNull();
    await app.screenshot('/tmp/desktop_boot.png');
  });

  it('blocks script the policy does not name: inline eval and injected inline scripts', async () => {
    await open('/');
    const outcome = await app.executeAsync<{ evaluated: string; injected: unknown; violations: string[] }>(`
      const done = arguments[arguments.length - 1];
      const violations = [];
      let evaluated;
      let tried = false;
      // Answers once both attempts were made and the policy has reported a violation.
      const answer = () => {
        if (tried && violations.length > 0) done({ evaluated, injected: window.__injected ?? null, violations });
      };
      document.addEventListener('securitypolicyviolation', (e) => { violations.push(e.violatedDirective); answer(); });
      try { evaluated = String(eval('6 * 7')); } catch (e) { evaluated = e.name; }
      const script = document.createElement('script');
      script.textContent = 'window.__injected = true;';
      document.head.appendChild(script);
      tried = true;
      answer();`);
    expect(outcome.evaluated).toBe('EvalError');
    expect(outcome.injected).toBeNull();
    expect(outcome.violations.length).toBeGreaterThan(0);
  });
});
