import { existsSync, readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { https_origin, public_site_origin } from './build_config';

// Tests run from web/.
const HOST_BUILD_CONFIG = resolve(process.cwd(), '..', 'config', 'build_config.h');

describe('build configuration', () => {
  it.each([
    ['https://dev.ostrabel.app', 'https://dev.ostrabel.app'],
    ['https://dev.ostrabel.app/', 'https://dev.ostrabel.app'],
    [' https://Dev.Ostrabel.app:443/ ', 'https://dev.ostrabel.app'],
    ['https://dev.ostrabel.app:8443', 'https://dev.ostrabel.app:8443'],
    ['http://dev.ostrabel.app', ''],
    ['dev.ostrabel.app', ''],
    ['', ''],
  ])('https origin of %j is %j', (text, origin) => {
    expect(https_origin(text)).toBe(origin);
  });

  // The host names the same origin in its content-security policy; the two must agree.
  it.skipIf(!existsSync(HOST_BUILD_CONFIG))('names the public web site the host names', () => {
    const header = readFileSync(HOST_BUILD_CONFIG, 'utf8');
    const host_value = /kPublicSiteOrigin\s*=\s*"([^"]*)"/.exec(header)?.[1];
    expect(public_site_origin()).toBe(host_value);
  });
});
