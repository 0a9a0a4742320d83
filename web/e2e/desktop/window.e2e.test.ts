import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startDesktop, waitFor, type Desktop } from './harness';

describe('the main window', () => {
  let app: Desktop;
  beforeAll(async () => {
    app = await startDesktop();
  });
  afterAll(async () => {
    await app?.close();
  });

  it('is titled Ostrabel and shows the embedded page', async () => {
    expect(await app.webdriver('GET', '/title')).toBe('Ostrabel');
    expect(await app.execute('return location.origin')).toBe('app://localhost');
  });

  it('opens at 1440 x 900 and never shrinks below 1100 x 700', async () => {
    const rect = await app.webdriver<{ width: number; height: number }>('GET', '/window/rect');
    expect([rect.width, rect.height]).toEqual([1440, 900]);
    await app.webdriver('POST', '/window/rect', { width: 800, height: 600 });
    const small = await waitFor('the resized window', 10_000, async () => {
      const r = await app.webdriver<{ width: number; height: number }>('GET', '/window/rect');
      return r.width !== 1440 ? r : undefined;
    });
    expect([small.width, small.height]).toEqual([1100, 700]);
    await app.webdriver('POST', '/window/rect', { width: 1440, height: 900 });
  });

  it('answers unknown paths with index.html and the page policy', async () => {
    const answer = await app.executeAsync<[number, string, boolean]>(
      `const done = arguments[0];
       fetch('/reports').then(async (r) => done([r.status, r.headers.get('content-security-policy'),
         (await r.text()).includes('<div id="root"')]));`,
    );
    expect(answer[0]).toBe(200);
    expect(answer[1]).toMatch(
      /^default-src 'self'; base-uri 'self'; object-src 'none'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob: /,
    );
    expect(answer[1]).toMatch(/; script-src 'self' 'sha256-[^']+'/);
    expect(answer[2]).toBe(true);
  });

  it('lets the policy block connections to other hosts', async () => {
    const blocked = await app.executeAsync<string>(
      `const done = arguments[0];
       document.addEventListener('securitypolicyviolation', (e) => done(e.violatedDirective + ' ' + e.blockedURI), { once: true });
       fetch('http://127.0.0.1:9/x').catch(() => {});`,
    );
    expect(blocked).toMatch(/^connect-src http:\/\/127\.0\.0\.1:9/);
  });

  it('hands links with target _blank to the opener, which refuses addresses outside its scope', async () => {
    const prevented = await app.execute<[boolean, boolean]>(
      `const click = (a) => { document.body.append(a); const e = new MouseEvent('click', { bubbles: true, cancelable: true, button: 0 });
         a.dispatchEvent(e); a.remove(); return e.defaultPrevented; };
       const tel = Object.assign(document.createElement('a'), { href: 'tel:+15550100', target: '_blank' });
       const plain = Object.assign(document.createElement('a'), { href: '#opener-test' });
       return [click(tel), click(plain)];`,
    );
    expect(prevented).toEqual([true, false]);
    expect(await app.execute('return location.href')).toBe('app://localhost/#opener-test');
    await expect(app.invoke('opener.open_url', { url: 'tel:+15550100' })).rejects.toThrow(
      /^Not allowed to open url tel:\+15550100$/,
    );
    await expect(app.invoke('opener.open_url', { url: 'https://checkout.stripe.com.example.test/' })).rejects.toThrow(
      'Not allowed to open url https://checkout.stripe.com.example.test/',
    );
  });

  it("shows the web view's own confirm and prompt dialogs", async () => {
    await app.execute(`setTimeout(() => { window.__answer = confirm('Delete this business?'); }, 0);`);
    const text = await waitFor('the confirm dialog', 10_000, async () => app.webdriver<string>('GET', '/alert/text'));
    expect(text).toBe('Delete this business?');
    await app.webdriver('POST', '/alert/accept', {});
    expect(
      await waitFor('the answer', 10_000, async () =>
        app.execute<boolean | null>('return window.__answer ?? undefined'),
      ),
    ).toBe(true);

    await app.execute(`setTimeout(() => { window.__typed = prompt('Type the name'); }, 0);`);
    await waitFor('the prompt', 10_000, async () => app.webdriver<string>('GET', '/alert/text'));
    await app.webdriver('POST', '/alert/text', { text: 'Harbour Plumbing' });
    await app.webdriver('POST', '/alert/accept', {});
    expect(
      await waitFor('the typed text', 10_000, async () =>
        app.execute<string | null>('return window.__typed ?? undefined'),
      ),
    ).toBe('Harbour Plumbing');
  });

  it('saves downloads into the download folder under a safe name, never over another file', async () => {
    const download = `const a = document.createElement('a');
      a.href = URL.createObjectURL(new Blob([arguments[0]], { type: 'text/plain' }));
      a.download = '../../outside name.txt';
      document.body.append(a); a.click(); a.remove();`;
    await app.execute(download, ['first']);
    const first = join(app.downloadDir, 'outside name.txt');
    await waitFor(
      'the first download',
      20_000,
      async () => (existsSync(first) && readFileSync(first, 'utf8') === 'first') || undefined,
    );
    await app.execute(download, ['second']);
    const second = join(app.downloadDir, 'outside name (2).txt');
    await waitFor(
      'the second download',
      20_000,
      async () => (existsSync(second) && readFileSync(second, 'utf8') === 'second') || undefined,
    );
    expect(readFileSync(first, 'utf8')).toBe('first');
    expect(readdirSync(app.downloadDir).sort()).toEqual(['outside name (2).txt', 'outside name.txt']);
  });
});
