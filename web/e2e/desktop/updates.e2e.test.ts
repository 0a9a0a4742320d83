// Desktop updates and the crash report, on a copy of the executable: the update server stand-in
// offers 0.4.0, the user installs it from the banner, and the copy becomes the package after a
// recovery copy of the data; a tampered package changes nothing; a killed program leaves its
// crash report for the next start.
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { desktopExecutable, processEnded, startDesktop, waitFor, type Desktop } from './harness';
import { button, page_driver } from './page_driver';
import { startUpdateServer, type UpdateServer } from '../support/update_server';

const WORKSPACE = 'ws_1d0e8c6a-52f4-4b7e-9b1a-0c3d5e7f9a21';
const PACKAGE = readFileSync('/bin/true');
const CONFIRM = '//label[contains(normalize-space(), "My work is saved")]/input';

let server: UpdateServer;
let folder: string;
let app: Desktop | undefined;
const page = page_driver(() => app!);

beforeAll(async () => {
  server = await startUpdateServer();
  folder = mkdtempSync(join(tmpdir(), 'ostrabel-update-e2e-'));
});
afterAll(async () => {
  await server.stop();
  rmSync(folder, { recursive: true, force: true });
});
afterEach(async () => {
  await app?.close();
  app = undefined;
});

// A copy of the executable the install may replace, and its data folder.
function program_copy(name: string): { exe: string; data: string } {
  const exe = join(folder, name, 'ostrabel');
  const data = join(folder, name, 'data');
  rmSync(join(folder, name), { recursive: true, force: true });
  mkdirSync(data, { recursive: true });
  copyFileSync(desktopExecutable(), exe);
  return { exe, data };
}

function start(exe: string, data: string) {
  return startDesktop({
    exe,
    dataDir: data,
    env: {
      OSTRABEL_UPDATE_ENDPOINT: server.endpoint,
      OSTRABEL_UPDATE_PUBKEY: server.pubkey,
      OSTRABEL_UPDATE_CA_FILE: server.ca_file,
    },
  });
}

function recovery_files(data: string): string[] {
  const dir = join(data, 'update-recovery');
  return existsSync(dir) ? readdirSync(dir) : [];
}

// A business saved through the page's own database connection, as the page's store saves it,
// once the page has created its tables (the banner may show before the store has opened).
async function save_business(desktop: Desktop): Promise<void> {
  await desktop.invoke('sql.load', { url: 'sqlite:lindenvale.db' });
  await waitFor('the page to create its tables', 30_000, async () => {
    const tables = await desktop.invoke<unknown[]>('sql.select', {
      db: 'sqlite:lindenvale.db',
      query: "SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'workspaces'",
      values: [],
    });
    return tables.length === 1 ? true : undefined;
  });
  await desktop.invoke('sql.execute', {
    db: 'sqlite:lindenvale.db',
    query: 'INSERT INTO workspaces (id, name, industry, created_at) VALUES ($1, $2, $3, $4)',
    values: [WORKSPACE, 'Harbour Plumbing', 'Trades', '2026-12-14T06:00:00.000Z'],
  });
}

describe('desktop updates', () => {
  it('installs a signed release from the banner after a recovery copy of the data', async () => {
    server.offer('0.4.0', PACKAGE);
    const { exe, data } = program_copy('installs');
    app = await start(exe, data);
    await page.shows('Version 0.4.0 is available.');
    await save_business(app);
    await page.click(button('Review update'));
    await page.shows('Faster lists and a clearer update banner.');
    await page.click(CONFIRM);
    await page.click(button('Download and install'));
    await page.shows('Update installed. Close and reopen Ostrabel when you are ready.');

    expect(readFileSync(exe).equals(PACKAGE)).toBe(true);
    const copies = recovery_files(data);
    expect(copies).toHaveLength(1);
    expect(copies[0]).toMatch(/^ostrabel-before-update-\d+\.json$/);
    const bundle = JSON.parse(readFileSync(join(data, 'update-recovery', copies[0]), 'utf8'));
    expect(bundle.workspaces).toEqual([expect.objectContaining({ id: WORKSPACE, name: 'Harbour Plumbing' })]);
  });

  it('refuses a tampered package and keeps the program; a killed program leaves its crash report', async () => {
    server.offer('0.4.0', Buffer.concat([PACKAGE, Buffer.from('tampered')]), PACKAGE);
    const { exe, data } = program_copy('tampered');
    const before = readFileSync(exe);
    app = await start(exe, data);
    await page.shows('Version 0.4.0 is available.');
    await page.click(button('Review update'));
    await page.click(CONFIRM);
    await page.click(button('Download and install'));
    await page.shows(
      'Ostrabel could not verify this update. It was not installed. Try checking for updates again later.',
    );
    expect(readFileSync(exe).equals(before)).toBe(true);
    expect(recovery_files(data)).toEqual([]);

    const pid = app.pid;
    process.kill(pid, 'SIGSEGV');
    await waitFor('the program to end', 60_000, async () => (processEnded(pid) ? true : undefined));
    await app.close();
    app = await start(exe, data);
    expect(await app.invoke('read_pending_crash_report')).toBe(
      'Native desktop panic at unknown:0:0: fatal signal SIGSEGV',
    );
    expect(await app.invoke('clear_pending_crash_report')).toBeNull();
    expect(await app.invoke('read_pending_crash_report')).toBeNull();
  });
});
