// A protected backup of 100,000 records through the real bridge of the desktop executable, as
// the panel makes one: export, encrypt (AES-256-GCM in the page), write, read back, decrypt.
// Printed per round: each step's time; how long the window was held up while the host wrote
// the file (the longest gap of a 10 ms timer in the page, and the longest wait of a small SQL
// call sent every 10 ms, whose answer passes the window's main thread); beside them the time to
// write and flush the same bytes directly from Node (temporary file, fsync, rename, folder
// fsync), and the ratios. Figures are printed, never asserted. Skipped when the executable has
// not been built.
import { closeSync, existsSync, fsyncSync, mkdtempSync, openSync, renameSync, rmSync, writeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { bench, describe } from 'vitest';
import { desktopExecutable, startDesktop, waitFor, type Desktop } from '../e2e/desktop/harness';
import { LOCAL_SCHEMA_STATEMENTS } from '../src/data/store/schema';
import { CONTACT_BUNDLE_SOURCE } from './module_records';

const RECORDS = 100_000;
const ROUNDS = 3;
const ONE_RUN = { iterations: 1, warmupIterations: 0, time: 0, warmupTime: 0 };

// Fills the database with one business and its records, restored through the bridge.
const FILL = `
  const [count, done] = [arguments[0], arguments[arguments.length - 1]];
  ${CONTACT_BUNDLE_SOURCE}
  window.__OSTRABEL_HOST__.invoke('restore_desktop_backup', { bundle }).then(() => done(null), (e) => done(String(e)));`;

// One backup, step by step, as the page makes it; figures land on the window.
const BACKUP = `
  const [directory] = arguments;
  const host = window.__OSTRABEL_HOST__;
  const b64 = (bytes) => bytes.toBase64 ? bytes.toBase64({ alphabet: 'base64url', omitPadding: true })
    : (() => { let s = ''; for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
               return btoa(s).replace(/\\+/g, '-').replace(/\\//g, '_').replace(/=+$/, ''); })();
  const unb64 = (text) => Uint8Array.fromBase64 ? Uint8Array.fromBase64(text, { alphabet: 'base64url' })
    : Uint8Array.from(atob(text.replace(/-/g, '+').replace(/_/g, '/') + '='.repeat((4 - text.length % 4) % 4)), (c) => c.charCodeAt(0));
  const figures = { steps: {}, page_gap_all: 0, page_gap_write: 0, call_wait_write: 0, calls: 0, bytes: 0 };
  window.__bench_figures = null;
  let phase = '';
  let last = performance.now();
  const ticker = setInterval(() => {
    const now = performance.now();
    const gap = now - last - 10;
    last = now;
    figures.page_gap_all = Math.max(figures.page_gap_all, gap);
    if (phase === 'write') figures.page_gap_write = Math.max(figures.page_gap_write, gap);
  }, 10);
  let db = null;
  const prober = setInterval(() => {
    if (phase !== 'write' || db === null) return;
    const start = performance.now();
    host.invoke('sql.select', { db, query: 'SELECT 1 AS one', values: [] }).then(() => {
      figures.call_wait_write = Math.max(figures.call_wait_write, performance.now() - start);
      figures.calls += 1;
    });
  }, 10);
  const step = async (name, run) => {
    phase = name;
    const start = performance.now();
    const value = await run();
    figures.steps[name] = performance.now() - start;
    phase = '';
    return value;
  };
  (async () => {
    db = await host.invoke('sql.load', { url: 'sqlite:lindenvale.db' });
    const bundle = await step('export', () => host.invoke('export_desktop_backup', {}));
    const key_bytes = crypto.getRandomValues(new Uint8Array(32));
    const envelope = await step('encrypt', async () => {
      const key = await crypto.subtle.importKey('raw', key_bytes, { name: 'AES-GCM' }, false, ['encrypt']);
      const iv = crypto.getRandomValues(new Uint8Array(12));
      const sealed = await crypto.subtle.encrypt({ name: 'AES-GCM', iv }, key, new TextEncoder().encode(JSON.stringify(bundle)));
      return JSON.stringify({ format: 'lindenvale-protected-backup', version: 1, algorithm: 'AES-GCM-256',
        exported_at: new Date().toISOString(), iv: b64(iv), ciphertext: b64(new Uint8Array(sealed)) });
    });
    figures.bytes = envelope.length;
    await step('write', () => host.invoke('write_protected_backup', { directory, contents: envelope, retention: 30 }));
    const read = await step('read', () => host.invoke('read_latest_protected_backup', { directory }));
    const restored = await step('decrypt', async () => {
      const parsed = JSON.parse(read.contents);
      const key = await crypto.subtle.importKey('raw', key_bytes, { name: 'AES-GCM' }, false, ['decrypt']);
      const plain = await crypto.subtle.decrypt({ name: 'AES-GCM', iv: unb64(parsed.iv) }, key, unb64(parsed.ciphertext));
      return JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(plain));
    });
    if (restored.records.length !== bundle.records.length) throw new Error('the backup did not read back whole');
    return figures;
  })().then((f) => { window.__bench_figures = f; }, (e) => { window.__bench_figures = { error: String(e) }; })
    .finally(() => { clearInterval(ticker); clearInterval(prober); });
  return true;`;

interface Figures {
  error?: string;
  steps: Record<'export' | 'encrypt' | 'write' | 'read' | 'decrypt', number>;
  page_gap_all: number;
  page_gap_write: number;
  call_wait_write: number;
  calls: number;
  bytes: number;
}

function figure(text: string): void {
  console.log(`[figures] ${text}`);
}

// Writes and flushes the bytes as the host does, but directly: the floor of any atomic write.
function direct_write_ms(folder: string, bytes: Buffer, round: number): number {
  const start = performance.now();
  const temporary = join(folder, `.direct-${round}.tmp`);
  const fd = openSync(temporary, 'wx', 0o600);
  try {
    let written = 0;
    while (written < bytes.length) written += writeSync(fd, bytes, written);
    fsyncSync(fd);
  } finally {
    closeSync(fd);
  }
  renameSync(temporary, join(folder, `direct-${round}.bin`));
  const dir = openSync(folder, 'r');
  try {
    fsyncSync(dir);
  } finally {
    closeSync(dir);
  }
  return performance.now() - start;
}

async function backup_once(app: Desktop, folder: string, direct_folder: string, round: number): Promise<void> {
  await app.execute(BACKUP, [folder]);
  const f = await waitFor('the backup', 600_000, () =>
    app.execute<Figures | null>('return window.__bench_figures').then((value) => value ?? undefined),
  );
  if (f.error) throw new Error(`backup ${round} failed: ${f.error}`);
  const direct = direct_write_ms(direct_folder, Buffer.alloc(f.bytes, 'A'), round);
  const blocked = Math.max(f.page_gap_write, f.call_wait_write);
  const s = f.steps;
  figure(
    `backup ${round}, ${(f.bytes / 1e6).toFixed(1)} MB envelope: export ${s.export.toFixed(0)} ms, encrypt ${s.encrypt.toFixed(0)} ms, ` +
      `write ${s.write.toFixed(0)} ms, read back ${s.read.toFixed(0)} ms, decrypt ${s.decrypt.toFixed(0)} ms`,
  );
  figure(
    `backup ${round}: window held up during the write: ${blocked.toFixed(1)} ms (page timer gap ${f.page_gap_write.toFixed(1)} ms, ` +
      `longest SQL call ${f.call_wait_write.toFixed(1)} ms over ${f.calls} calls); longest page timer gap over the whole backup ` +
      `${f.page_gap_all.toFixed(0)} ms`,
  );
  figure(
    `backup ${round}: the same bytes written and flushed directly: ${direct.toFixed(0)} ms; ` +
      `window held up / direct = ${(blocked / direct).toFixed(2)}; write command / direct = ${(s.write / direct).toFixed(2)}`,
  );
}

describe.skipIf(!existsSync(desktopExecutable()))('protected backup of 100,000 records', () => {
  bench(
    `export, encrypt, write, read back and decrypt ${RECORDS.toLocaleString('en-US')} records`,
    async () => {
      const app = await startDesktop();
      const scratch = mkdtempSync(join(tmpdir(), 'ostrabel-bench-backup-'));
      try {
        const db = await app.invoke<string>('sql.load', { url: 'sqlite:lindenvale.db' });
        for (const query of LOCAL_SCHEMA_STATEMENTS) await app.invoke('sql.execute', { db, query, values: [] });
        const failure = await app.executeAsync<string | null>(FILL, [RECORDS]);
        if (failure) throw new Error(failure);
        const folder = join(scratch, 'Ostrabel Backups');
        for (let round = 1; round <= ROUNDS; round += 1) await backup_once(app, folder, scratch, round);
      } finally {
        await app.close();
        rmSync(scratch, { recursive: true, force: true });
      }
    },
    ONE_RUN,
  );
});
