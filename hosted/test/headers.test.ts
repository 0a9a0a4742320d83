// What the gateway tells browsers: no type sniffing, no framing, the served page's content-
// security policy, cross-origin reads by the site only; and TLS without weak suites.
import { createHash } from 'node:crypto';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { connect } from 'node:tls';
import { afterAll, describe, expect, it } from 'vitest';
import { use_backend } from './harness.js';

const page = mkdtempSync(join(tmpdir(), 'ostrabel-page-'));
const INLINE = "\n      (function () { document.title = 'Ostrabel'; })();\n    ";
writeFileSync(
  join(page, 'index.html'),
  `<!doctype html><html><head><script>${INLINE}</script><script type="module" src="/app.js"></script></head><body></body></html>`,
);
writeFileSync(join(page, 'app.js'), 'console.log("page");');
mkdirSync(join(page, 'about'));
writeFileSync(join(page, 'about', 'index.html'), '<!doctype html><title>About</title>');
writeFileSync(join(page, 'sitemap.xml'), '<urlset/>');
afterAll(() => rmSync(page, { recursive: true, force: true }));

const backend = use_backend('', { static_dir: page, public_url: 'https://api.ostrabel.test' });

describe('headers of answers', () => {
  it('API answers forbid sniffing and framing', async () => {
    const reply = await backend.call('GET', '/rest/v1/workspaces');
    expect(reply.headers['x-content-type-options']).toBe('nosniff');
    expect(reply.headers['content-security-policy']).toBe("default-src 'none'; frame-ancestors 'none'");
  });

  it("the page's policy admits its own scripts and inline scripts by hash, data from the API and the site, and no framing", async () => {
    const reply = await backend.call('GET', '/?view=signin', { no_key: true });
    expect(reply.status).toBe(200);
    const hash = createHash('sha256').update(INLINE).digest('base64');
    expect(reply.headers['content-security-policy']).toBe(
      [
        "default-src 'self'",
        "base-uri 'self'",
        "object-src 'none'",
        "style-src 'self' 'unsafe-inline'",
        "img-src 'self' data: blob: https://api.ostrabel.test https://site.ostrabel.test",
        "connect-src 'self' https://api.ostrabel.test https://site.ostrabel.test",
        `script-src 'self' 'sha256-${hash}'`,
        "frame-ancestors 'none'",
      ].join('; '),
    );
    expect(reply.headers['x-content-type-options']).toBe('nosniff');
    const script = await backend.call('GET', '/app.js', { no_key: true });
    expect([script.headers['content-type'], script.headers['x-content-type-options']]).toEqual([
      'text/javascript; charset=utf-8',
      'nosniff',
    ]);
  });

  it.each([
    ['/about/', 'text/html; charset=utf-8', '<title>About</title>'],
    ['/about', 'text/html; charset=utf-8', '<title>About</title>'],
    ['/reports', 'text/html; charset=utf-8', '<script'],
    ['/sitemap.xml', 'application/xml; charset=utf-8', '<urlset/>'],
  ])('%s is answered with its own file, or the page for a route of the page', async (path, type, text) => {
    const reply = await backend.call('GET', path, { no_key: true });
    expect([reply.status, reply.headers['content-type']]).toEqual([200, type]);
    expect(reply.text).toContain(text);
  });

  it('a missing file with an extension is not found', async () => {
    expect((await backend.call('GET', '/downloads/download-manifest.json', { no_key: true })).status).toBe(404);
  });

  it('cross-origin reads are granted to the site only', async () => {
    const from = (origin: string) => backend.call('GET', '/rest/v1/workspaces', { headers: { Origin: origin } });
    const site = await from('https://site.ostrabel.test');
    expect([site.headers['access-control-allow-origin'], site.headers.vary]).toEqual([
      'https://site.ostrabel.test',
      'Origin',
    ]);
    for (const origin of ['https://evil.test', 'null', 'https://site.ostrabel.test.evil.test']) {
      expect((await from(origin)).headers['access-control-allow-origin']).toBeUndefined();
    }
  });
});

describe('TLS', () => {
  const handshake = (options: {
    minVersion?: 'TLSv1' | 'TLSv1.2';
    maxVersion?: 'TLSv1.1' | 'TLSv1.2';
    ciphers?: string;
  }) =>
    new Promise<{ ok: boolean; cipher?: string }>((done) => {
      const socket = connect({
        host: '127.0.0.1',
        port: backend.gateway.port,
        ca: backend.gateway.certificate,
        servername: 'localhost',
        ...options,
      });
      socket.once('secureConnect', () => {
        const cipher = socket.getCipher().name;
        socket.destroy();
        done({ ok: true, cipher });
      });
      socket.once('error', () => done({ ok: false }));
    });

  it('refuses TLS below 1.2 and CBC suites, and speaks TLS 1.2 with authenticated encryption', async () => {
    expect((await handshake({ minVersion: 'TLSv1', maxVersion: 'TLSv1.1', ciphers: 'DEFAULT@SECLEVEL=0' })).ok).toBe(
      false,
    );
    for (const cbc of ['ECDHE-ECDSA-AES128-SHA', 'ECDHE-ECDSA-AES256-SHA', 'ECDHE-ECDSA-AES128-SHA256']) {
      expect([cbc, (await handshake({ maxVersion: 'TLSv1.2', ciphers: cbc })).ok]).toEqual([cbc, false]);
    }
    const modern = await handshake({ maxVersion: 'TLSv1.2' });
    expect(modern.ok).toBe(true);
    expect(modern.cipher).toMatch(/GCM|CHACHA20/);
  });
});
