// A certificate made at start for the names the gateway answers to, and the SHA-256 hash of
// its public key (what a browser is told to trust for this run).
import { execFileSync } from 'node:child_process';
import { createHash, X509Certificate } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export interface Certificate {
  key: string;
  cert: string;
  /** Base64 SHA-256 of the DER SubjectPublicKeyInfo. */
  spki_sha256: string;
}

export const CERTIFICATE_NAMES = ['api.ostrabel.test', 'app.ostrabel.test', 'localhost'];

export function make_certificate(names = CERTIFICATE_NAMES): Certificate {
  const dir = mkdtempSync(join(tmpdir(), 'ostrabel-cert-'));
  try {
    const alt = [...names.map((n) => `DNS:${n}`), 'IP:127.0.0.1'].join(',');
    execFileSync(
      'openssl',
      [
        'req',
        '-x509',
        '-newkey',
        'ec',
        '-pkeyopt',
        'ec_paramgen_curve:prime256v1',
        '-nodes',
        '-keyout',
        join(dir, 'key.pem'),
        '-out',
        join(dir, 'cert.pem'),
        '-days',
        '7',
        '-subj',
        `/CN=${names[0]}`,
        '-addext',
        `subjectAltName=${alt}`,
      ],
      { stdio: ['ignore', 'ignore', 'pipe'] },
    );
    const key = readFileSync(join(dir, 'key.pem'), 'utf8');
    const cert = readFileSync(join(dir, 'cert.pem'), 'utf8');
    const spki = new X509Certificate(cert).publicKey.export({ type: 'spki', format: 'der' });
    return { key, cert, spki_sha256: createHash('sha256').update(spki).digest('base64') };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
