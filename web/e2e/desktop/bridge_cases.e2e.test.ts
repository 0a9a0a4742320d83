// The shared bridge cases of tests/fixtures/bridge against the real executable; the page's tests
// run the same files against the fake desktop host (src/test/fake_host/bridge_cases.test.ts).
// Each case starts from a data folder without databases, as each fake host starts empty.
import { readdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { read_bridge_cases, run_bridge_case } from '../../src/test/bridge_cases';
import { startDesktop, type Desktop } from './harness';

describe('the host answers the shared bridge cases', () => {
  let app: Desktop;
  beforeAll(async () => {
    app = await startDesktop();
  });
  afterAll(async () => {
    await app?.close();
  });
  beforeEach(async () => {
    // Closes every loaded database (its answer follows the close), then removes their files.
    await app.invoke('sql.close', {});
    for (const file of readdirSync(app.dataDir)) {
      if (/\.db(-wal|-shm|-journal)?$/.test(file)) rmSync(join(app.dataDir, file), { force: true });
    }
  });

  it.each(read_bridge_cases())('$name: $about', async (bridge_case) => {
    const { expected, actual } = await run_bridge_case((cmd, args) => app.invoke(cmd, args), bridge_case);
    expect(actual).toEqual(expected);
  });
});
