// The update service stand-in (tools/update_server.mjs) on loopback HTTPS for whole-program
// tests, with a certificate authority made for the run and a minisign key that signs releases.
//
//   const server = await startUpdateServer();
//   server.offer('0.4.0', package_bytes);             // latest.json and the signed package
//   env: { OSTRABEL_UPDATE_ENDPOINT: server.endpoint, OSTRABEL_UPDATE_PUBKEY: server.pubkey,
//          OSTRABEL_UPDATE_CA_FILE: server.ca_file }
//   await server.stop();
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';

const TOOLS = resolve(import.meta.dirname, '..', '..', '..', 'tools');

export interface UpdateServer {
  readonly endpoint: string;
  readonly pubkey: string;
  readonly ca_file: string;
  /** Offers `version` with `served` as its package, signed as `signed` (the same bytes by default). */
  offer(version: string, served: Buffer, signed?: Buffer): void;
  stop(): Promise<void>;
}

export async function startUpdateServer(): Promise<UpdateServer> {
  const folder = mkdtempSync(join(tmpdir(), 'ostrabel-updates-'));
  const www = join(folder, 'www');
  execFileSync('mkdir', ['-p', www]);
  execFileSync(join(TOOLS, 'make_test_cert.sh'), [join(folder, 'certs')]);
  const pub = join(folder, 'key.pub');
  const sec = join(folder, 'key.sec');
  execFileSync('minisign', ['-G', '-f', '-W', '-p', pub, '-s', sec], { stdio: 'ignore' });

  const child = spawn(
    'node',
    [
      join(TOOLS, 'update_server.mjs'),
      '--root',
      www,
      '--cert',
      join(folder, 'certs', 'server.pem'),
      '--key',
      join(folder, 'certs', 'server.key'),
    ],
    { stdio: ['ignore', 'pipe', 'inherit'] },
  );
  const port = await new Promise<number>((resolve_port, reject) => {
    const lines = createInterface({ input: child.stdout });
    lines.once('line', (line) => {
      const match = /^listening (\d+)$/.exec(line);
      if (match) resolve_port(Number(match[1]));
      else reject(new Error(`the update server said ${line}`));
    });
    child.once('exit', (code) => reject(new Error(`the update server ended (${code})`)));
  });
  const base = `https://127.0.0.1:${port}`;

  return {
    endpoint: `${base}/files/latest.json`,
    pubkey: readFileSync(pub).toString('base64'),
    ca_file: join(folder, 'certs', 'ca.pem'),
    offer(version, served, signed = served) {
      const signed_file = join(folder, 'signed');
      writeFileSync(signed_file, signed);
      writeFileSync(join(www, 'ostrabel'), served);
      execFileSync(
        'minisign',
        ['-S', '-s', sec, '-m', signed_file, '-x', join(folder, 'package.minisig'), '-t', `version:${version}`],
        { stdio: 'ignore' },
      );
      const manifest = {
        version,
        notes: 'Faster lists and a clearer update banner.',
        pub_date: '2026-12-14T06:00:00Z',
        platforms: {
          'linux-x86_64': {
            url: `${base}/files/ostrabel`,
            signature: readFileSync(join(folder, 'package.minisig')).toString('base64'),
          },
        },
      };
      writeFileSync(join(www, 'latest.json'), JSON.stringify(manifest));
    },
    async stop() {
      if (child.exitCode === null) {
        const ended = new Promise((r) => child.once('exit', r));
        child.kill('SIGTERM');
        await ended;
      }
      rmSync(folder, { recursive: true, force: true });
    },
  };
}
