// A default program for web addresses and mail that only notes what it was asked to open,
// registered in a test's own XDG folders: what the desktop program hands to the system browser or
// mail program lands as one line in a log file.
//
//   const app = await startDesktop({ env: fake_default_programs(home, log) });
//   expect(opened_addresses(log)).toEqual(['https://…']);
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

/** Writes the stand-in program under `home`; answers the environment that makes it the default. */
export function fake_default_programs(home: string, log: string): Record<string, string> {
  const script = join(home, 'fake-open.sh');
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`);
  chmodSync(script, 0o755);
  const applications = join(home, 'data', 'applications');
  mkdirSync(applications, { recursive: true });
  writeFileSync(
    join(applications, 'ostrabel-test-open.desktop'),
    [
      '[Desktop Entry]',
      'Type=Application',
      'Name=Test opener',
      `Exec=${script} %u`,
      'MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;',
      'NoDisplay=true',
      '',
    ].join('\n'),
  );
  const config = join(home, 'config');
  mkdirSync(config, { recursive: true });
  writeFileSync(
    join(config, 'mimeapps.list'),
    [
      '[Default Applications]',
      'x-scheme-handler/http=ostrabel-test-open.desktop',
      'x-scheme-handler/https=ostrabel-test-open.desktop',
      'x-scheme-handler/mailto=ostrabel-test-open.desktop',
      '',
    ].join('\n'),
  );
  return { XDG_DATA_HOME: join(home, 'data'), XDG_CONFIG_HOME: config };
}

/** The addresses the stand-in was asked to open, in order. */
export function opened_addresses(log: string): string[] {
  return existsSync(log) ? readFileSync(log, 'utf8').trim().split('\n') : [];
}
