// An unreadable lindenvale.db at start: the first-business gate says why, in the host's own
// words, beside its offer to try again, and creates nothing over the file.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startDesktop, type Desktop } from './harness';
import { page_driver } from './page_driver';

describe('an unreadable lindenvale.db on the desktop', () => {
  const data_dir = mkdtempSync(join(tmpdir(), 'ostrabel-unreadable-'));
  const garbage = 'These bytes are no SQLite database at all, only some text.\n'.repeat(200);
  let app: Desktop;
  beforeAll(async () => {
    writeFileSync(join(data_dir, 'lindenvale.db'), garbage);
    app = await startDesktop({ dataDir: data_dir });
  });
  afterAll(async () => {
    await app?.close();
    rmSync(data_dir, { recursive: true, force: true });
  });

  const { shows } = page_driver(() => app);

  it('shows the cause beside Try again and leaves the file as it was', async () => {
    await shows('We couldn’t open your saved business.');
    const alert = await app.execute<string>(
      'return document.querySelector("[role=alert]:not(.update-banner-error)").innerText',
    );
    expect(alert).toContain('Please try again before creating another business.');
    expect(alert).toContain('file is not a database');
    expect(alert).toContain('Try again');
    expect(readFileSync(join(data_dir, 'lindenvale.db'), 'utf8')).toBe(garbage);
  });
});
