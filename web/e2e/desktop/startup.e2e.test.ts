import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { desktopExecutable } from './harness';

describe.skipIf(!existsSync(desktopExecutable()))('start-up of the desktop executable', () => {
  it('stops with the run failure on its error stream when no display can be opened', () => {
    const dataDir = mkdtempSync(join(tmpdir(), 'ostrabel-nodisplay-'));
    try {
      const env: NodeJS.ProcessEnv = { ...process.env, OSTRABEL_DATA_DIR: dataDir, GDK_BACKEND: 'x11' };
      delete env.DISPLAY;
      delete env.WAYLAND_DISPLAY;
      // The limit only stops a program that would never end; it ends at once without a display.
      const run = spawnSync(desktopExecutable(), [], { env, encoding: 'utf8', timeout: 100_000 });
      expect(run.status).toBe(1);
      expect(run.stderr).toMatch(/^error while running Ostrabel: /m);
    } finally {
      rmSync(dataDir, { recursive: true, force: true });
    }
  });
});
