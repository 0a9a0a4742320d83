// The cluster of tools/with-postgres.sh writes durably unless a test suite asks it not to.
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const SCRIPT = fileURLToPath(new URL('../tools/with-postgres.sh', import.meta.url));
const SHOW =
  'psql -h "$OSTRABEL_PG_HOST" -U postgres -d postgres -At -c "SHOW fsync" -c "SHOW synchronous_commit" -c "SHOW full_page_writes"';

const settings = (...flags: string[]) =>
  execFileSync(SCRIPT, [...flags, 'sh', '-c', SHOW], {
    encoding: 'utf8',
    env: { ...process.env, OSTRABEL_PG_HOST: '' },
  })
    .split('\n')
    .filter((line) => line === 'on' || line === 'off');

// Starting a cluster takes a while on a busy machine: these limits only stop a hang.
describe('the local cluster', () => {
  it('fsyncs, commits synchronously and writes full pages by default', { timeout: 300_000 }, () => {
    expect(settings()).toEqual(['on', 'on', 'on']);
  });

  it('skips all three only when told', { timeout: 300_000 }, () => {
    expect(settings('--no-fsync')).toEqual(['off', 'off', 'off']);
  });
});
