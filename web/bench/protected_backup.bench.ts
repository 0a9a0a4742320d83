// A protected backup of a business in its fifth year, made in the desktop executable as the
// program makes one: the host writes it from the database through AES-256-GCM and base64url into
// the file (write_protected_snapshot), the panel lists the folder, and the recovery test opens
// the new file again on the host (test_protected_backup); the page holds neither the data nor
// its encrypted copy. Printed per round: each step's time; how long the window was held up (the
// longest gap of a 10 ms timer in the page, and the longest wait of a small SQL call sent every
// 10 ms, whose answer passes the window's main thread); the memory of the program's processes
// before, at its highest during, and once the backup has settled. Beside them, the floor: the
// same number of bytes encrypted with AES-256-GCM, turned into base64url, written and flushed
// directly from Node a slice at a time (temporary file, fsync, rename, folder fsync). Figures are
// printed beside their goals, never asserted. Skipped when the executable has not been built.
import { execFileSync } from 'node:child_process';
import { randomBytes, createCipheriv } from 'node:crypto';
import {
  closeSync,
  existsSync,
  fsyncSync,
  mkdtempSync,
  openSync,
  renameSync,
  rmSync,
  statSync,
  writeSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { bench, describe } from 'vitest';
import { desktopExecutable, waitFor, type Desktop } from '../e2e/desktop/harness';
import { FIVE_YEAR_COUNTS, FIVE_YEAR_PAYMENTS } from './five_year_business';
import { resident_mb, with_peak_memory } from './process_memory';
import { open_seeded_desktop } from './seeded_desktop';
import { goal_line } from './timing';

const FIVE_YEARS = 'ws_00000000-0000-4000-8000-000000050000';
const SEED_FIVE_YEARS = resolve(import.meta.dirname, '../../bench/seed_five_year.sh');
const RECORDS = Object.values(FIVE_YEAR_COUNTS).reduce((sum, count) => sum + count, 0);
const ROUNDS = 3;
// How long the program is left alone after a backup before its memory is read again.
const SETTLE_MS = 15_000;
const ONE_RUN = { iterations: 1, warmupIterations: 0, time: 0, warmupTime: 0 };

// What the issue measured before this work, at five years.
const BEFORE = {
  backup: '38 s against 6.2 s for the same bytes, 6.1x',
  held_up: 'frozen 3.6-4.4 s',
  memory: 'peak 2.8 GB, 2.3 GB still held a minute later',
};

// One backup, step by step, as the panel makes one; figures land on the window.
const BACKUP = `
  const [directory, recovery_key] = arguments;
  const host = window.__OSTRABEL_HOST__;
  const figures = { steps: {}, page_gap_all: 0, page_gap_write: 0, call_wait_write: 0, calls: 0, path: '', records: 0 };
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
    const written = await step('write', () => host.invoke('write_protected_snapshot', { directory, recovery_key, retention: 30 }));
    figures.path = written.path;
    await step('list', () => host.invoke('list_protected_backups', { directory }));
    const tested = await step('test', () => host.invoke('test_protected_backup', { directory, name: '', recovery_key }));
    if (tested.refusal !== null) throw new Error(tested.refusal);
    figures.records = tested.records;
    return figures;
  })().then((f) => { window.__bench_figures = f; }, (e) => { window.__bench_figures = { error: String(e) }; })
    .finally(() => { clearInterval(ticker); clearInterval(prober); });
  return true;`;

interface Figures {
  error?: string;
  steps: Record<'write' | 'list' | 'test', number>;
  page_gap_all: number;
  page_gap_write: number;
  call_wait_write: number;
  calls: number;
  path: string;
  records: number;
}

interface Round {
  write: number;
  test: number;
  floor: number;
  held_up: number;
  before_mb: number;
  peak_mb: number;
  settled_mb: number;
}

function figure(text: string): void {
  console.log(`[figures] ${text}`);
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

// A recovery key as the program makes one: its prefix and 32 random bytes in base64url.
function recovery_key(): string {
  return `LDV1.${randomBytes(32).toString('base64url')}`;
}

// The floor of the host's work on a file of `file_bytes`: the plain bytes it holds encrypted
// with AES-256-GCM and turned into base64url a slice at a time, as a stream is, each slice written
// as it is ready, and the file flushed as an atomic write.
const FLOOR_SLICE = 3 * 1024 * 1024; // a multiple of 3: base64url of each slice joins up
function floor_ms(folder: string, file_bytes: number, round: number): number {
  const plain = Buffer.alloc(Math.floor((file_bytes * 3) / 4), 'x');
  const start = performance.now();
  const cipher = createCipheriv('aes-256-gcm', randomBytes(32), randomBytes(12));
  const temporary = join(folder, `.floor-${round}.tmp`);
  const fd = openSync(temporary, 'wx', 0o600);
  const write_all = (bytes: Buffer) => {
    let written = 0;
    while (written < bytes.length) written += writeSync(fd, bytes, written);
  };
  try {
    let pending = Buffer.alloc(0);
    for (let at = 0; at < plain.length; at += FLOOR_SLICE) {
      pending = Buffer.concat([pending, cipher.update(plain.subarray(at, at + FLOOR_SLICE))]);
      const whole = pending.length - (pending.length % 3);
      write_all(Buffer.from(pending.subarray(0, whole).toString('base64url')));
      pending = pending.subarray(whole);
    }
    write_all(Buffer.from(Buffer.concat([pending, cipher.final(), cipher.getAuthTag()]).toString('base64url')));
    fsyncSync(fd);
  } finally {
    closeSync(fd);
  }
  renameSync(temporary, join(folder, `floor-${round}.bin`));
  const dir = openSync(folder, 'r');
  try {
    fsyncSync(dir);
  } finally {
    closeSync(dir);
  }
  return performance.now() - start;
}

async function backup_once(app: Desktop, folder: string, scratch: string, key: string, round: number): Promise<Round> {
  const before_mb = resident_mb(app.pid);
  const { value: f, peak_mb } = await with_peak_memory(app.pid, async () => {
    await app.execute(BACKUP, [folder, key]);
    return waitFor('the backup', 600_000, () =>
      app.execute<Figures | null>('return window.__bench_figures').then((value) => value ?? undefined),
    );
  });
  if (f.error) throw new Error(`backup ${round} failed: ${f.error}`);
  await pause(SETTLE_MS);
  const settled_mb = resident_mb(app.pid);
  const bytes = statSync(f.path).size;
  const floor = floor_ms(scratch, bytes, round);
  const held_up = Math.max(f.page_gap_write, f.call_wait_write);
  const s = f.steps;
  figure(
    `protected backup ${round}, ${(bytes / 1e6).toFixed(1)} MB file of ${f.records.toLocaleString('en-US')} rows: ` +
      `write ${s.write.toFixed(0)} ms, list ${s.list.toFixed(0)} ms, recovery test ${s.test.toFixed(0)} ms; ` +
      `the same bytes encrypted, in base64url, written and flushed directly ${floor.toFixed(0)} ms ` +
      `(write / floor ${(s.write / floor).toFixed(2)})`,
  );
  figure(
    `protected backup ${round}: window held up during the write ${held_up.toFixed(1)} ms (page timer gap ` +
      `${f.page_gap_write.toFixed(1)} ms, longest SQL call ${f.call_wait_write.toFixed(1)} ms over ${f.calls} calls); ` +
      `longest page timer gap over the whole backup ${f.page_gap_all.toFixed(0)} ms`,
  );
  figure(
    `protected backup ${round}: program memory ${before_mb.toFixed(0)} MB before, ${peak_mb.toFixed(0)} MB at most during, ` +
      `${settled_mb.toFixed(0)} MB ${SETTLE_MS / 1000} s after`,
  );
  return { write: s.write, test: s.test, floor, held_up, before_mb, peak_mb, settled_mb };
}

let app: Desktop | null = null;

describe.skipIf(!existsSync(desktopExecutable()))('protected backup of a five-year business, desktop', () => {
  bench(
    `write, list and test a protected backup of ${RECORDS.toLocaleString('en-US')} records and ` +
      `${FIVE_YEAR_PAYMENTS.toLocaleString('en-US')} payments`,
    async () => {
      const scratch = mkdtempSync(join(tmpdir(), 'ostrabel-bench-protected-'));
      try {
        const desktop = await open_seeded_desktop(
          { id: FIVE_YEARS, created_at: '2021-01-01T00:00:00.000Z' },
          (db) => execFileSync(SEED_FIVE_YEARS, [db.name, FIVE_YEARS], { stdio: 'inherit' }),
          (started) => {
            app = started;
          },
        );
        await pause(2_000);
        const folder = join(scratch, 'Ostrabel Backups');
        const key = recovery_key();
        const rounds: Round[] = [];
        for (let round = 1; round <= ROUNDS; round += 1)
          rounds.push(await backup_once(desktop, folder, scratch, key, round));
        const at = (pick: (r: Round) => number) => median(rounds.map(pick));
        goal_line(
          'protected backup of a five-year business, write over the floor',
          at((r) => r.write / r.floor),
          'x',
          2,
          BEFORE.backup,
        );
        goal_line(
          'protected backup of a five-year business, window held up during the write',
          at((r) => r.held_up),
          'ms',
          100,
          BEFORE.held_up,
        );
        goal_line(
          'protected backup of a five-year business, memory held once it settled over that before',
          at((r) => r.settled_mb - r.before_mb),
          'MB',
          50,
          BEFORE.memory,
        );
      } finally {
        await app?.close();
        app = null;
        rmSync(scratch, { recursive: true, force: true });
      }
    },
    ONE_RUN,
  );
});
